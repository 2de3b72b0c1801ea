#pragma once

#include "viewers/tviewerframe.h"

#include <QByteArray>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QTimer;
class QsciScintilla;
class TTextFileReader;
class TViewerFindBox;

// The text viewer's frame: one editor control over the whole frame showing a file's text. The
// control is read-only (the viewer never saves), so a key typed into it changes nothing; keys
// stay the control's own but for Ctrl+F, which opens the find box FindDialog1 (a window of its
// own; Find Next searches on from the caret, ignoring case).
//
// A long file shows its first screen at once: the rest is read and decoded on a loading thread
// of the frame's own and appended piece by piece while the user reads. Meanwhile a search that
// reaches the loaded end waits for the pieces to come, and Ctrl+End keeps the caret on the last
// line until the end is in or another key is pressed. Main thread only.
class TSynEditFrame : public TViewerFrame
{
    Q_OBJECT

public:
    explicit TSynEditFrame(QWidget *parent = nullptr);
    ~TSynEditFrame() override;

    // Shows utf8 (UTF-8 bytes, zero bytes allowed) as the whole text, from its first line.
    void SetText(const QByteArray &utf8);
    // Appends what reader still holds, on the loading thread; the text shown so far is the
    // start of what it read. The thread starts once the frame has painted, or on the next turn
    // of the event loop when the frame is hidden.
    void LoadRest(std::unique_ptr<TTextFileReader> reader);
    // The loading thread still has a part of the file to hand over.
    bool Loading() const { return bool(fLoad); }

    // Shows the find box, raised, with the focus in its text.
    void ShowFindDialog();
    // The find box once made, else nullptr.
    TViewerFindBox *FindDialog1() const;
    // Selects the next match of text after the caret; FindDone tells whether one was found,
    // later if the search waits for the loading.
    void FindNext(const QString &text);

    bool FrameKeyDown(QKeyEvent *event) override;

    // For tests: runs on the loading thread before each piece, so a test can hold the loading.
    static std::function<void()> BeforeLoadPiece;

    QsciScintilla *SynEdit1 = nullptr;

signals:
    // The whole file is in the control.
    void Loaded();
    void FindDone(bool found);

private:
    struct TLoad;
    struct TPieceArrived;
    struct TPieceEvent;

    void pieceArrived(const std::shared_ptr<TPieceArrived> &arrived);
    void appendPiece(TPieceArrived &arrived);
    // Appends the pieces held back for the first paint.
    void appendHeldPieces();
    void appendText(const QByteArray &utf8);
    // Starts the loading thread of LoadRest, once.
    void startLoading();
    void stopLoading();
    // Looks for fFindText from fFindFrom; ends the search unless it must wait for the loading.
    void searchOn();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

    std::unique_ptr<TLoad> fLoad;
    // Pieces that came before the shown frame's first paint (its loading started while it was
    // hidden): appending them first would put off the first screen.
    std::vector<std::shared_ptr<TPieceArrived>> fHeldPieces;
    bool fPainted = false;
    // What the control will hold once the loading is done, as far as the file's size tells;
    // -1 once the room for it was made.
    qint64 fRoomWanted = -1;
    QTimer *fHoldLimit = nullptr;
    // Tells a piece of an abandoned loading, still queued, from the current one's.
    quint64 fLoadGeneration = 0;
    // Ctrl+End was pressed while loading: every piece moves the caret to the end.
    bool fFollowEnd = false;
    // A search waiting for more text; fFindFrom is where it goes on.
    QByteArray fFindText;
    qint64 fFindFrom = -1;
    QPointer<TViewerFindBox> fFindDialog1;
    // The document the control came with, put back before it goes.
    void *fControlDocument = nullptr;
};
