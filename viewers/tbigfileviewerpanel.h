#pragma once

#include "viewers/tbigfileviewercore.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QFont>
#include <QPointer>

#include <memory>

class QProgressBar;
class QTimer;
class QScrollBar;
struct TBigFileFindJob;

// A painted view of a file of any size: the file stays open, the top of the screen is a byte
// offset, and a paint reads only the bytes of the visible rows (TBigFileViewerCore). The vertical
// bar keeps kScrollRange steps whatever the size; its actions, the keys (arrows, pages,
// Ctrl+Home/End) and the wheel (a page per 120 units of angle) scroll by the core's rules.
//
// A search runs on a worker over a descriptor of its own; after half a second a box shows its
// progress with Cancel, which ends it at once. Main thread only.
class TBigFileViewerPanel : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // Wheel angle of one page: a notch of a mouse wheel; a touchpad sends it in small parts.
    static constexpr int kWheelPage = 120;
    // How long a search runs before its progress box shows.
    static constexpr int kFindBoxDelayMs = 500;

    explicit TBigFileViewerPanel(QWidget *owner = nullptr);
    ~TBigFileViewerPanel() override;

    bool OpenFile(const QString &fileName);
    void CloseFile();
    // The first byte shown, or -1 without a file.
    qint64 Position() const { return fCore.Position(); }

    TQuickViewMode QuickViewMode() const { return fCore.QuickViewMode(); }
    // Recomputes the grid and repaints.
    void SetQuickViewMode(TQuickViewMode mode);
    // Text, binary, hex, text again.
    void CycleQuickViewMode();

    int NumberOfColumns() const { return fCore.NumberOfColumns(); }
    int NumberOfRows() const { return fCore.NumberOfRows(); }
    int NextLineLength() const { return fCore.NextLineLength(); }
    QScrollBar *ScrollBar() const;
    // The rows the next paint draws (and sets NextLineLength).
    std::vector<TBigFileRow> VisibleRows() { return fCore.Layout(); }

    // The scroll handler of the bar, keys and wheel; thumb is the bar position of a released thumb.
    void Scroll(TBigFileScroll action, int thumb = 0);
    // A key of the bar's (arrows, pages, Home/End with or without Ctrl): scrolls and answers true.
    bool HandleKey(QKeyEvent *event);

    // Starts a search for the text's UTF-8 bytes from the top of the screen, or one byte after the
    // last match of the same text; FindDone tells the result. False when nothing was started (no
    // file, empty text, a search still running).
    bool StartFind(const QString &text);
    // The same, waiting for the result: true when found (the top moved to the match).
    bool FindText(const QString &text);
    bool FindRunning() const { return bool(fFind); }
    // Ends a running search as not found, at once.
    void CancelFind();
    // The progress box of a running search once shown, else nullptr.
    QDialog *FindProgressBox() const { return fFindBox; }

signals:
    void FindDone(bool found);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void UpdateGrid();
    void SyncScrollBar();
    void BarAction(int action);
    void ShowFindBox();
    void FindProgress(const std::shared_ptr<TBigFileFindJob> &job, qint64 reached);
    void FindFinished(const std::shared_ptr<TBigFileFindJob> &job, qint64 found);
    void EndFind(bool found);

    TBigFileViewerCore fCore;
    QFont fFont;
    int fWheelAngle = 0;
    qreal fTouchTop = 0; // the finger scroller's position that the top row stands for
    std::shared_ptr<TBigFileFindJob> fFind;
    QPointer<QDialog> fFindBox;
    QProgressBar *fFindBar = nullptr;
    QTimer *fFindBoxTimer = nullptr;
};
