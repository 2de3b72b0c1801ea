/*
 * Builds, sizes, places, paints and fades the balloon that shows one help text for TQuickHelp. The
 * constructor makes the child controls; SetTexts fills them and fits the window to the text, and
 * PlaceAt, which needs that final size, then chooses the position and the side of the stem.
 * Showing the window starts the fade-in and the life timer. The close button, the link, the end of
 * its life or lost activation all go through close(), which closeEvent turns into a fade-out. At
 * the end of that fade the balloon reports to the service and deletes itself; CloseNow does the
 * same without the fade.
 */
#include "controls/tquickhelpform.h"

#include "controls/tquickhelp.h"
#include "controls/tquickhelptimer.h"
#include "foundation/languages.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int kShowHintsTextId = 42511; // "Show hints"

// The body stands 30 pixels below and above the window's edges: room for the stem, which has
// its vertical side 100 pixels from the left edge, the spot the balloon points at.
constexpr int kPadLeft = 10;
constexpr int kPadTop = 30;
constexpr int kPadRight = 5;
constexpr int kPadBottom = 30;
constexpr int kBodyBorder = 2;
constexpr int kStemX = 100;
constexpr int kStemHeight = 25;
constexpr int kBottomPanelHeight = 18;
constexpr int kWikiWidth = 110;
constexpr int kDisplayHintsWidth = 97;
// Space kept free between the balloon and the left and right edges of the screen.
constexpr int kScreenMargin = 10;

constexpr QRgb kTitleHotLight = 0xFF0066CC; // the system's hot-track colour
constexpr QRgb kWikiNavy = 0xFF000080;

// Where the system can fade a window; elsewhere the fade keeps its timing without showing it.
bool windowOpacityWorks()
{
    // Worked out once, on the first call. The platform name is known only when the application
    // object exists, so the first call must not come earlier.
    static const bool works = [] {
        const QString platform = QGuiApplication::platformName();
        return platform == u"xcb" || platform == u"windows" || platform == u"cocoa";
    }();
    return works;
}

// The tool-tip close button: a cross, on a light square while the mouse is over it.
class TQuickHelpCloseButton : public QAbstractButton
{
public:
    explicit TQuickHelpCloseButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        // Has Qt repaint the button when the mouse enters or leaves; paintEvent relies on it to
        // show and remove the square.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards puts the one-pixel frame on pixel centres, so that antialiasing
        // does not blur it.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (underMouse()) {
            painter.setPen(palette().color(QPalette::Dark));
            painter.setBrush(palette().color(QPalette::Light));
            painter.drawRoundedRect(box, 2, 2);
        }
        QPen pen(palette().color(QPalette::Active, QPalette::ToolTipText), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // The cross keeps the middle 40 percent of the box: a 16 pixel button has a box of 15, an
        // inset of 4.5 on each side and a cross 6 pixels wide.
        const QRectF cross = box.adjusted(
            box.width() * 0.3, box.height() * 0.3, -box.width() * 0.3, -box.height() * 0.3);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }
};

} // namespace

// The hint text: word-wrapped lines that it counts exactly as it paints them.
class TQuickHelpMemo : public QWidget
{
public:
    using QWidget::QWidget;

    QString Text() const { return fText; }
    // Brings all line ends to \n, the one separator layoutLines splits at. The pair \r\n goes
    // first; replacing single \r before it would turn each pair into two line ends.
    void SetText(const QString &text)
    {
        fText = text;
        fText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        fText.replace(u'\r', u'\n');
        update();
    }
    // Depends on the current width of the widget, so resize it before asking.
    int LineCount() const { return layoutLines(nullptr); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::ToolTipBase));
        painter.setPen(palette().color(QPalette::Active, QPalette::ToolTipText));
        layoutLines(&painter);
    }

private:
    static constexpr int kMargin = 2;

    // Wraps the text at the widget's width and returns the number of lines, drawing them if a
    // painter is given. Counting and painting share this code so that the height SetTexts reserves
    // fits what appears. An empty paragraph still yields one line: "a\n\nb" counts 3 when nothing
    // wraps.
    int layoutLines(QPainter *painter) const
    {
        // At least 1, so that a widget narrower than its margins still gives the layout a positive
        // width.
        const qreal width = std::max(1, this->width() - 2 * kMargin);
        qreal y = kMargin;
        int lines = 0;
        const QStringList paragraphs = fText.split(u'\n');
        for (const QString &paragraph : paragraphs) {
            QTextLayout layout(paragraph, font());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                line.setPosition(QPointF(kMargin, y));
                y += line.height();
                ++lines;
            }
            layout.endLayout();
            if (painter)
                layout.draw(painter, QPointF());
        }
        return std::max(1, lines);
    }

    QString fText;
};

// The window has no parent to delete it; it goes through deleteLater() at the end of fadeStep or
// CloseNow. There is no layout manager either: relayout() sets every child's geometry, so it runs
// only after all of them exist.
TQuickHelpForm::TQuickHelpForm(TQuickHelp *service)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , fService(service)
{
    // Only the body, the stem and the controls show.
    setAttribute(Qt::WA_TranslucentBackground);
    QFont formFont = font();
    formFont.setPixelSize(11);
    setFont(formFont);
    resize(kDesignWidth, kDesignHeight);

    QPalette info = palette();
    // All three groups get the tool-tip colours, because the balloon may be on screen without
    // being the active window and must look the same then.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        info.setColor(group, QPalette::Window, info.color(QPalette::Active, QPalette::ToolTipBase));
        info.setColor(
            group, QPalette::WindowText, info.color(QPalette::Active, QPalette::ToolTipText));
    }

    fBody = new QWidget(this);
    fBody->setPalette(info);
    fBody->setAutoFillBackground(true);

    fImage = new QLabel(fBody);
    fImage->setAlignment(Qt::AlignCenter);

    fTitle = new QLabel(QStringLiteral("Quick Help"), fBody);
    QFont titleFont = formFont;
    titleFont.setPixelSize(17);
    titleFont.setStyleStrategy(QFont::PreferAntialias);
    fTitle->setFont(titleFont);
    QPalette titlePalette = info;
    titlePalette.setColor(QPalette::WindowText, QColor::fromRgb(kTitleHotLight));
    fTitle->setPalette(titlePalette);

    fClose = new TQuickHelpCloseButton(fBody);
    connect(fClose, &QAbstractButton::clicked, this, &QWidget::close);

    // Clicks on the text drag the balloon like the rest of the body.
    fMemoPanel = new QWidget(fBody);
    fMemoPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
    fMemo = new TQuickHelpMemo(fMemoPanel);

    fBottom = new QWidget(fBody);
    fWiki = new QPushButton(fBottom);
    fWiki->setFlat(true);
    fWiki->setCursor(Qt::PointingHandCursor);
    QFont wikiFont = formFont;
    wikiFont.setUnderline(true);
    fWiki->setFont(wikiFont);
    QPalette wikiPalette = info;
    wikiPalette.setColor(QPalette::ButtonText, QColor::fromRgb(kWikiNavy));
    fWiki->setPalette(wikiPalette);
    fWiki->setVisible(false);
    // close() only starts the fade-out here, so the balloon still exists when the service is told
    // which page to open.
    connect(fWiki, &QPushButton::clicked, this, [this] {
        const QString wiki = fWikiURL;
        close();
        if (fService)
            fService->RaiseMoreInfo(wiki);
    });

    fDisplayHints = new QCheckBox(fBottom);
    fDisplayHints->setChecked(true);
    // Uses clicked, which answers the user only; setChecked() from code does not switch the help
    // mode.
    connect(fDisplayHints, &QCheckBox::clicked, this, [this](bool checked) {
        if (fService)
            fService->SetContextHelp(checked);
    });

    for (QWidget *dragHandle :
         {fBody, static_cast<QWidget *>(fImage), static_cast<QWidget *>(fTitle)})
        dragHandle->installEventFilter(this);

    fCloseTimer = new TQuickHelpTimer(kLifeMs, true, this);
    // The tick must change before close(), because closeEvent passes it on to the fade timer.
    connect(fCloseTimer, &TQuickHelpTimer::timeout, this, [this] {
        fBlendTick = 30;
        close();
    });
    fFadeTimer = new TQuickHelpTimer(fBlendTick, false, this);
    connect(fFadeTimer, &TQuickHelpTimer::timeout, this, &TQuickHelpForm::fadeStep);

    relayout();
    // Comes last because Translate() writes to the check box, which must exist by then.
    RegisterTranslatable(this, true);
}

// After fadeStep or CloseNow this reports the same balloon a second time, so BalloonClosed has to
// accept repeats. It is the only report when the form is deleted directly.
TQuickHelpForm::~TQuickHelpForm()
{
    UnregisterTranslatable(this);
    if (fService)
        fService->BalloonClosed(this);
}

// Only the check box takes its caption from here; the other texts arrive through SetTexts.
void TQuickHelpForm::Translate()
{
    fDisplayHints->setText(GetLangText(kShowHintsTextId));
}

// Fits the window to the hint by adding the change in the memo's size to its own size. fMemoSize
// and the window size must therefore change together, and a later call starts from the sizes the
// last one left.
void TQuickHelpForm::SetTexts(const QString &title,
                              const QString &hint,
                              const QString &wiki,
                              const QString &moreInfoTitle)
{
    fTitle->setText(title);
    fMemo->SetText(hint);
    SetWikiURL(wiki);
    fWiki->setText(moreInfoTitle);

    // LineCount() wraps at the widget's real width, so the memo gets its size before it is asked.
    fMemo->resize(fMemoSize);
    const int lines = fMemo->LineCount();
    const int lineHeight = fontMetrics().height(); // the height of "Hj"
    // Three lines of 13 pixels give 3 * 13 + 10 = 49; if the memo was 60 high, the window loses 11
    // pixels.
    const int memoHeight = lines * lineHeight + 10;
    resize(width(), height() + memoHeight - fMemoSize.height());
    fMemoSize.setHeight(memoHeight);

    // A single line may narrow or widen the balloon, but not below half the memo's width. With a
    // memo 200 wide, a text of 60 gives max(70, 100) = 100, and the window becomes 100 narrower.
    if (lines == 1) {
        const int memoWidth
            = std::max(fontMetrics().horizontalAdvance(fMemo->Text()) + 10, fMemoSize.width() / 2);
        resize(width() + memoWidth - fMemoSize.width(), height());
        fMemoSize.setWidth(memoWidth);
    }
    relayout();
}

TQuickHelpForm::TPlacement
TQuickHelpForm::Placement(const QPoint &point, const QSize &form, const QSize &screen)
{
    TPlacement result;
    result.topStem = point.y() <= screen.height() / 2;
    const int top = result.topStem ? point.y() : point.y() - form.height();
    // Near the sides the margin wins and the stem no longer meets the point: for x = 950 in that
    // example, left is 850, cut to 1000 - 300 - 10 = 690. The right limit comes last, so a form
    // too wide for the screen sticks out on the left.
    int left = std::max(point.x() - kStemX, kScreenMargin);
    left = std::min(left, screen.width() - form.width() - kScreenMargin);
    result.topLeft = QPoint(left, top);
    return result;
}

void TQuickHelpForm::PlaceAt(const QPoint &point)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    const TPlacement placement = Placement(point, size(), screenSize);
    SetTopStem(placement.topStem);
    move(placement.topLeft);
}

void TQuickHelpForm::SetWikiURL(const QString &wiki)
{
    fWikiURL = wiki;
    fWiki->setVisible(!wiki.isEmpty());
}

// The mask and the painting both depend on the side of the stem, so both are renewed together.
void TQuickHelpForm::SetTopStem(bool value)
{
    fTopStem = value;
    updateMask();
    update();
}

QRegion TQuickHelpForm::Shape(const QSize &size, bool topStem)
{
    const int w = size.width();
    const int h = size.height();
    QPainterPath body;
    body.addRoundedRect(QRectF(0, kStemHeight, w, h - 2 * kStemHeight), 5, 5);
    QPolygon stem;
    // One pixel wider at its base than the stem paintEvent fills (26 against 25 here, 27 against
    // 26 below), so that the mask does not cut off the slanting outline.
    if (topStem) {
        stem << QPoint(kStemX, kStemHeight + 1) << QPoint(kStemX, 0)
             << QPoint(kStemX + 26, kStemHeight + 1);
    } else {
        const int edge = h - kStemHeight - 1;
        stem << QPoint(kStemX, edge) << QPoint(kStemX, h) << QPoint(kStemX + 27, edge);
    }
    return QRegion(body.toFillPolygon().toPolygon()) + QRegion(stem);
}

void TQuickHelpForm::updateMask()
{
    // Without a compositing window manager the see-through parts of a window show black; the
    // mask leaves them out of the window everywhere.
    setMask(Shape(size(), fTopStem));
}

QString TQuickHelpForm::Title() const
{
    return fTitle->text();
}

QString TQuickHelpForm::Hint() const
{
    return fMemo->Text();
}

int TQuickHelpForm::MemoLineCount() const
{
    return fMemo->LineCount();
}

QAbstractButton *TQuickHelpForm::WikiButton() const
{
    return fWiki;
}

QAbstractButton *TQuickHelpForm::CloseButton() const
{
    return fClose;
}

// Places all children from the current window size and renews the mask, which depends on it too.
// Call it after a resize, as SetTexts does. For a 300 x 200 window the body is 285 x 140, the
// title 217 wide and the bottom panel starts at 120 in the body.
void TQuickHelpForm::relayout()
{
    const QRect body(
        kPadLeft, kPadTop, width() - kPadLeft - kPadRight, height() - kPadTop - kPadBottom);
    fBody->setGeometry(body);
    fImage->setGeometry(2, 6, 32, 32);
    // The title's right end keeps its design distance (23 pixels) from the body's edge.
    fTitle->setGeometry(45, 4, body.width() - 45 - 23, 23);
    const int closeSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    fClose->setGeometry(
        body.width() - kBodyBorder - 1 - closeSize, kBodyBorder + 1, closeSize, closeSize);
    fMemoPanel->setGeometry(QRect(QPoint(45, 33), fMemoSize));
    fMemo->setGeometry(fMemoPanel->rect());
    fBottom->setGeometry(kBodyBorder,
                         body.height() - kBodyBorder - kBottomPanelHeight,
                         body.width() - 2 * kBodyBorder,
                         kBottomPanelHeight);
    fWiki->setGeometry(fBottom->width() - kWikiWidth, 0, kWikiWidth, kBottomPanelHeight);
    fDisplayHints->setGeometry(0, 0, kDisplayHintsWidth, kBottomPanelHeight);
    updateMask();
}

void TQuickHelpForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor info = palette().color(QPalette::Active, QPalette::ToolTipBase);
    const QColor shadow = palette().color(QPalette::Active, QPalette::Dark);
    const int w = width();
    const int h = height();

    painter.setPen(shadow);
    painter.setBrush(info);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawRoundedRect(QRectF(0.5, kStemHeight + 0.5, w - 1, h - 2 * kStemHeight - 1), 5, 5);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // The stem: filled over the body's edge, then its two outer sides, and the edge redrawn
    // beside it.
    QPolygon stem;
    QPolygon outline;
    if (fTopStem) {
        stem << QPoint(kStemX, kStemHeight) << QPoint(kStemX, 0)
             << QPoint(kStemX + 25, kStemHeight);
        outline << QPoint(kStemX, kStemHeight) << QPoint(kStemX, 0)
                << QPoint(kStemX + 25, kStemHeight) << QPoint(kStemX + 50, kStemHeight);
    } else {
        const int edge = h - kStemHeight - 1;
        stem << QPoint(kStemX, edge) << QPoint(kStemX, h) << QPoint(kStemX + 26, edge);
        outline << QPoint(kStemX, edge) << QPoint(kStemX, h - 1) << QPoint(kStemX + 26, edge)
                << QPoint(kStemX + 50, edge);
    }
    // The pen has the fill colour too, so the polygon wipes out the body's border where the stem
    // joins it.
    painter.setPen(info);
    painter.setBrush(info);
    painter.drawPolygon(stem);
    painter.setPen(shadow);
    painter.drawPolyline(outline);
}

void TQuickHelpForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing the window again must not restart the fade or prolong its life.
    if (fFadeStarted)
        return;
    // The fade starts when shown rather than when activated: a window manager that keeps the
    // focus where it is would leave the balloon invisible.
    fFadeStarted = true;
    setAlpha(0);
    fFadeTimer->SetInterval(fBlendTick);
    fFadeTimer->Start();
    fCloseTimer->Start();
}

// Closing takes two passes: the first is refused and starts the fade-out, and only with fDone set
// is the event accepted. Further requests during the fade change nothing.
void TQuickHelpForm::closeEvent(QCloseEvent *event)
{
    if (fDone) {
        event->accept();
        return;
    }
    // The window stays until its fade-out is over.
    event->ignore();
    if (fFadingOut)
        return;
    fFadingOut = true;
    fCloseTimer->Stop();
    // Starts at 250 even if the fade-in was not finished, so every fade-out takes the same number
    // of steps.
    setAlpha(250);
    fFadeTimer->SetInterval(fBlendTick);
    fFadeTimer->Start();
}

// Setting fDone before close() makes closeEvent accept at once. Deletion is deferred so that a
// call made from one of the balloon's own signals can still return into a living object.
void TQuickHelpForm::CloseNow()
{
    fFadeTimer->Stop();
    fCloseTimer->Stop();
    fDone = true;
    close();
    if (fService)
        fService->BalloonClosed(this);
    deleteLater();
}

// One tick of either fade. Fading in goes from 0 to 250 in 25 ticks, and the 26th sets 255 and
// stops the timer; fading out takes 25 ticks from 250 to 0, and the 26th hides and releases the
// balloon.
void TQuickHelpForm::fadeStep()
{
    if (fFadingOut) {
        if (fAlpha <= 0) {
            fFadeTimer->Stop();
            fDone = true;
            hide();
            if (fService)
                fService->BalloonClosed(this);
            deleteLater();
            return;
        }
        setAlpha(fAlpha - 10);
        return;
    }
    if (fAlpha >= 250) {
        // Blending off.
        fFadeTimer->Stop();
        setAlpha(255);
        return;
    }
    setAlpha(fAlpha + 10);
}

void TQuickHelpForm::setAlpha(int alpha)
{
    // Kept even where the window cannot fade, because fadeStep counts its steps by it.
    fAlpha = alpha;
    if (windowOpacityWorks())
        setWindowOpacity(alpha / 255.0);
}

void TQuickHelpForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // Losing activation closes the balloon only if it had it before; one shown without ever
    // getting the focus stays until its time is up.
    if (isActiveWindow())
        fWasActive = true;
    else if (fWasActive)
        close();
}

bool TQuickHelpForm::eventFilter(QObject *watched, QEvent *event)
{
    // A left press on the body, picture or title hands the move to the window system and goes no
    // further. windowHandle() is null until the native window exists.
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
