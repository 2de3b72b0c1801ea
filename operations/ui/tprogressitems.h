#pragma once

#include "operations/izelvoprogressbar.h"
#include "operations/tzelvoprogressinfo.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TProgressItem;
class TProgressItems;
class TZelvoFile;

// ---- Speed and remaining time

// What a bar remembers between two of its updates to smooth its speeds.
struct TProgressSpeedState
{
    qint64 LastSizeProgress = 0;
    qint32 LastCountProgress = 0;
    double LastSizeSpeed = 0;     // bytes per second shown
    double AverageSizeSpeed = 0;  // the slow average behind the remaining time
    double LastCountSpeed = 0;    // items per second shown
    double AverageCountSpeed = 0; // the slow average behind the remaining time
    qint64 LastUpdate = 0;        // clock of the last sample (ms); 0 before the first
    qint64 TotalTime = 0;         // ms of running time with progress
};

// The figures of one update: the amounts text, the speeds (empty when none was measured), the
// remaining time (text 30119 when there is no estimate) and the filled fraction.
struct TProgressFigures
{
    QString Amounts;
    QString SizeSpeed;
    QString CountSpeed;
    QString Remaining;
    double Progress = 0;
};

// One update of the figures at now (ms of a steady clock, never 0): a pure function of the record,
// the state and the clock. Speeds smooth as 0.9 old + 0.1 sample, the averages behind the
// remaining time as 0.98 old + 0.02 sample; running time counts only while running.
TProgressFigures UpdateProgressFigures(TProgressSpeedState &state,
                                       const TZelvoProgressInfo &info,
                                       bool running,
                                       qint64 now);

// ---- One bar

// A click area of a bar: it paints nothing (the bar paints the icon under it) and reports a
// left click.
class TZelvoProgressButton : public QWidget
{
    Q_OBJECT

public:
    explicit TZelvoProgressButton(QWidget *parent);
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// One progress bar: the operation's colour filled up to the progress, one or three lines of text,
// a status and four buttons (pause/resume or show the result; details or the log; link or undo;
// abort or close). All painting goes into an off-screen picture (DoubleBuffer) that the paint
// only copies.
//
// While its process lives the bar mirrors the process's record (TZelvoProcess::ProgressInfo) on
// the collection's 250 ms timer and passes its clicks to the process; the worker only writes that
// record under its lock and never waits for the bar. When the process goes (ProcessDetached) the
// bar keeps the final record, the items to show, the view and the log, and its clicks go to the
// collection's OnPostButtonClick. A finished bar counts down "OperationPinTime" seconds on its
// own 100 ms timer and hides itself (pinned for 0, at once for a negative value, never after an
// error). Main thread only.
class TProgressItem : public QWidget, public IZelvoProgressBar
{
    Q_OBJECT

public:
    // Heights by detail mode at 96 dots per inch.
    static constexpr int SmallHeight = 19;
    static constexpr int DetailHeight = 46;
    static constexpr int ExtraHeight = 68;
    static constexpr int ErrorHeight = 40;
    // The text under the error view's first line.
    static const char *const ErrorLinkText;

    explicit TProgressItem(TProgressItems *list);
    ~TProgressItem() override;

    // --- IZelvoProgressBar ---
    void ProcessDetached(const TZelvoProgressInfo &finalState,
                         const TZelvoFile *finishInfoFile,
                         const TZelvoFile *finishInfoFolder,
                         IZelvoFileContainer *container,
                         const QStringList &log) override;
    void CloseBar() override { Close(); }

    // The process the bar mirrors (null: none, or gone). Its clicks go to it.
    void AttachProcess(TZelvoProcess *process);
    TZelvoProcess *Process() const { return fProcess; }
    // The record shown by a bar without process (a process's bar copies it on every update).
    void SetProgressRecord(const TZelvoProgressInfo &info);
    const TZelvoProgressInfo &ProgressRecord() const { return fInfo; }

    // The update of the collection's timer at now: figures, texts, picture.
    void UpdateProgress(qint64 now);
    // The 100 ms step of the closing count-down (the bar's own timer calls it).
    void CountDownTick();
    // Hides the bar (once), stopping its count-down.
    void Close();
    // The details button's hint from the number of log lines (texts 41090, 41091).
    void UpdatePostProgress();
    // Redraws the picture.
    void PaintProgress();
    // A click on one of the buttons, as the button itself gives it.
    void ButtonClick(TZelvoProgressButtonType button);

    bool Locked() const { return fLocked; }
    bool ProgressClosed() const { return fProgressClosed; }
    bool Finished() const { return fFinished; }
    bool Aborted() const { return fInfo.Aborted; }
    bool Error() const { return fInfo.Error; }
    TZelvoProgressDetailMode DetailMode() const { return fDetailMode; }
    // Sets the height too.
    void SetDetailMode(TZelvoProgressDetailMode value);
    TZelvoProgressDetailMode DefaultDetailMode() const { return fInfo.DefaultDetailMode; }
    TZelvoProgressPauseButton PauseButton() const { return fPauseButton; }
    TZelvoProgressLinkState LinkState() const { return fInfo.LinkState; }
    int OperationPinTime() const { return fInfo.OperationPinTime; }
    // ms until the bar closes; 0: no count-down; -1: at the next tick.
    int CloseCounter() const { return fCloseCounter; }
    bool CountDownRunning() const;
    double Progress() const { return fProgress; }
    QString Lines(int index) const { return fLines.at(size_t(index)); }
    QString StatusText() const { return fStatus; }
    const QStringList &Log() const { return fLog; }
    int UndoGroupID() const { return fInfo.UndoGroupID; }
    const TZelvoFile *FinishInfoFile() const { return fFinishInfoFile.get(); }
    const TZelvoFile *FinishInfoFolder() const { return fFinishInfoFolder.get(); }
    IZelvoFileContainer *FinishInfoContainer() const { return fFinishInfoContainer; }
    const QImage &DoubleBuffer() const { return fDoubleBuffer; }
    TZelvoProgressButton *Button(TZelvoProgressButtonType type) const;
    TZelvoProgressButton *ErrorButton() const { return aErrorButton; }
    // Where the text of the first line must end (the leftmost button's left edge).
    int DrawMaxWidth() const { return fDrawMaxWidth; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The end of the run: detail mode, hints, count-down (once).
    void finish();
    void layoutButtons();
    void updateHints();
    void composeTexts(const TProgressFigures &figures);
    QString firstLine(const QString &amounts, int width) const;
    void paintButtons(QPainter &canvas, int top);

    TProgressItems *fProgressList;
    TZelvoProcess *fProcess = nullptr;
    TZelvoProgressInfo fInfo;
    bool fLocked = true;
    bool fFinished = false;
    bool fProgressClosed = false;
    int fButtonWidth = 16;
    int fDrawMaxWidth = 0;
    QTimer *fTimer;
    int fCloseCounter = 0;
    double fProgress = 0;
    std::array<QString, 4> fLines;
    QString fStatus;
    QImage fDoubleBuffer;
    TZelvoProgressButton *CloseButton;
    TZelvoProgressButton *DetailButton;
    TZelvoProgressButton *aPauseButton;
    TZelvoProgressButton *aConnectButton;
    TZelvoProgressButton *aErrorButton;
    TZelvoProgressPauseButton fPauseButton = pptPauseButton;
    TZelvoProgressDetailMode fDetailMode = dmSmall;
    TProgressSpeedState fSpeed;
    QStringList fLog;
    std::unique_ptr<TZelvoFile> fFinishInfoFile;
    std::unique_ptr<TZelvoFile> fFinishInfoFolder;
    IZelvoFileContainer *fFinishInfoContainer = nullptr;
};

// ---- The collection

// Every bar of the program, in the order added. The operation handler owns the one collection
// (ProgressItems; set by RegisterProgressBars). One 250 ms timer updates and repaints the visible
// bars and drops the hidden ones whose process has gone; it runs while the list holds bars.
//
// A bar sits at the bottom of its parent without a layout: the collection widens the parent's
// bottom contents margin by the height of its visible bars (so the parent's layout, a splitter
// or a scroll area gives the rest to its other children) and places the bars in that band,
// first added on top. A splitter never takes a bar for one of its panes. Main thread only.
class TProgressItems : public QObject
{
public:
    using TPostButtonClick = std::function<void(TProgressItem *item, TZelvoProgressButtonType)>;
    using TClock = std::function<qint64()>;

    explicit TProgressItems(QObject *parent = nullptr);
    // Frees the bars still listed and gives their parents back their margins.
    ~TProgressItems() override;

    // A new bar at the bottom of parent, appended to the list; the timer starts.
    TProgressItem *Add(QWidget *parent);
    // Whether a listed bar has that parent.
    bool ContaintsProgress(const QObject *parent) const;
    int Count() const { return int(ProgressList.size()); }
    TProgressItem *GetItem(int index) const { return ProgressList.at(size_t(index)); }
    // Takes the bar off the list (its destructor does).
    void Remove(TProgressItem *item);

    // The timer's work: from the last bar to the first, updates the visible ones and drops the
    // hidden unlocked ones (freed later); stops the timer on an empty list.
    void UpdateItems();
    bool TimerActive() const;
    // The steady clock in ms (tests give their own).
    qint64 Now() const { return fClock(); }
    void SetClock(TClock clock) { fClock = std::move(clock); }

    // Places the visible bars of parent in its bottom band again.
    void LayoutBars(QWidget *parent);

    // Receives the clicks of bars without handler (their process has gone).
    TPostButtonClick OnPostButtonClick;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTimer *fTimer;
    std::vector<TProgressItem *> ProgressList;
    // The bottom margin each parent had before it got bars.
    QHash<QWidget *, int> fBaseMargins;
    std::vector<QPointer<QWidget>> fParents;
    TClock fClock;
};

// The collection the handler holds; null before RegisterProgressBars.
TProgressItems *GlobalProgressItems();

// Gives the handler its collection and bar factory, the undo button's handler (the undo dialog at
// the bar's group) and the log dialog hook (the operation dialogs module of the program calls
// it).
void RegisterProgressBars();
// Takes them back: frees the collection and its bars (module clean-up).
void UnregisterProgressBars();
