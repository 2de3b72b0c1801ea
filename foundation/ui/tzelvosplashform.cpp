#include "foundation/ui/tzelvosplashform.h"

#include "foundation/languages.h"
#include "foundation/programversion.h"
#include "foundation/settingsfolder.h"
#include "foundation/ui/tinternetlink.h"
#include "platform/startupthread.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <utility>

namespace ZelvoSplash {

constexpr int kWidth = 500;
constexpr int kHeight = 260;
constexpr int kProgressStep = 15;
// The band beneath the picture that holds the step's text and the progress line: all a step
// changes, and all it repaints.
constexpr int kBandHeight = 32;
// How long the start waits for the window system to put the splash on screen.
constexpr int kOnScreenWaitMs = 1000;

QPointer<TZelvoSplashForm> gSplashForm;

// The point sizes are meant at 96 dots per inch whatever the screen, so the picture keeps its
// layout.
QFont fontAt96Dpi(double points, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(qRound(points * 96.0 / 72.0));
    font.setWeight(weight);
    font.setUnderline(false);
    return font;
}

// The carried picture as read ahead by StartSplashPictureWarmUp.
QImage gWarmPicture;                    // the warm-up's, read once it is joined
Platform::StartUpThread gPictureWarmUp; // after the picture: joined before it goes

QImage readCarriedPicture()
{
    // Read as PNG without asking, so that no image plugin is loaded.
    QImageReader reader(QString::fromLatin1(TZelvoSplashForm::kSplashPictureResource), "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPolygonF hexagon(QPointF centre, double radius)
{
    QPolygonF polygon;
    for (int i = 0; i < 6; ++i) {
        const double angle = M_PI / 3.0 * i + M_PI / 6.0;
        polygon << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return polygon;
}

} // namespace ZelvoSplash

TZelvoSplashForm::TZelvoSplashForm(bool startupPhase)
    : QWidget(nullptr,
              startupPhase ? Qt::SplashScreen | Qt::FramelessWindowHint
                           : Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , fStartupPhase(startupPhase)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("ZelvoSplashForm"));

    internetLink3 = new TinternetLink(this);
    internetLink3->setObjectName(QStringLiteral("internetLink3"));
    internetLink3->SetFixedWidth(true);
    internetLink3->setGeometry(445, 176, 49, 49);
    internetLink3->SetLink(QStringLiteral("https://zelvo.example.org/community"));
    internetLink1 = new TinternetLink(this);
    internetLink1->setObjectName(QStringLiteral("internetLink1"));
    internetLink1->SetFixedWidth(true);
    internetLink1->setGeometry(392, 24, 94, 33);
    internetLink1->SetLink(QStringLiteral("https://zelvo.example.org/"));
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);

    // FormCreate
    Splash = SplashPicture();
    setWindowTitle(QGuiApplication::applicationDisplayName());
    RegisterTranslatable(this, true);
    setFixedSize(Splash.size());
    Version = GetProgramVersion();
}

TZelvoSplashForm::~TZelvoSplashForm()
{
    UnregisterTranslatable(this);
}

void TZelvoSplashForm::Translate()
{
    fStaticLayer = QImage(); // its copyright line is a text of the language
    internetLink3->setToolTip(GetLangText(40222));
    internetLink1->setToolTip(GetLangText(40223));
}

QImage TZelvoSplashForm::MakeSplashPicture()
{
    using namespace ZelvoSplash;
    QImage picture(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, kWidth, kHeight);
    sky.setColorAt(0.0, QColor(0x0B, 0x32, 0x45));
    sky.setColorAt(0.6, QColor(0x12, 0x5E, 0x63));
    sky.setColorAt(1.0, QColor(0x1B, 0x7F, 0x6E));
    painter.fillRect(picture.rect(), sky);

    // A turtle's shell of hexagonal plates, rising on the right.
    const QRectF shell(250, 70, 260, 230);
    QPainterPath shellPath;
    shellPath.addEllipse(shell);
    QRadialGradient glow(shell.center(), shell.width() / 2);
    glow.setColorAt(0.0, QColor(255, 255, 255, 60));
    glow.setColorAt(1.0, QColor(255, 255, 255, 10));
    painter.fillPath(shellPath, glow);
    painter.save();
    painter.setClipPath(shellPath);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 2));
    painter.setBrush(Qt::NoBrush);
    const double radius = 26;
    const double across = radius * std::sqrt(3.0);
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const QPointF centre(shell.left() + column * across + (row % 2 ? across / 2 : 0),
                                 shell.top() + row * radius * 1.5);
            painter.drawPolygon(hexagon(centre, radius - 3));
        }
    }
    painter.restore();
    painter.setPen(QPen(QColor(255, 255, 255, 140), 3));
    painter.drawEllipse(shell);

    // The two link areas: the web site and the community.
    painter.setPen(QPen(QColor(255, 255, 255, 170), 1.5));
    painter.drawRoundedRect(QRectF(392.5, 24.5, 93, 32), 6, 6);
    const QPointF globe(409, 40.5);
    painter.drawEllipse(globe, 10, 10);
    painter.drawEllipse(globe, 4.5, 10);
    painter.drawLine(globe - QPointF(10, 0), globe + QPointF(10, 0));
    for (int i = 0; i < 3; ++i)
        painter.drawLine(QPointF(426, 34.5 + 6 * i), QPointF(476 - 10 * i, 34.5 + 6 * i));
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawPolygon(hexagon(QPointF(469.5, 200.5), 22));
    painter.drawPolygon(hexagon(QPointF(469.5, 200.5), 11));

    // A band for the start-up step and the progress line.
    painter.fillRect(QRect(0, kHeight - kBandHeight, kWidth, kBandHeight), QColor(0, 0, 0, 70));
    painter.end();
    return picture;
}

QImage TZelvoSplashForm::SplashPicture()
{
    // Painting the gradients takes Qt's painting threads, which a busy machine schedules late:
    // the program carries the picture rendered at its build.
    FinishSplashPictureWarmUp();
    QImage picture = std::exchange(ZelvoSplash::gWarmPicture, QImage());
    if (picture.isNull())
        picture = ZelvoSplash::readCarriedPicture();
    if (picture.size() == QSize(ZelvoSplash::kWidth, ZelvoSplash::kHeight))
        return picture;
    return MakeSplashPicture();
}

QString TZelvoSplashForm::BuildDateText()
{
    // __DATE__ is "Mmm dd yyyy" with a blank before a one-digit day.
    const QDate date = QDate::fromString(QString::fromLatin1(__DATE__).simplified(),
                                         QStringLiteral("MMM d yyyy"));
    return date.toString(QStringLiteral("d-M-yyyy"));
}

namespace ZelvoSplash {

void drawSplashText(QPainter &painter, int x, int y, const QFont &font, const QString &line)
{
    painter.setFont(font);
    painter.drawText(QRect(x, y, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, line);
}

} // namespace ZelvoSplash

void TZelvoSplashForm::EnsureStaticLayer()
{
    using ZelvoSplash::drawSplashText;
    using ZelvoSplash::fontAt96Dpi;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    // Every start-up step repaints at once: the picture and its fixed texts are drawn only once,
    // in the opaque format of the screen so that a repaint is a plain copy.
    if (fStaticLayer.size() == pixels && fStaticVersion == Version)
        return;
    fStaticVersion = Version;
    const qsizetype dot = Version.indexOf(u'.');
    const QString majorVersion = dot < 0 ? Version : Version.left(dot);
    fStaticLayer = QImage(pixels, QImage::Format_RGB32);
    fStaticLayer.setDevicePixelRatio(ratio);
    QPainter painter(&fStaticLayer);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.drawImage(QRect(QPoint(0, 0), size()), Splash);
    painter.setPen(QColor(255, 255, 255));
    drawSplashText(
        painter, 25, 19, fontAt96Dpi(36, QFont::Light), QStringLiteral("Zelvo ") + majorVersion);
    drawSplashText(painter, 25, 82, fontAt96Dpi(20, QFont::Normal), QStringLiteral("v") + Version);
    drawSplashText(painter, 25, 122, fontAt96Dpi(8, QFont::Normal), BuildDateText());
    drawSplashText(painter, 25, 136, fontAt96Dpi(8, QFont::Normal), GetLangText(40218));
}

void TZelvoSplashForm::PaintSplash(QPainter &painter)
{
    if (Progress > 100)
        Progress = 100;
    EnsureStaticLayer();
    painter.drawImage(QPoint(0, 0), fStaticLayer);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int w = width();
    const int h = height();
    painter.setPen(QColor(255, 255, 255));
    const int end = 10 + qRound(Progress / 100.0 * (w - 20));
    painter.drawLine(10, h - 10, end, h - 10);
    painter.drawLine(10, h - 9, end, h - 9);
    ZelvoSplash::drawSplashText(
        painter, 10, h - 25, ZelvoSplash::fontAt96Dpi(8, QFont::Normal), Info);
}

const QImage &TZelvoSplashForm::PaintBuffer()
{
    const qreal ratio = devicePixelRatioF();
    DoubleBuffer = QImage(size() * ratio, QImage::Format_RGB32);
    DoubleBuffer.setDevicePixelRatio(ratio);
    QPainter painter(&DoubleBuffer);
    PaintSplash(painter);
    painter.end();
    return DoubleBuffer;
}

void TZelvoSplashForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintSplash(painter);
    if (const QWindow *window = windowHandle(); window && window->isExposed())
        fPaintedOnScreen = true;
}

void TZelvoSplashForm::WaitUntilOnScreen(int timeoutMs)
{
    // A window system maps a new window asynchronously, and the caller goes on building the main
    // window without returning to the event loop: without this wait the splash would stay an
    // unpainted frame until the main window covers it.
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake; // bounds each wait for an event
    wake.start(10);
    while (!fPaintedOnScreen && isVisible() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents
                                        | QEventLoop::ExcludeUserInputEvents);
}

void TZelvoSplashForm::showEvent(QShowEvent *event)
{
    Info.clear();
    QWidget::showEvent(event);
}

void TZelvoSplashForm::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TZelvoSplashForm::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        close();
}

namespace {
// Traced for whoever watches a start from outside (the splash shows on no screen there).
Q_LOGGING_CATEGORY(lcSplash, "zelvo.splash", QtWarningMsg)
} // namespace

TZelvoSplashForm *SplashForm()
{
    return ZelvoSplash::gSplashForm.data();
}

void StartSplashPictureWarmUp()
{
    using namespace ZelvoSplash;
    // The picture is the thread's while it runs.
    if (!gPictureWarmUp.Running() && gWarmPicture.isNull())
        gPictureWarmUp.Start([] { gWarmPicture = readCarriedPicture(); });
}

void FinishSplashPictureWarmUp()
{
    ZelvoSplash::gPictureWarmUp.Join();
}

void ShowSplash()
{
    if (SplashForm())
        return;
    auto *form = new TZelvoSplashForm(true);
    ZelvoSplash::gSplashForm = form;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        form->move(area.left() + (area.width() - form->width()) / 2,
                   area.top() + (area.height() - form->height()) / 2);
    }
    form->show();
    qCInfo(lcSplash) << "Splash shown";
    form->WaitUntilOnScreen(ZelvoSplash::kOnScreenWaitMs);
}

void ShowAboutSplash()
{
    if (SplashForm())
        return;
    auto *form = new TZelvoSplashForm(false);
    ZelvoSplash::gSplashForm = form;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        form->move(area.left() + (area.width() - form->width()) / 2,
                   area.top() + (area.height() - form->height()) / 2);
    }
    form->show();
}

bool IsSplashShown()
{
    return SplashForm() != nullptr;
}

void CloseSplash()
{
    TZelvoSplashForm *form = SplashForm();
    if (!form || !form->StartupPhase())
        return;
    form->Timer1->stop();
    ZelvoSplash::gSplashForm = nullptr;
    form->close();
}

void SplashProgress(const QString &text, bool silent)
{
    MarkStartupStep(text);
    TZelvoSplashForm *form = SplashForm();
    if (!form || silent)
        return;
    form->Progress += ZelvoSplash::kProgressStep;
    form->Info = text;
    const int band = ZelvoSplash::kBandHeight;
    form->repaint(0, form->height() - band, form->width(), band);
}
