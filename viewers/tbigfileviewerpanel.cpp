/*
 * Paints a window onto a file of any size and turns scroll bar, keys, wheel and finger moves into
 * scroll actions of the core, which holds the file and its top offset. After each action the bar
 * is set from the new top and the viewport repainted; the paint asks the core for the rows. A
 * search runs on a pool thread with a shared job, and its results come back as queued calls on the
 * main thread. The panel's pointer to the job marks the current search, so calls of any other job
 * are dropped.
 */
#include "viewers/tbigfileviewerpanel.h"

#include "foundation/threadcheck.h"
#include "foundation/ui/windowhelpers.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScrollPrepareEvent>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>

#include <unistd.h>

// One search: the worker reads its own descriptor, so closing the file or the panel while it runs
// harms nothing; the panel drops a job it no longer waits for.
struct TBigFileFindJob
{
    ~TBigFileFindJob()
    {
        // Runs when the last holder lets go: the panel, the worker or a call still queued. A
        // failed duplicate leaves fd negative, and nothing is closed.
        if (fd >= 0)
            ::close(fd);
    }

    int fd = -1;
    QByteArray needle;
    qint64 start = 0;
    // Size when the search began; it only scales the progress bar, so a file that grows later does
    // not matter.
    qint64 size = 0;
    // Set on the main thread and read by the worker, hence atomic.
    std::atomic<bool> cancel{false};
    // Turns null when the panel is deleted, which is how a late queued call knows that nobody is
    // left to tell.
    QPointer<TBigFileViewerPanel> owner; // main thread only
};

namespace {

// Orders a search's hand-over to its worker and back through Qt's queues (threadcheck.h).
const char gFindHandOver = 0;

// A screen reader reads the panel as the text of its rows.
class TBigFileViewerPanelAccessible : public QAccessibleWidget
{
public:
    explicit TBigFileViewerPanelAccessible(TBigFileViewerPanel *panel)
        : QAccessibleWidget(panel, QAccessible::StaticText)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Value)
            return QAccessibleWidget::text(t);
        QStringList rows;
        // VisibleRows lays the screen out anew, so a reader's query also reads the file and may
        // pull back a top beyond its end.
        for (const TBigFileRow &row : static_cast<TBigFileViewerPanel *>(widget())->VisibleRows())
            rows << row.text;
        return rows.join(QLatin1Char('\n'));
    }
};

// Qt asks the factory about an object's class and then its base classes; null lets it go on to
// another interface. The widget check comes before the static cast, which checks nothing itself.
QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TBigFileViewerPanel") && object && object->isWidgetType())
        return new TBigFileViewerPanelAccessible(static_cast<TBigFileViewerPanel *>(object));
    return nullptr;
}

} // namespace

TBigFileViewerPanel::TBigFileViewerPanel(QWidget *owner)
    : QAbstractScrollArea(owner)
{
    // A static initialiser runs once, so further panels do not install the factory again.
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    fFont = QFont(QStringLiteral("Courier New"), 10);
    fFont.setStyleHint(QFont::TypeWriter);
    fFont.setFixedPitch(true);
    viewport()->setFont(fFont);
    // paintEvent fills the whole viewport itself, so a background fill before it would be wasted.
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);

    QScrollBar *bar = verticalScrollBar();
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bar->setRange(0, TBigFileViewerCore::kScrollRange);
    bar->setSingleStep(1);
    bar->setFocusPolicy(Qt::NoFocus);
    connect(bar, &QScrollBar::actionTriggered, this, &TBigFileViewerPanel::BarAction);
    // BarAction ignores the moves of a dragged thumb, so the file is read at the new place only
    // here, on release.
    connect(bar, &QScrollBar::sliderReleased, this, [this] {
        Scroll(TBigFileScroll::Thumb, verticalScrollBar()->sliderPosition());
    });
    GrabTouchScrolling(this);

    fFindBoxTimer = new QTimer(this);
    fFindBoxTimer->setSingleShot(true);
    fFindBoxTimer->setInterval(kFindBoxDelayMs);
    connect(fFindBoxTimer, &QTimer::timeout, this, &TBigFileViewerPanel::ShowFindBox);
    // Needs fFont, as the grid is measured in its characters.
    UpdateGrid();
}

TBigFileViewerPanel::~TBigFileViewerPanel()
{
    // Only the flag is set: going through CancelFind would emit FindDone from a panel half
    // destroyed. The worker keeps the job alive until it stops.
    if (fFind)
        fFind->cancel = true;
}

QScrollBar *TBigFileViewerPanel::ScrollBar() const
{
    return verticalScrollBar();
}

bool TBigFileViewerPanel::OpenFile(const QString &fileName)
{
    // Ends the search of the old file first, so that a match found there cannot move the top of
    // the new one.
    CancelFind();
    const bool opened = fCore.OpenFile(fileName);
    SyncScrollBar();
    viewport()->update();
    return opened;
}

void TBigFileViewerPanel::CloseFile()
{
    CancelFind();
    fCore.CloseFile();
    SyncScrollBar();
    viewport()->update();
}

void TBigFileViewerPanel::SetQuickViewMode(TQuickViewMode mode)
{
    fCore.SetQuickViewMode(mode);
    // Must follow the mode change, since hex has a column count of its own.
    UpdateGrid();
    viewport()->update();
}

void TBigFileViewerPanel::CycleQuickViewMode()
{
    switch (QuickViewMode()) {
    case qvmText:
        SetQuickViewMode(qvmBinary);
        break;
    case qvmBinary:
        SetQuickViewMode(qvmHex);
        break;
    case qvmHex:
        SetQuickViewMode(qvmText);
        break;
    }
}

void TBigFileViewerPanel::UpdateGrid()
{
    const QFontMetrics metrics(fFont);
    // With a fixed pitch one letter's advance stands for all. The lower bound of 1 keeps the
    // divisions below from dividing by zero.
    const int width = std::max(1, metrics.horizontalAdvance(QLatin1Char('s')));
    const int height = std::max(1, metrics.height());
    // A viewport 800 pixels wide with an advance of 8 gives 100 columns; hex stays at 16 bytes a
    // row at any width.
    const int columns = QuickViewMode() == qvmHex ? 16 : viewport()->width() / width;
    // Rounds down: 410 pixels at a height of 16 give 25 rows, and the extra row from Layout covers
    // the 10 left over.
    fCore.SetGrid(columns, viewport()->height() / height);
}

void TBigFileViewerPanel::SyncScrollBar()
{
    // The bar is only following the top here, so its value change must not be announced as if the
    // user had moved it.
    const QSignalBlocker blocker(verticalScrollBar());
    verticalScrollBar()->setValue(fCore.IsOpen() ? fCore.ScrollBarPosition() : 0);
}

void TBigFileViewerPanel::Scroll(TBigFileScroll action, int thumb)
{
    fCore.Scroll(action, thumb);
    SyncScrollBar();
    viewport()->update();
}

// Calls the core directly instead of Scroll, because during this signal the bar's slider position,
// not its value, has to be corrected.
void TBigFileViewerPanel::BarAction(int action)
{
    QScrollBar *bar = verticalScrollBar();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        fCore.Scroll(TBigFileScroll::LineDown);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        fCore.Scroll(TBigFileScroll::LineUp);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        fCore.Scroll(TBigFileScroll::PageDown);
        break;
    case QAbstractSlider::SliderPageStepSub:
        fCore.Scroll(TBigFileScroll::PageUp);
        break;
    case QAbstractSlider::SliderToMinimum:
        fCore.Scroll(TBigFileScroll::Top);
        break;
    case QAbstractSlider::SliderToMaximum:
        fCore.Scroll(TBigFileScroll::Bottom);
        break;
    default:
        return; // the thumb moves freely until released
    }
    // The bar applies its slider position after this signal: put it where the new top stands.
    bar->setSliderPosition(fCore.IsOpen() ? fCore.ScrollBarPosition() : 0);
    viewport()->update();
}

void TBigFileViewerPanel::scrollContentsBy(int, int)
{
    // The top follows the bar's actions only; the viewport is never shifted.
}

bool TBigFileViewerPanel::viewportEvent(QEvent *event)
{
    // The lines of a big file are not counted ahead: the finger's scroller gets a span wider than
    // any swipe around the present top, and the top follows its moves a whole row at a time.
    constexpr qreal kTouchReach = 1 << 24;
    switch (event->type()) {
    case QEvent::ScrollPrepare: {
        auto *prepare = static_cast<QScrollPrepareEvent *>(event);
        // Refusing the prepare event keeps the scroller from starting on a panel without a file.
        if (!fCore.IsOpen()) {
            prepare->ignore();
            return false;
        }
        // Each swipe starts in the middle of the span, at 16777216 of 33554432, with the same
        // reach both ways.
        fTouchTop = kTouchReach;
        prepare->setViewportSize(QSizeF(viewport()->size()));
        prepare->setContentPosRange(QRectF(0, 0, 0, 2 * kTouchReach));
        prepare->setContentPos(QPointF(0, fTouchTop));
        prepare->accept();
        return true;
    }
    case QEvent::Scroll: {
        const qreal y = static_cast<QScrollEvent *>(event)->contentPos().y();
        const int row = std::max(1, QFontMetrics(fFont).height());
        bool moved = false;
        // Whole rows only: with a row of 16 pixels, a move of 40 scrolls two lines and advances
        // fTouchTop by 32; the other 8 count towards the next event.
        for (; y - fTouchTop >= row; fTouchTop += row, moved = true)
            fCore.Scroll(TBigFileScroll::LineDown);
        for (; fTouchTop - y >= row; fTouchTop -= row, moved = true)
            fCore.Scroll(TBigFileScroll::LineUp);
        if (moved) {
            SyncScrollBar();
            viewport()->update();
        }
        return true;
    }
    default:
        // The base class hands paint, wheel and resize events on to the handlers below, so other
        // events must reach it.
        return QAbstractScrollArea::viewportEvent(event);
    }
}

// A false answer means the key was not used; keyPressEvent then leaves it to the base class.
bool TBigFileViewerPanel::HandleKey(QKeyEvent *event)
{
    // The bar takes Home and End with or without Ctrl.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        Scroll(TBigFileScroll::LineUp);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
        Scroll(TBigFileScroll::LineDown);
        return true;
    case Qt::Key_PageUp:
        Scroll(TBigFileScroll::PageUp);
        return true;
    case Qt::Key_PageDown:
        Scroll(TBigFileScroll::PageDown);
        return true;
    case Qt::Key_Home:
        Scroll(TBigFileScroll::Top);
        return true;
    case Qt::Key_End:
        Scroll(TBigFileScroll::Bottom);
        return true;
    default:
        return false;
    }
}

void TBigFileViewerPanel::keyPressEvent(QKeyEvent *event)
{
    if (HandleKey(event))
        event->accept();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void TBigFileViewerPanel::wheelEvent(QWheelEvent *event)
{
    // Away from the user (positive) pages up; small steps add up to a page per notch.
    fWheelAngle += event->angleDelta().y();
    // The remainder is kept: three steps of 50 make 150, which pages up once and leaves 30. The
    // loop serves events of several notches.
    while (fWheelAngle >= kWheelPage) {
        fWheelAngle -= kWheelPage;
        Scroll(TBigFileScroll::PageUp);
    }
    while (fWheelAngle <= -kWheelPage) {
        fWheelAngle += kWheelPage;
        Scroll(TBigFileScroll::PageDown);
    }
    event->accept();
}

void TBigFileViewerPanel::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateGrid();
}

void TBigFileViewerPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    if (!fCore.IsOpen())
        return;
    const std::vector<TBigFileRow> rows = fCore.Layout();
    SyncScrollBar(); // the file may have shrunk under the top
    painter.setFont(fFont);
    const QFontMetrics metrics(fFont);
    const int height = metrics.height();
    const QString &search = fCore.SearchString();
    for (size_t r = 0; r < rows.size(); ++r) {
        const QString &text = rows[r].text;
        const int y = int(r) * height;
        // Set for each row, since a highlight in the row above leaves the pen white.
        painter.setPen(Qt::black);
        painter.drawText(0, y + metrics.ascent(), text);
        // An empty search must stop here: indexOf would match it at once and never advance, so the
        // loop below would not end.
        if (search.isEmpty())
            continue;
        // Looks in the drawn text of one row, case-sensitively, and goes on after each match: "ab"
        // in "xabab" is marked at 1 and 3.
        for (qsizetype at = text.indexOf(search); at >= 0;
             at = text.indexOf(search, at + search.size())) {
            // Measuring the text before the match puts the box exactly over the black letters
            // already drawn.
            const int x = metrics.horizontalAdvance(text.left(at));
            const QRect box(x, y, metrics.horizontalAdvance(search), height);
            painter.fillRect(box, Qt::blue);
            painter.setPen(Qt::white);
            painter.drawText(x, y + metrics.ascent(), search);
        }
    }
}

bool TBigFileViewerPanel::StartFind(const QString &text)
{
    if (fFind)
        return false;
    // Also remembers the text, which paintEvent highlights from then on.
    const qint64 start = fCore.BeginFind(text);
    if (start < 0)
        return false;
    auto job = std::make_shared<TBigFileFindJob>();
    // The duplicate stays open when CloseFile closes the core's descriptor, and close-on-exec
    // keeps it out of programs started meanwhile.
    job->fd = ::fcntl(fCore.Handle(), F_DUPFD_CLOEXEC, 0);
    if (job->fd < 0)
        return false;
    job->needle = fCore.SearchBytes();
    job->start = start;
    job->size = fCore.FileSize();
    job->owner = this;
    fFind = job;
    // EndFind stops the timer, so a search done within the delay never shows a box.
    fFindBoxTimer->start();
    std::function<void()> work = [job] {
        threadcheck::HappensAfter(&gFindHandOver);
        // Posted to the application object, not the panel, because the panel may be deleted while
        // the worker runs; its pointer is looked at only on the main thread.
        const auto post = [](auto &&call) {
            threadcheck::HappensBefore(&gFindHandOver);
            QMetaObject::invokeMethod(
                qApp, std::forward<decltype(call)>(call), Qt::QueuedConnection);
        };
        const qint64 found = TBigFileViewerCore::FindBytes(
            job->fd, job->needle, job->start, job->cancel, [&](qint64 reached) {
                // The posted call runs later, so it takes copies of the job and the offset. The
                // enclosing callback may use references, as FindBytes calls it before returning.
                post([job, reached] {
                    threadcheck::HappensAfter(&gFindHandOver);
                    if (job->owner)
                        job->owner->FindProgress(job, reached);
                });
            });
        // Posted for a cancelled search too; FindFinished sorts that out. Coming last in the same
        // queue, it arrives after the progress calls.
        post([job, found] {
            threadcheck::HappensAfter(&gFindHandOver);
            if (job->owner)
                job->owner->FindFinished(job, found);
        });
    };
    // After the work is built: the pool's queue hands it over under a lock the check cannot see.
    threadcheck::HappensBefore(&gFindHandOver);
    QThreadPool::globalInstance()->start(std::move(work));
    return true;
}

bool TBigFileViewerPanel::FindText(const QString &text)
{
    bool found = false;
    QEventLoop loop;
    // Connected before the start so the result cannot be missed.
    const auto connection = connect(this, &TBigFileViewerPanel::FindDone, &loop, [&](bool result) {
        found = result;
        loop.quit();
    });
    if (!StartFind(text)) {
        disconnect(connection);
        return false;
    }
    QPointer<TBigFileViewerPanel> self(this);
    // A panel deleted while its search runs answers nothing: its end stops the wait.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The main thread keeps handling events here, which lets the worker's queued calls and the
    // Cancel button through. Afterwards the panel may be gone, so the answer is read from a local
    // that is still false then.
    loop.exec();
    if (self)
        disconnect(connection);
    return found;
}

void TBigFileViewerPanel::CancelFind()
{
    if (!fFind)
        return;
    // The flag goes first, since EndFind drops the panel's pointer to the job. The worker is not
    // waited for.
    fFind->cancel = true;
    EndFind(false);
}

void TBigFileViewerPanel::ShowFindBox()
{
    if (!fFind || fFindBox)
        return;
    auto *box = new QDialog(this, Qt::Dialog);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Find"));
    box->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(
        new QLabel(QStringLiteral("Searching for \"%1\"...").arg(fCore.SearchString()), box));
    fFindBar = new QProgressBar(box);
    fFindBar->setRange(0, 1000);
    layout->addWidget(fFindBar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), box);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, box, &QDialog::reject);
    // Escape, the title bar's close and Cancel all end the search.
    connect(box, &QDialog::rejected, this, &TBigFileViewerPanel::CancelFind);
    fFindBox = box;
    box->show();
}

void TBigFileViewerPanel::FindProgress(const std::shared_ptr<TBigFileFindJob> &job, qint64 reached)
{
    // The bar exists only once the box is shown; progress reported earlier is dropped.
    if (job != fFind || !fFindBar)
        return;
    // From 1000000 in a file of 5000000, reaching 2000000 gives 250 of 1000. The bound of 1 avoids
    // a division by zero, and the clamp holds the bar at its end if the file grew.
    const qint64 span = std::max<qint64>(1, job->size - job->start);
    fFindBar->setValue(int(std::clamp<qint64>((reached - job->start) * 1000 / span, 0, 1000)));
}

void TBigFileViewerPanel::FindFinished(const std::shared_ptr<TBigFileFindJob> &job, qint64 found)
{
    if (job != fFind)
        return; // cancelled, or replaced by a newer file
    // The top moves before EndFind emits FindDone, so a listener already sees the new position.
    if (found >= 0) {
        fCore.FindFound(found);
        SyncScrollBar();
        viewport()->update();
    }
    EndFind(found >= 0);
}

void TBigFileViewerPanel::EndFind(bool found)
{
    // Cleared before the signal below, so a listener may start the next search from within it.
    fFind.reset();
    fFindBoxTimer->stop();
    if (fFindBox) {
        QDialog *box = fFindBox;
        fFindBox = nullptr;
        fFindBar = nullptr;
        // Closing a dialog rejects it, which would call CancelFind again; the connection is cut
        // first. The box then deletes itself.
        box->disconnect(this);
        box->close();
    }
    emit FindDone(found);
}
