#pragma once

#include "viewers/editor/teditorform.h"
#include "viewers/editor/teditorhighlighter.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QTimer;
class QsciScintilla;
class TAeroButton;
class TAeroPanel;
class TZelvoFile;
struct TChangeRec;

// The text compare window: two files side by side, aligned line by line over the line difference
// engine, added, modified and deleted lines coloured, with an overview strip of the differences.
// Either side can be edited (the comparison follows the pause after the last keystroke), blocks
// of lines copied or deleted across, and each side saved back in the encoding, mark and line
// break it was read with; a side that is not on the disk is saved to its local copy and put back.
//
// Every pane line carries a code: the kind in bits 28 to 31 (0 same, 1 added, 2 modified,
// 3 deleted) and the line's 1-based number in its side's file in bits 0 to 27 (0: a placeholder
// that only keeps the panes aligned, or a line the user typed). The codes travel with their
// lines as lines come and go.
//
// Files are read, decoded and compared on a worker while the window's events go on; past half a
// second a box shows the progress with Cancel. The panes are then filled and marked in pieces,
// the window's events handled between them. A file larger than LineCompareLimit, or one that
// holds a NUL byte in its first block (binary), is not shown: the pair is compared byte by byte
// and the window says where they first differ. Closing the window frees what it read.
//
// The window is parentless and deletes itself when closed. Main thread only; the workers run over
// copies of what they need.
class TTextDiffForm : public QWidget
{
    Q_OBJECT

public:
    enum TLineKind : quint32 { lkSame = 0, lkAdded = 1, lkModified = 2, lkDeleted = 3 };
    static constexpr quint32 LineCode(quint32 kind, quint32 number)
    {
        return (kind << 28) | (number & 0x0FFFFFFF);
    }
    static constexpr quint32 CodeKind(quint32 code) { return code >> 28; }
    static constexpr quint32 CodeNumber(quint32 code) { return code & 0x0FFFFFFF; }

    // The panes' lines after a comparison of left and right by changes (the engine's list): a
    // side's text (UTF-8, lines joined by LF) only where it needs placeholders, since a side
    // without any is in its pane already, and the codes of both sides' lines.
    struct TPaneFill
    {
        QByteArray Text[2];
        std::vector<quint32> Codes[2];
        bool Placeholders[2] = {false, false};
        int ChangeCount = 0;
    };
    static TPaneFill BuildPaneFill(const QStringList &left,
                                   const QStringList &right,
                                   const std::vector<TChangeRec> &changes);

    // placeOver: the window the new one is placed against when it shows (the main window).
    explicit TTextDiffForm(QWidget *placeOver = nullptr);
    ~TTextDiffForm() override;

    // Beyond this size (bytes) a side is compared byte by byte: a line comparison of larger files
    // is more than anyone reads, their text would take several times their size in memory, and
    // the panes' own buffers (grown on the main thread) would hold the window up noticeably.
    static constexpr qint64 LineCompareLimit = qint64(16) << 20;

    // Loads side 1 (left) or 2 (right) from item; an empty title becomes the local path. False
    // when the file cannot be read or its reading was cancelled: the side is then left out of the
    // comparison.
    bool DoOpenFile(int side, const TZelvoFile *item, const QString &title = {});
    // Compares the two sides and rebuilds both panes. False (panes unchanged) when a side is
    // missing, the comparison was cancelled or the files are beyond the engine's limit.
    bool Compare1Click();
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool value);
    // Asks about unsaved sides (0 both, 1 the left, 2 the right); false: the user cancelled.
    bool CheckSave(int which);
    // Saves a side; false when writing or putting the copy back failed (the side stays modified).
    bool SaveSide(int side);
    // Whether the side holds edits not yet saved.
    bool IsModified(int side) const;

    QsciScintilla *Pane(int side) const { return side == 1 ? SynEdit1 : SynEdit2; }
    quint32 LineCodeOf(int side, int line) const;
    // The side's text as it would be saved (placeholders dropped), one entry per line.
    QStringList PaneLines(int side) const;
    const QStringList &SideLines(int side) const { return fSideLines[side == 1 ? 0 : 1]; }
    const TZelvoFile *SideItem(int side) const { return fSideItems[side == 1 ? 0 : 1].get(); }
    const QImage &OverviewBitmap() const { return fOverviewBitmap; }
    QString StatusText(int panel) const;
    // What a byte comparison found ("The files differ at offset N." and why they were compared
    // so); empty after a line comparison.
    QString MessageText() const;
    int EditTicks() const { return fEditTicks; }

    // The timer's step, also driven by tests.
    void UpdateSynEdit();
    void btnMoveBlockLeftClick(TAeroButton *sender);
    void btnNextDiffClick();
    void btnPrevDiffClick();

    // Runs on every worker (reading, comparing) before its work starts (tests hold it there).
    static void SetWorkerHook(std::function<void()> hook);
    // Comparisons whose worker still runs (cancelled ones among them).
    static int PendingComparisons();
    // The open compare windows, oldest first.
    static QList<TTextDiffForm *> Forms();
    // Asks every open window about its unsaved sides and closes it; false when one was cancelled
    // (that window and the later ones stay open).
    static bool CloseAllForms();

    QsciScintilla *SynEdit1 = nullptr;
    QsciScintilla *SynEdit2 = nullptr;
    TAeroPanel *pnlCaptionLeft = nullptr;
    TAeroPanel *pnlCaptionRight = nullptr;
    TAeroButton *btnSaveLeft = nullptr;
    TAeroButton *btnSaveRight = nullptr;
    TAeroPanel *AeroPanel1 = nullptr;
    TAeroButton *btnMoveBlockLeft = nullptr;
    TAeroButton *btnMoveBlockRight = nullptr;
    TAeroButton *btnDelete = nullptr;
    TAeroButton *btnPrevDiff = nullptr;
    TAeroButton *btnNextDiff = nullptr;
    QWidget *pnlMain = nullptr;
    QWidget *pnlDisplay = nullptr;
    QWidget *PaintBox1 = nullptr;
    QWidget *PaintBox2 = nullptr;
    QWidget *Statusbar1 = nullptr;
    TAeroPanel *AeroPanel2 = nullptr;
    TAeroButton *AeroButton1 = nullptr;
    TAeroButton *btnClose = nullptr;
    QTimer *Timer1 = nullptr;

signals:
    // A comparison has filled both panes.
    void Compared();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // How a side takes part: its lines, or only its bytes.
    enum class TContent { Lines, Binary, TooLarge };
    struct TSide
    {
        TEditorTextFormat Format;
        bool FinalBreak = true;
        QString LocalPath;
        TContent Content = TContent::Lines;
    };
    struct TWorkState;
    struct TFillJob;

    bool runWorker(const std::shared_ptr<TWorkState> &state, const QString &label);
    bool compareBytes();
    // Whether the panes show the sides' lines (not a pair compared byte by byte).
    bool linesShown() const;
    void setPaneBytes(int side, const QByteArray &utf8);

    void createControls();
    QsciScintilla *createPane(bool left);
    void SynEditChange(int side);
    void CompareLines(int side);
    // Compare1Click; fromPanes: the sides' lines are built anew from the panes, on the worker.
    bool compareLines(bool fromPanes);
    void rebuildSideLines(int side);
    bool fillNext(const std::vector<std::shared_ptr<TFillJob>> &jobs, TWorkState &state);
    void abortFill(const std::vector<std::shared_ptr<TFillJob>> &jobs);
    void beginFill(int side);
    void endFill(int side);
    void setCodes(int side, std::vector<quint32> codes);
    void setLineKind(int side, int line, quint32 kind);
    void
    paneModified(int side, int position, int type, const char *text, int length, int linesAdded);
    void drawOverview();
    void PaintBox1Paint(QPainter &canvas);
    void PaintBox2Paint(QPainter &canvas);
    void syncFrom(int side);
    void trimLeftLine();
    void moveCaretToLine(int line);
    void updateCaption(int side, bool modified);
    void chordCommand(QsciScintilla *pane, int key);
    void applyHighlighter(const QString &path);
    void updateButtons();
    void placeMiddleButtons();

    std::unique_ptr<TZelvoFile> fSideItems[2];
    QStringList fSideLines[2];
    TSide fSides[2];
    std::vector<quint32> fCodes[2];
    QObject *fHighlighterOwner = nullptr;
    THighlighterList fHighlighters;
    QImage fOverviewBitmap;
    QWidget *fPlaceOver = nullptr;
    QLabel *fStatusPanels[4] = {};
    QLabel *fMessage = nullptr;
    // Cancels the work the window waits for (main thread only; empty when none runs).
    std::function<void()> fCancelWork;
    bool fReadOnly = false;
    bool fModified[2] = {false, false};
    bool fPlaced = false;
    int CompareLock = 0;
    int fEditTicks = 0;
    int fEditedSide = 1;
    bool fFilling = false;  // the panes are being filled: no edit handling
    int fEventMask[2] = {}; // the panes' notices, off while they are filled
    bool fSyncing = false;  // one pane follows the other
    bool fTrimming = false; // trailing blanks of the left pane's line are being removed
    int fTrimLine = -1;     // the left pane's line edited since the caret came to it
    bool fComparing = false;
    bool fByteCompared = false; // the last comparison was byte by byte: no lines shown
    bool fChordPending = false;
    int fLastFocused = 0; // the pane that had the focus last (0: none yet)
};
