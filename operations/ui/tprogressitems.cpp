/*
 * Shows the progress of operations as bars stacked at the bottom of a parent widget, and keeps
 * them usable after the run has ended. One timer in the list polls the bars: a bar copies its
 * process's record, derives speeds and remaining time, composes its lines and paints them into an
 * image, which paintEvent merely copies. Once the process detaches, the bar lives on with its own
 * copies of the final state and the log, and a second timer counts down to its closing. A closed
 * bar is hidden at once but deleted by a later poll. Registration hands the list and the bar
 * factory to the operation handler, and unregistration takes them back.
 */
#include "operations/ui/tprogressitems.h"

#include "controls/aeropaint.h"
#include "controls/icons/thiresicon.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/tzelvofile.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/sizetexts.h"
#include "foundation/toperationtypesmodule.h"
#include "foundation/tzelvocolors.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "operations/ui/tlogform.h"
#include "operations/ui/tzelvoundodialog.h"
#include "operations/zelvooperationhooks.h"

#include <QApplication>
#include <QChildEvent>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QTimer>

#include <climits>

namespace {

constexpr int kCollectionInterval = 250; // ms
// Also the amount CountDownTick takes off the close counter, so the counter stays in milliseconds
// only while the timer runs at this same interval.
constexpr int kCountDownInterval = 100;  // ms
constexpr TColor kFrameColor = 11243362;

QString langFormat(int id, const QStringList &args)
{
    return FormatLangText(GetLangText(id), args);
}

// The smoothed value: the sample itself while nothing was measured, else weighted.
double smooth(double old, double sample, double keep)
{
    // With keep 0.9, an old value of 100 and a sample of 200 give 110: the higher keep is, the
    // slower the value follows.
    return old == 0 ? sample : keep * old + (1 - keep) * sample;
}

QFont barFont()
{
    QFont font = QApplication::font();
    font.setBold(true);
    return font;
}

// An icon the library does not return leaves its place empty; the rest of the bar is still
// painted.
void drawIcon(QPainter &canvas, const QString &name, int x, int y)
{
    TZelvoIconLibrary *library = GlobalIconLibrary();
    if (THiResIcon *icon = library->GetIcon(name, library->SmallIconSize())) {
        const int size = library->SmallImageSize();
        icon->Draw(canvas, QRect(x, y, size, size));
    }
}

TColor operationColor(TZelvoOperationType type)
{
    // Checked before type is used as an index into the name and colour tables; a value outside
    // them gets the copy colour.
    if (int(type) < 0 || int(type) >= ZelvoOperationTypeCount)
        return OperationTypeColors[otCopy];
    const TColor color = ZelvoColors()->GetColor(QString::fromLatin1(OperationTypeNames[type]));
    // clNone from the colour set means it has no colour for this operation, and the built-in one
    // is taken.
    return color == clNone ? OperationTypeColors[type] : color;
}

// Heights before DPI scaling; SetDetailMode scales them. The return after the switch serves a
// value outside the enum.
int heightOf(TZelvoProgressDetailMode mode)
{
    switch (mode) {
    case dmSmall:
        return TProgressItem::SmallHeight;
    case dmDetail:
        return TProgressItem::DetailHeight;
    case dmExtra:
        return TProgressItem::ExtraHeight;
    case dmError:
        return TProgressItem::ErrorHeight;
    }
    return TProgressItem::SmallHeight;
}

// Milliseconds counted from the first call, so only differences between two readings mean
// anything. All callers share the one clock.
qint64 steadyNow()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // Never 0: 0 means "no sample yet".
    return clock.elapsed() + 1;
}

} // namespace

// ---- Speed and remaining time

TProgressFigures UpdateProgressFigures(TProgressSpeedState &state,
                                       const TZelvoProgressInfo &info,
                                       bool running,
                                       qint64 now)
{
    // Progress is measured between calls through state, and the caller passes the time. The first
    // call for a state can only set the time base, so it yields neither a speed nor a remaining
    // time.
    TProgressFigures out;

    QString total;
    QString position;
    switch (info.ProgressType) {
    case ptSize:
        if (info.SizeTotal > 0)
            total = FormatSizeKB(info.SizeTotal);
        // Once a total is known the position is shown even at 0. With neither a total nor progress
        // both texts stay empty, and Amounts becomes a single space.
        if (info.SizePosition > 0 || !total.isEmpty())
            position = FormatSizeKB(info.SizePosition);
        break;
    case ptCount:
        if (info.CountTotal > 0)
            total = QString::number(info.CountTotal);
        if (info.CountPosition > 0 || !total.isEmpty())
            position = QString::number(info.CountPosition);
        break;
    case ptPercentage:
        // Here SizePosition is the percentage itself. The filled part of the bar still needs
        // SizeTotal: 40 with a SizeTotal of 100 fills 0.4.
        position = QString::number(info.SizePosition) + u'%';
        break;
    }
    if (total.isEmpty() && position.isEmpty())
        out.Amounts = QStringLiteral(" ");
    else if (total.isEmpty())
        out.Amounts = u' ' + position + u' ';
    else
        out.Amounts = u' ' + langFormat(40202, {position, total}) + u' ';

    const qint64 elapsed = state.LastUpdate == 0 ? 0 : now - state.LastUpdate;
    const bool moved = info.SizePosition > 0 || info.CountPosition > 0;
    if (running && moved)
        state.TotalTime += elapsed;
    const bool belowTotal
        = info.SizePosition < info.SizeTotal || info.CountPosition < info.CountTotal;
    // A measurement needs a time base, time passed since it, some progress and something left to
    // do. Otherwise the speeds are not filled in and the remaining time shows the fallback text.
    if (state.LastUpdate != 0 && elapsed > 0 && state.TotalTime != 0 && moved && belowTotal) {
        if (state.TotalTime < 3) {
            const double seconds = double(state.TotalTime) / 1000;
            state.AverageSizeSpeed = double(info.SizePosition) / seconds;
            state.AverageCountSpeed = double(info.CountPosition) / seconds;
        }
        const double seconds = double(elapsed) / 1000;
        if (info.SizePosition > state.LastSizeProgress) {
            // Going from 10,000,000 to 10,500,000 bytes in 250 ms is a sample of 2,000,000 per
            // second. If both speeds stood at 1,000,000, the displayed one moves to 1,100,000 and
            // the average to 1,020,000. The slower average is the one used for the remaining time,
            // which would otherwise jump with every sample.
            const double sample = double(info.SizePosition - state.LastSizeProgress) / seconds;
            state.LastSizeSpeed = smooth(state.LastSizeSpeed, sample, 0.9);
            // Started from the sample too: an average grown from 0 by 2 % a step would promise
            // fifty times the real remaining time at first.
            state.AverageSizeSpeed = smooth(state.AverageSizeSpeed, sample, 0.98);
            state.LastUpdate = now;
        }
        if (info.CountPosition > state.LastCountProgress) {
            const double sample = double(info.CountPosition - state.LastCountProgress) / seconds;
            state.LastCountSpeed = smooth(state.LastCountSpeed, sample, 0.9);
            state.AverageCountSpeed = smooth(state.AverageCountSpeed, sample, 0.98);
            state.LastUpdate = now;
        }
        // A speed never measured is not shown as "0".
        if (state.LastSizeSpeed > 0)
            out.SizeSpeed = FormatSizeKB(qRound64(state.LastSizeSpeed));
        if (state.LastCountSpeed > 0)
            out.CountSpeed = QString::number(state.LastCountSpeed, 'f', 2);
        // Bytes are preferred and the item count is used when they give no estimate: 90,000,000
        // bytes left at 2,000,000 per second make 45 seconds. The value stays -1 when neither has
        // a speed and a total, and a position past its total also makes it negative; both show the
        // fallback text.
        double remaining = -1;
        if (state.AverageSizeSpeed > 1e-9 && info.SizeTotal > 0)
            remaining = double(info.SizeTotal - info.SizePosition) / state.AverageSizeSpeed;
        else if (state.AverageCountSpeed > 1e-9 && info.CountTotal > 0)
            remaining = double(info.CountTotal - info.CountPosition) / state.AverageCountSpeed;
        // Adding 0.5 rounds to the nearest second. The limit comes before the conversion because a
        // very low speed can give more seconds than a qint32 holds.
        out.Remaining = remaining >= 0
                            ? FormatDuration(qint32(qMin(remaining + 0.5, double(INT_MAX))))
                            : GetLangText(30119);
    } else {
        out.Remaining = GetLangText(30119);
        // Set only when there is no time base yet. A call that sees no progress leaves it alone,
        // so the next sample is spread over the whole time since the last progress instead of over
        // one poll.
        if (state.LastUpdate == 0)
            state.LastUpdate = now;
    }

    state.LastSizeProgress = info.SizePosition;
    state.LastCountProgress = info.CountPosition;
    if (info.SizeTotal > 0)
        out.Progress = double(info.SizePosition) / double(info.SizeTotal);
    else if (info.CountTotal > 0)
        out.Progress = double(info.CountPosition) / double(info.CountTotal);
    // Amounts can run past their total; 120 of 100 fills the bar completely and no further.
    out.Progress = qBound(0.0, out.Progress, 1.0);
    return out;
}

// ---- TZelvoProgressButton

TZelvoProgressButton::TZelvoProgressButton(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TZelvoProgressButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the button before the release does nothing. The handler is
    // called last because a click can end with the bar, and this button with it, destroyed.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && OnClick) {
        OnClick();
    }
}

// ---- TProgressItem

const char *const TProgressItem::ErrorLinkText = "Click here to open the error log.";

TProgressItem::TProgressItem(TProgressItems *list)
    : fProgressList(list)
    , fTimer(new QTimer(this))
    , CloseButton(new TZelvoProgressButton(this))
    , DetailButton(new TZelvoProgressButton(this))
    , aPauseButton(new TZelvoProgressButton(this))
    , aConnectButton(new TZelvoProgressButton(this))
    , aErrorButton(new TZelvoProgressButton(this))
{
    // paintEvent covers the whole widget with the image, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    fButtonWidth = GlobalIconLibrary()->SmallImageSize();
    fTimer->setInterval(kCountDownInterval);
    connect(fTimer, &QTimer::timeout, this, [this] { CountDownTick(); });
    CloseButton->OnClick = [this] {
        ButtonClick(pbtClose);
    };
    DetailButton->OnClick = [this] {
        ButtonClick(pbtDetail);
    };
    // The link in the error view acts as the detail button does, so both reach the same log.
    aErrorButton->OnClick = [this] {
        ButtonClick(pbtDetail);
    };
    aPauseButton->OnClick = [this] {
        ButtonClick(pbtPause);
    };
    aConnectButton->OnClick = [this] {
        ButtonClick(pbtLink);
    };
    aErrorButton->hide();
    CloseButton->setToolTip(GetLangText(40564));
    DetailButton->setToolTip(GetLangText(40213));
    aPauseButton->setToolTip(GetLangText(40238));
    aConnectButton->setToolTip(GetLangText(40009));
    resize(350, ScaleForDpi(SmallHeight));
    SetDetailMode(dmSmall);
}

TProgressItem::~TProgressItem()
{
    // A bar can be destroyed by its parent widget as well as by the list, so both the process and
    // the list are told here. Otherwise they would go on using a pointer to a bar that no longer
    // exists.
    if (fProcess)
        fProcess->ProgressBarGone(this);
    if (fProgressList)
        fProgressList->Remove(this);
}

TZelvoProgressButton *TProgressItem::Button(TZelvoProgressButtonType type) const
{
    switch (type) {
    case pbtPause:
        return aPauseButton;
    case pbtDetail:
        return DetailButton;
    case pbtLink:
        return aConnectButton;
    case pbtClose:
        return CloseButton;
    }
    return nullptr;
}

void TProgressItem::AttachProcess(TZelvoProcess *process)
{
    // Reading the record right away gives the bar its view and buttons before the first poll. The
    // bar does not own the process; ProcessDetached ends the link.
    fProcess = process;
    if (process)
        SetProgressRecord(process->ProgressInfo());
}

void TProgressItem::SetProgressRecord(const TZelvoProgressInfo &info)
{
    // Read before the record is replaced: a link button that appears or goes moves the pause
    // button and the limit of the text.
    const TZelvoProgressLinkState oldLink = fInfo.LinkState;
    fInfo = info;
    // After the end a new record still replaces fInfo, but it can no longer change the view or
    // bring the pause button back.
    if (!fFinished) {
        SetDetailMode(info.DetailMode);
        // An abort shows the end only when the run has ended.
        if (info.PauseButton != pptInfoButton && info.PauseButton != fPauseButton) {
            fPauseButton = info.PauseButton;
            updateHints();
        }
        // The info button on a record that is still locked means the end was announced while the
        // process is still at work; the bar waits for the record that unlocks it.
        if (info.PauseButton == pptInfoButton && !info.Locked)
            finish();
    }
    if (oldLink != info.LinkState)
        layoutButtons();
}

void TProgressItem::SetDetailMode(TZelvoProgressDetailMode value)
{
    // A change of view is noted apart from the height because two views of equal height may still
    // differ in their buttons: only the error view has the link. A new height also moves the other
    // bars of the same parent.
    const bool changed = value != fDetailMode;
    fDetailMode = value;
    const int height = ScaleForDpi(heightOf(value));
    if (this->height() != height || changed) {
        resize(width(), height);
        layoutButtons();
        if (fProgressList)
            fProgressList->LayoutBars(parentWidget());
    }
}

bool TProgressItem::CountDownRunning() const
{
    // Both tests are needed: Close stops the timer but can leave the counter at a value other than
    // 0, and a pinned bar has a counter of 0.
    return fCloseCounter != 0 && fTimer->isActive();
}

void TProgressItem::finish()
{
    // Later records reach this state again; without the check each of them could restart the
    // countdown.
    if (fFinished)
        return;
    fFinished = true;
    fPauseButton = pptInfoButton;
    // Taken while the process is still attached. When finish runs from ProcessDetached there is no
    // process any more, and the log passed in there stays.
    if (fProcess)
        fLog = fProcess->OperationLog();
    // An abort is the user's choice, not an error: it shows as aborted and closes as usual.
    const bool errorView = fInfo.Error && !fInfo.Aborted;
    SetDetailMode(errorView ? dmError : fInfo.FinishedDetailMode);
    updateHints();
    fCloseCounter = 0;
    // A negative pin time closes the bar at the first tick, 0 leaves it until the user closes it,
    // and 5 gives 5000 ms, which is 50 ticks. The error view gets no countdown, so an error stays
    // until it has been seen.
    if (!errorView) {
        if (fInfo.OperationPinTime < 0)
            fCloseCounter = 1;
        else if (fInfo.OperationPinTime > 0)
            fCloseCounter = fInfo.OperationPinTime * 1000;
    }
    if (fCloseCounter != 0 && !fProgressClosed)
        fTimer->start();
    layoutButtons();
}

void TProgressItem::ProcessDetached(const TZelvoProgressInfo &finalState,
                                    const TZelvoFile *finishInfoFile,
                                    const TZelvoFile *finishInfoFolder,
                                    IZelvoFileContainer *container,
                                    const QStringList &log)
{
    // Cleared first, so that nothing below asks the process again and later clicks take the route
    // for a finished bar. The file and the folder are cloned because they are still handed out
    // after the process has gone; the container is not cloned.
    fProcess = nullptr;
    fFinishInfoFile = finishInfoFile ? finishInfoFile->Clone() : nullptr;
    fFinishInfoFolder = finishInfoFolder ? finishInfoFolder->Clone() : nullptr;
    fFinishInfoContainer = container;
    fLog = log;
    // SetProgressRecord calls finish only for an unlocked record with the info button, so both are
    // forced in a copy of the final state. fLog must be filled by then, as the detail icon depends
    // on it.
    TZelvoProgressInfo state = finalState;
    // Whatever the record says, the run is over now.
    state.Locked = false;
    state.PauseButton = pptInfoButton;
    SetProgressRecord(state);
    fLocked = false;
    UpdatePostProgress();
    // Shows the end at once instead of at the next poll, with the time read from the list's clock
    // so that it fits the earlier samples.
    UpdateProgress(fProgressList ? fProgressList->Now() : steadyNow());
}

void TProgressItem::UpdatePostProgress()
{
    // The number of log entries stands in the hint, so the user can tell whether there is anything
    // to open.
    DetailButton->setToolTip(fLog.isEmpty()
                                 ? GetLangText(41090)
                                 : FormatLangArg(GetLangText(41091), QString::number(fLog.size())));
}

void TProgressItem::updateHints()
{
    // The close button has one hint while the process is running or paused and another after the
    // end, because ButtonClick then treats it differently: first the process decides, later the
    // bar just closes.
    switch (fPauseButton) {
    case pptPauseButton:
        aPauseButton->setToolTip(GetLangText(40242));
        CloseButton->setToolTip(GetLangText(40564));
        break;
    case pptResumeButton:
        aPauseButton->setToolTip(GetLangText(40238));
        CloseButton->setToolTip(GetLangText(40564));
        break;
    case pptInfoButton:
        aPauseButton->setToolTip(GetLangText(40565));
        CloseButton->setToolTip(GetLangText(30130));
        break;
    }
}

void TProgressItem::ButtonClick(TZelvoProgressButtonType button)
{
    updateHints();
    // With a process attached the click belongs to it, and the bar only shows the result. Without
    // one, the close button ends the bar and the other buttons go to the list's OnPostButtonClick
    // with this bar.
    if (fProcess) {
        const QPointer<TProgressItem> self(this);
        fProcess->ProcessButtonClick(button);
        // The click may have shown a dialog in which the process went; the record shows at once.
        if (self && fProcess)
            SetProgressRecord(fProcess->ProgressInfo());
        if (self)
            PaintProgress();
        return;
    }
    if (button == pbtClose) {
        // -1 asks for closing at the next tick, even if a countdown was running or the bar was
        // pinned. The bar is thus not hidden inside its own button's click.
        fCloseCounter = -1;
        fTimer->start();
        return;
    }
    if (fProgressList && fProgressList->OnPostButtonClick)
        fProgressList->OnPostButtonClick(this, button);
}

void TProgressItem::CountDownTick()
{
    // A positive counter is the time left in milliseconds, -1 is the user's request and 0 does
    // nothing. A counter of 1 drops to -99 and closes at the first tick.
    if (fCloseCounter > 0) {
        fCloseCounter -= kCountDownInterval;
        if (fCloseCounter > 1)
            return;
        Close();
    } else if (fCloseCounter == -1) {
        Close();
    }
}

void TProgressItem::Close()
{
    // Closing hides the bar and lets the others move down; the object stays in the list until
    // UpdateItems removes it. A second call only stops the timer.
    fTimer->stop();
    if (fProgressClosed)
        return;
    fProgressClosed = true;
    hide();
    if (fProgressList)
        fProgressList->LayoutBars(parentWidget());
}

void TProgressItem::UpdateProgress(qint64 now)
{
    // The order matters: the record may finish the bar, the figures are computed from the new
    // record, and the texts need both. After the process has gone the last record is used on,
    // which keeps the countdown text current.
    if (fProcess)
        SetProgressRecord(fProcess->ProgressInfo());
    // The pause button is shown only while the run is going, so it doubles as the sign that time
    // counts towards the speed.
    const TProgressFigures figures
        = UpdateProgressFigures(fSpeed, fInfo, !fFinished && fPauseButton == pptPauseButton, now);
    if (fProcess)
        fProcess->SetTransferSpeed(fSpeed.LastSizeSpeed);
    composeTexts(figures);
    PaintProgress();
}

QString TProgressItem::firstLine(const QString &amounts, int width) const
{
    // Without a verb the action text is used as it is, with no folders to shorten.
    if (fInfo.ActionVerb.isEmpty())
        return fInfo.Action;
    const QFontMetrics metrics(barFont());
    const QString &verb = fInfo.ActionVerb;
    const QString &file = fInfo.FileName;
    const QString &source = fInfo.SourceFolder;
    const QString &destination = fInfo.DestinationFolder;
    // The amounts follow the folders in the small view: room is kept for them.
    const QString suffix
        = fDetailMode == dmSmall ? QStringLiteral(" (%1)").arg(amounts.trimmed()) : QString();
    width -= metrics.horizontalAdvance(suffix);
    QString text;
    if (!source.isEmpty() && !destination.isEmpty()) {
        // The template is measured with empty folders to find the width of its fixed part, and the
        // two folders share the rest: of 400 pixels with 100 taken, each gets 150.
        const int free
            = width
              - metrics.horizontalAdvance(langFormat(40210, {verb, file, QString(), QString()}));
        text = langFormat(40210,
                          {verb,
                           file,
                           ShortenPathToWidth(source, metrics, free / 2),
                           ShortenPathToWidth(destination, metrics, free / 2)});
    } else if (!destination.isEmpty()) {
        const int free = width - metrics.horizontalAdvance(langFormat(40209, {verb, file, {}}));
        text = langFormat(40209, {verb, file, ShortenPathToWidth(destination, metrics, free)});
    } else if (!source.isEmpty()) {
        const int free = width - metrics.horizontalAdvance(langFormat(40208, {verb, file, {}}));
        text = langFormat(40208, {verb, file, ShortenPathToWidth(source, metrics, free)});
    } else {
        // The amounts bring their own leading space, so they follow the verb directly; the suffix
        // in parentheses is used only behind folders.
        return fDetailMode == dmSmall ? verb + amounts
                                      : (file.isEmpty() ? verb : verb + u' ' + file);
    }
    return text + suffix;
}

void TProgressItem::composeTexts(const TProgressFigures &figures)
{
    QString sizeSpeed = figures.SizeSpeed;
    QString countSpeed = figures.CountSpeed;
    QString status;
    if (fFinished)
        status = u' ' + GetLangText(fInfo.Aborted ? 40205 : 40206);
    else if (fPauseButton == pptResumeButton)
        status = u' ' + GetLangText(fInfo.LinkState == lsLinked ? 40650 : 40204);
    QString countDown;
    if (CountDownRunning()) {
        // A bar that is counting down has nothing left to measure, so its speeds are dropped.
        sizeSpeed.clear();
        countSpeed.clear();
        // Rounded up, so the text agrees with what is left to wait: 4900 ms show as 5, 100 ms as
        // 1. The lower limit covers the negative counter of a requested close.
        const int seconds = qMax(0, (fCloseCounter + 999) / 1000);
        countDown
            = QStringLiteral(" - ") + FormatLangArg(GetLangText(40207), QString::number(seconds));
        status += countDown;
    }
    const QString trimmed = status.trimmed();
    fStatus = trimmed.isEmpty() ? QString() : QStringLiteral(" (") + trimmed + u')';

    // The end overrides the measured value: a run that never knew its total still ends full, and
    // an aborted one ends empty.
    fProgress = fFinished ? (fInfo.Aborted ? 0.0 : 1.0) : figures.Progress;

    const QFontMetrics metrics(barFont());
    // Never past the buttons: the line starts at x 26.
    const int lineWidth
        = qMin(width() - metrics.horizontalAdvance(fStatus) - 50,
               fDrawMaxWidth - ScaleForDpi(26) - metrics.horizontalAdvance(fStatus));
    // The status is added after the shortening, its width having been taken off lineWidth, so a
    // long path cannot push it out of view.
    fLines[0]
        = ShortenTextToWidth(firstLine(figures.Amounts, lineWidth), metrics, lineWidth) + fStatus;
    fLines[1].clear();
    fLines[2].clear();
    if (fDetailMode != dmSmall) {
        fLines[1] = langFormat(40211, {figures.Remaining})
                    + QStringLiteral(" (%1)").arg(figures.Amounts.trimmed());
        if (!sizeSpeed.isEmpty()) {
            fLines[2] = langFormat(40212, {sizeSpeed});
            if (!countSpeed.isEmpty())
                fLines[2] += QStringLiteral(" (%1 files/sec)").arg(countSpeed);
        } else if (!countSpeed.isEmpty()) {
            fLines[2] = langFormat(40212, {countSpeed + QStringLiteral(" files")});
        }
    }
    if (fFinished && !fInfo.FinishText.isEmpty()) {
        // The finish text replaces the whole first line including the status, so the countdown has
        // to be added once more.
        fLines[0] = fInfo.FinishText + countDown;
        fLines[1] = QString::fromLatin1(ErrorLinkText);
    }
}

void TProgressItem::layoutButtons()
{
    const int size = fButtonWidth;
    const int top = (ScaleForDpi(SmallHeight) - size) / 2;
    // Placed from the right edge inwards. With a width of 350 and buttons of 16, close is at 332,
    // detail at 314 and pause at 296; a link button takes 296 and moves pause to 278.
    int x = width() - 2 - size;
    CloseButton->setGeometry(x, top, size, size);
    x -= 2 + size;
    DetailButton->setGeometry(x, top, size, size);
    const bool link = fInfo.LinkState != lsNone;
    if (link) {
        x -= 2 + size;
        aConnectButton->setGeometry(x, top, size, size);
    }
    aConnectButton->setVisible(link);
    x -= 2 + size;
    aPauseButton->setGeometry(x, top, size, size);
    // The leftmost button's x is the limit for the text beside the buttons; composeTexts and
    // PaintProgress both use it.
    fDrawMaxWidth = x;
    if (fDetailMode == dmError) {
        // The same bold font at 0.8 of its size is used in PaintProgress to draw the link, so the
        // clickable area fits the text only while both places agree.
        QFont small = barFont();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        const QFontMetrics metrics(small);
        const int lineTop = ScaleForDpi(SmallHeight) + 4 - ScaledPixels[2];
        aErrorButton->setGeometry(ScaleForDpi(46),
                                  lineTop,
                                  metrics.horizontalAdvance(QString::fromLatin1(ErrorLinkText)),
                                  metrics.height());
        aErrorButton->show();
        aErrorButton->raise();
    } else {
        aErrorButton->hide();
    }
    // The icons are part of the image, so moved buttons need a new painting.
    PaintProgress();
}

void TProgressItem::paintButtons(QPainter &canvas, int top)
{
    // The icons are painted into the image at the button widgets' x positions; the widgets take
    // the clicks.
    drawIcon(canvas,
             fInfo.OperationType == otDelete || fInfo.OperationType == otMove
                 ? QStringLiteral("Alert")
                 : QStringLiteral("Copy"),
             4,
             top);
    drawIcon(canvas, QStringLiteral("ProgressClose"), CloseButton->x(), top);
    QString detail;
    if (fFinished)
        detail
            = fLog.isEmpty() ? QStringLiteral("SmallCheck") : QStringLiteral("ProgressExclamation");
    else
        detail = fDetailMode == fInfo.ClickDetailMode ? QStringLiteral("ProgressRestore")
                                                      : QStringLiteral("ProgressHorizontalLine");
    drawIcon(canvas, detail, DetailButton->x(), top);
    // Indexed by the value of fPauseButton, so the names must stay in the order of its enum. The
    // link icons below follow the same rule, with an empty entry for lsNone, which is not drawn.
    static const char *const pauseIcons[] = {"ProgressPause", "ProgressPlay", "ProgressSeek"};
    drawIcon(canvas, QString::fromLatin1(pauseIcons[fPauseButton]), aPauseButton->x(), top);
    if (fInfo.LinkState != lsNone) {
        static const char *const linkIcons[] = {"", "SmallConnect", "SmallDisconnect", "SmallUndo"};
        drawIcon(canvas, QString::fromLatin1(linkIcons[fInfo.LinkState]), aConnectButton->x(), top);
    }
}

void TProgressItem::PaintProgress()
{
    const QSize size = this->size();
    // An image without an area cannot be painted on.
    if (size.isEmpty())
        return;
    // The image is kept between paintings and replaced only after a change of size.
    if (fDoubleBuffer.size() != size)
        fDoubleBuffer = QImage(size, QImage::Format_RGB32);
    QPainter canvas(&fDoubleBuffer);
    const int w = size.width();
    const int h = size.height();

    TColor base = operationColor(fInfo.OperationType);
    // As in finish, an abort is not treated as an error, so the operation keeps its normal colour.
    if (fInfo.Error && !fInfo.Aborted)
        base = AdjustHLS(base, 0, -50, -50);
    // The whole bar is the gauge: 0.4 of a width of 350 paints 140 pixels in the lighter shade and
    // the other 210 in the darker one, with the text on top.
    const int filled = qBound(0, int(qRound(fProgress * w)), w);
    PaintAeroGradient(
        canvas, QRect(0, 0, filled, h), asRound, adTopBottom, AdjustLightness(base, 10));
    PaintAeroGradient(
        canvas, QRect(filled, 0, w - filled, h), asRound, adTopBottom, AdjustLightness(base, -20));
    DrawRectangleOutline(canvas, QRect(0, 0, w, h), kFrameColor);

    QFont font = barFont();
    canvas.setFont(font);
    canvas.setPen(Qt::white);
    const int lineHeight = QFontMetrics(font).height();
    const int left = ScaleForDpi(26);
    const int rowHeight = ScaleForDpi(SmallHeight);
    const int buttonTop = (rowHeight - fButtonWidth) / 2;
    paintButtons(canvas, buttonTop);

    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    switch (fDetailMode) {
    case dmSmall:
        canvas.drawText(QRect(left, 0, fDrawMaxWidth - left, h), flags, fLines[0]);
        break;
    case dmDetail:
    case dmExtra: {
        // Three lines are centred within the detail height. The extra view keeps the same block at
        // its top and puts the gauges below it.
        int y = (ScaleForDpi(DetailHeight) - 3 * lineHeight) / 2;
        canvas.drawText(QRect(left, y, fDrawMaxWidth - left, lineHeight), flags, fLines[0]);
        for (int line = 1; line <= 2; ++line) {
            y += lineHeight;
            // The second and third lines may use almost the full width, because the buttons stand
            // in the first row only.
            canvas.drawText(QRect(left, y, w - left - 4, lineHeight), flags, fLines[line]);
        }
        if (fDetailMode == dmExtra) {
            const int top = ScaleForDpi(DetailHeight);
            const int gaugeHeight = qMax(4, h - top - 6);
            // The two gauges stand side by side, each with its label in front. For a width of 350
            // and a left edge of 26 each gets 158 pixels, so the second starts at 184.
            const int half = (w - left - 8) / 2;
            const std::array<std::pair<int, int>, 2> gauges{
                {{40216, fInfo.SoftwareBuffer}, {40217, fInfo.HardwareBuffer}}};
            for (size_t i = 0; i < gauges.size(); ++i) {
                const int x = left + int(i) * half;
                const QString label = GetLangText(gauges[i].first) + u' ';
                const int labelWidth = QFontMetrics(font).horizontalAdvance(label);
                canvas.drawText(QRect(x, top, labelWidth, gaugeHeight), flags, label);
                const QRect box(x + labelWidth, top, qMax(10, half - labelWidth - 8), gaugeHeight);
                PaintAeroBox(canvas, box, asRound, adTopBottom, base, 0, true);
                // A value outside 0 to 100 would draw the filled part past its box. The filled
                // part is painted over the empty box, and the number over both.
                const int percent = qBound(0, gauges[i].second, 100);
                const QRect full(box.x(), box.y(), box.width() * percent / 100, box.height());
                PaintAeroBox(
                    canvas, full, asRound, adTopBottom, AdjustLightness(base, -50), 0, true);
                canvas.drawText(box, Qt::AlignCenter, QString::number(percent) + u'%');
            }
        }
        break;
    }
    case dmError: {
        canvas.drawText(QRect(left, 0, fDrawMaxWidth - left, rowHeight), flags, fLines[0]);
        drawIcon(canvas,
                 StyledIconName(QStringLiteral("OperationError"), QStringLiteral("Delete")),
                 left,
                 rowHeight + (h - rowHeight - fButtonWidth) / 2);
        QFont small = font;
        small.setPointSizeF(font.pointSizeF() * 0.8);
        small.setUnderline(true);
        canvas.setFont(small);
        // Drawn in the link button's own rectangle, which layoutButtons placed for this view, so
        // the visible text is also the clickable area.
        canvas.drawText(aErrorButton->geometry(), flags, fLines[1]);
        break;
    }
    }
    canvas.end();
    update();
}

void TProgressItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // No text is composed here, so uncovering the bar costs one copy of the image.
    painter.drawImage(0, 0, fDoubleBuffer);
}

void TProgressItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Moves the buttons to the new right edge and repaints the image in the new size.
    layoutButtons();
}

// ---- TProgressItems

TProgressItems::TProgressItems(QObject *parent)
    : QObject(parent)
    , fTimer(new QTimer(this))
    , fClock(&steadyNow)
{
    // Not started here: Add starts the timer and UpdateItems stops it once the list is empty, so
    // nothing is polled without bars.
    fTimer->setInterval(kCollectionInterval);
    connect(fTimer, &QTimer::timeout, this, [this] { UpdateItems(); });
}

TProgressItems::~TProgressItems()
{
    fTimer->stop();
    // Each bar's destructor calls Remove on the list, which would change the vector during the
    // loop; the loop therefore runs over a vector taken out of it.
    const std::vector<TProgressItem *> bars = std::move(ProgressList);
    ProgressList.clear();
    for (TProgressItem *bar : bars)
        delete bar;
    for (const QPointer<QWidget> &parent : fParents) {
        // Parents that still exist get back the bottom margin they had before their first bar; the
        // others have cleared their pointer by themselves.
        if (!parent)
            continue;
        parent->removeEventFilter(this);
        QMargins margins = parent->contentsMargins();
        margins.setBottom(fBaseMargins.value(parent.data(), margins.bottom()));
        parent->setContentsMargins(margins);
    }
}

TProgressItem *TProgressItems::Add(QWidget *parent)
{
    auto *bar = new TProgressItem(this);
    ProgressList.push_back(bar);
    if (parent) {
        if (!fBaseMargins.contains(parent)) {
            // Taken once, before a bar enlarges it. Read again at a second bar, a margin of 4 with
            // a bar of 20 would be remembered as 24 and never return to 4.
            fBaseMargins.insert(parent, parent->contentsMargins().bottom());
            fParents.emplace_back(parent);
            // Before the bar joins it: a splitter must not see a new pane.
            parent->installEventFilter(this);
            // The map is keyed by address, so the entry must go with the widget; a new widget at
            // the same address would otherwise inherit its margin and get no event filter.
            connect(
                parent, &QObject::destroyed, this, [this, parent] { fBaseMargins.remove(parent); });
        }
        // Giving a widget a parent hides it, hence the show below. The view is set once the parent
        // is known, so that the new height can be laid out there.
        bar->setParent(parent);
        bar->SetDetailMode(bar->DefaultDetailMode());
        bar->show();
        LayoutBars(parent);
    }
    // A bar without a parent is also listed and polled; it only takes no part in any layout.
    if (!fTimer->isActive())
        fTimer->start();
    return bar;
}

bool TProgressItems::ContaintsProgress(const QObject *parent) const
{
    // Closed bars count too until UpdateItems has taken them out.
    return std::any_of(ProgressList.begin(), ProgressList.end(), [parent](TProgressItem *bar) {
        return bar->parent() == parent;
    });
}

void TProgressItems::Remove(TProgressItem *item)
{
    // Takes the bar out without deleting it, and ignores one that is not listed. Both matter to
    // UpdateItems, whose removed bar calls this again from its destructor.
    const auto it = std::find(ProgressList.begin(), ProgressList.end(), item);
    if (it != ProgressList.end())
        ProgressList.erase(it);
}

bool TProgressItems::TimerActive() const
{
    return fTimer->isActive();
}

void TProgressItems::UpdateItems()
{
    const qint64 now = Now();
    // A copy: an update may show a dialog in which bars come and go.
    const std::vector<TProgressItem *> bars = ProgressList;
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
        TProgressItem *bar = *it;
        // A bar destroyed by an earlier step of this loop is still in the copy, so its pointer is
        // only compared, not followed, until it is found in the list.
        if (std::find(ProgressList.begin(), ProgressList.end(), bar) == ProgressList.end())
            continue;
        if (!bar->ProgressClosed()) {
            bar->UpdateProgress(now);
        } else if (!bar->Locked()) {
            // Out of the list first, so that the next poll does not find the bar again; the
            // deletion waits for the event loop because the bar may still be handling an event. A
            // closed bar that is locked stays listed and is looked at again at the next poll.
            Remove(bar);
            bar->deleteLater();
        }
    }
    if (ProgressList.empty())
        fTimer->stop();
}

void TProgressItems::LayoutBars(QWidget *parent)
{
    // Covers bars without a parent, for instance while one is being built, and widgets that hold
    // no bars of this list.
    if (!parent || !fBaseMargins.contains(parent))
        return;
    std::vector<TProgressItem *> shown;
    int total = 0;
    for (TProgressItem *bar : ProgressList) {
        if (bar->parentWidget() == parent && !bar->ProgressClosed()) {
            shown.push_back(bar);
            total += bar->height();
        }
    }
    QMargins margins = parent->contentsMargins();
    // The bars stand in the parent's enlarged bottom margin, which keeps its layout clear of them.
    // A margin of 4 and two bars of 20 make 44; in a parent 300 high the bars then start at 256
    // and 276, above the original margin.
    const int bottom = fBaseMargins.value(parent) + total;
    // Set only when it differs, as a parent's resize comes here too and needs no new margin for
    // the same bars.
    if (margins.bottom() != bottom) {
        margins.setBottom(bottom);
        parent->setContentsMargins(margins);
        if (auto *splitter = qobject_cast<QSplitter *>(parent))
            splitter->refresh();
    }
    int y = parent->height() - fBaseMargins.value(parent) - total;
    for (TProgressItem *bar : shown) {
        bar->setGeometry(0, y, parent->width(), bar->height());
        // Keeps the bar above the parent's other children.
        bar->raise();
        y += bar->height();
    }
}

bool TProgressItems::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // The parent already has its new size when this event arrives, so the bars can be placed
        // from it directly.
        if (watched->isWidgetType())
            LayoutBars(static_cast<QWidget *>(watched));
        break;
    // The cast can recognise the bar because Add builds it completely before giving it a parent;
    // during construction it would not yet be seen as a TProgressItem.
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
        // A splitter makes every new child a pane; a bar is none.
        if (qobject_cast<QSplitter *>(watched)
            && dynamic_cast<TProgressItem *>(static_cast<QChildEvent *>(event)->child())) {
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- Registration

TProgressItems *GlobalProgressItems()
{
    // The result is null without a handler, and also when the handler's items are of another
    // class, so callers must check it.
    if (!GlobalOperationHandlerAssigned())
        return nullptr;
    return dynamic_cast<TProgressItems *>(GlobalOperationHandler()->ProgressItems());
}

void RegisterProgressBars()
{
    TZelvoOperationHandler *handler = GlobalOperationHandler();
    auto items = std::make_unique<TProgressItems>();
    // The handler takes over the list below, and the factory goes on using this plain pointer; the
    // list must therefore outlive the factory.
    TProgressItems *list = items.get();
    list->OnPostButtonClick = [](TProgressItem *item, TZelvoProgressButtonType button) {
        // A bar can be clicked long after its operation, when the handler may be gone. The
        // arguments come from the bar's own state, as the process no longer exists at that point.
        if (!GlobalOperationHandlerAssigned())
            return;
        GlobalOperationHandler()->ProgressPostButtonClick(button,
                                                          item->FinishInfoFile(),
                                                          item->FinishInfoFolder(),
                                                          item->FinishInfoContainer(),
                                                          item->Log(),
                                                          item->LinkState(),
                                                          item->UndoGroupID());
    };
    handler->SetProgressItems(std::move(items));
    handler->SetProgressBarFactory(
        [list](TZelvoProcess *process, QObject *parentControl) -> IZelvoProgressBar * {
            auto *parent = qobject_cast<QWidget *>(parentControl);
            // A parent that is not a widget cannot hold a bar, so the operation gets none.
            if (!parent)
                return nullptr;
            TProgressItem *bar = list->Add(parent);
            bar->AttachProcess(process);
            return bar;
        });
    // A finished bar's undo button: the dialog at the bar's group.
    handler->OnUndoButtonClick = [](int undoGroupID) {
        ShowUndoDialog(umUndo, undoGroupID);
    };
    SetShowLogHook(&ShowLogDialog);
}

void UnregisterProgressBars()
{
    // Taken back before the test for the handler, because the hook is set apart from it and must
    // go even when there is no handler any more.
    SetShowLogHook({});
    if (!GlobalOperationHandlerAssigned())
        return;
    TZelvoOperationHandler *handler = GlobalOperationHandler();
    // The factory goes before the list, since it holds a plain pointer to it.
    handler->SetProgressBarFactory({});
    handler->OnUndoButtonClick = nullptr;
    handler->SetProgressItems(nullptr);
}
