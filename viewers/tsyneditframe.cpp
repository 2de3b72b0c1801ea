#include "viewers/tsyneditframe.h"

#include "foundation/threadcheck.h"
#include "platform/rawfiles.h"
#include "viewers/ttextfilereader.h"
#include "viewers/tviewerfindbox.h"

#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A piece of 1 MiB is appended in a few milliseconds: the window stays responsive while it loads.
constexpr qint64 kPieceSize = 1 << 20;
// Pieces read ahead of the control: the loading never holds much more than the control does.
constexpr int kPiecesInFlight = 2;

const char gPieceHandOver = 0;

// A shown frame that has not painted by then (a window that is never exposed) takes its pieces
// anyway.
constexpr int kHoldLimitMs = 250;

// Courier New where the system has it; otherwise the system's fixed-width font, since a family
// fontconfig does not know falls back to a proportional one. The size is that of a font pixels
// high at 96 dots per inch, given in points: the control ignores a pixel size.
QFont viewerFont(int pixels)
{
    // Asked once: the font database's answer costs as much as a good part of the first paint.
    static const QString family = [] {
        const QString wanted = QStringLiteral("Courier New");
        return QFontDatabase::hasFamily(wanted)
                   ? wanted
                   : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    QFont font(family);
    font.setPointSizeF(pixels * 72.0 / 96.0);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QEvent::Type heldPiecesEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QEvent::Type startLoadingEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QEvent::Type pieceEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool isModifierKey(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt
           || key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

} // namespace

std::function<void()> TSynEditFrame::BeforeLoadPiece;

// Shared by the frame and its loading thread.
struct TSynEditFrame::TLoad
{
    std::mutex lock;
    std::condition_variable wake;
    int inFlight = 0;    // guarded by lock: pieces posted and not yet appended
    bool cancel = false; // guarded by lock
    std::thread thread;  // main thread only
    // Until the thread starts, which takes them over.
    std::unique_ptr<TTextFileReader> reader;
    std::function<void()> before;
};

struct TSynEditFrame::TPieceArrived
{
    TTextFileReader::TPiece piece;
    int error = 0;
    bool last = false;
    quint64 generation = 0;
};

struct TSynEditFrame::TPieceEvent : QEvent
{
    explicit TPieceEvent(std::shared_ptr<TPieceArrived> piece)
        : QEvent(pieceEvent())
        , arrived(std::move(piece))
    {}
    std::shared_ptr<TPieceArrived> arrived;
};

TSynEditFrame::TSynEditFrame(QWidget *parent)
    : TViewerFrame(parent)
{
    resize(451, 304);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SynEdit1 = new QsciScintilla(this);
    SynEdit1->setObjectName(QStringLiteral("SynEdit1"));
    layout->addWidget(SynEdit1);
    setFocusProxy(SynEdit1);

    // A document without a style byte beside each byte of text: the viewer never styles it, and
    // the room made for a long file then takes half the memory and half the time to clear.
    // The control's own document is kept alive for its destructor, and handed back in ours.
    fControlDocument
        = reinterpret_cast<void *>(SynEdit1->SendScintilla(QsciScintillaBase::SCI_GETDOCPOINTER));
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_ADDREFDOCUMENT, 0UL, fControlDocument);
    const long eolMode = SynEdit1->SendScintilla(QsciScintillaBase::SCI_GETEOLMODE);
    void *plain = reinterpret_cast<void *>(
        SynEdit1->SendScintilla(QsciScintillaBase::SCI_CREATEDOCUMENT,
                                0UL,
                                long(QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE)));
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, plain);
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, plain);
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETEOLMODE, eolMode);

    SynEdit1->setUtf8(true);
    SynEdit1->setFont(viewerFont(13));
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETFONTQUALITY,
                            QsciScintillaBase::SC_EFF_QUALITY_NON_ANTIALIASED);
    // A plain gutter as wide as the frame's design gives it, no line numbers or symbols.
    SynEdit1->setMarginsFont(viewerFont(11));
    SynEdit1->setMarginWidth(0, 0);
    SynEdit1->setMarginWidth(1, 30);
    SynEdit1->setMarginWidth(2, 0);
    SynEdit1->setWrapMode(QsciScintilla::WrapNone);
    // The horizontal bar follows the widest line shown so far rather than a fixed width: while
    // the lines fit there is none, and a first screen does not wait for it to be drawn.
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1L);
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1L);
    // The undo history of a loaded file would hold a second copy of it.
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
    // Only the loading inserts text, and the control's notice of an insertion counts the
    // characters from the start of the text up to it: each piece would cost as much as
    // everything before it, a growing freeze as a long file comes in. Deletions are still told.
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK,
                            long(QsciScintillaBase::SC_MOD_DELETETEXT));
    SynEdit1->setReadOnly(true);
    SynEdit1->viewport()->installEventFilter(this);
    fHoldLimit = new QTimer(this);
    fHoldLimit->setSingleShot(true);
    fHoldLimit->setInterval(kHoldLimitMs);
    connect(fHoldLimit, &QTimer::timeout, this, &TSynEditFrame::appendHeldPieces);
}

TSynEditFrame::~TSynEditFrame()
{
    stopLoading();
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, fControlDocument);
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, fControlDocument);
}

void TSynEditFrame::SetText(const QByteArray &utf8)
{
    stopLoading();
    SynEdit1->setReadOnly(false);
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    // One allocation for the whole text instead of the buffer's doubling steps.
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, long(utf8.size() + 1));
    SynEdit1->setReadOnly(true);
    appendText(utf8);
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
}

void TSynEditFrame::appendText(const QByteArray &utf8)
{
    SynEdit1->setReadOnly(false);
    // Appended with its length: SCI_SETTEXT would stop at the first zero byte.
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                            static_cast<unsigned long>(utf8.size()),
                            utf8.constData());
    SynEdit1->setReadOnly(true);
}

void TSynEditFrame::LoadRest(std::unique_ptr<TTextFileReader> reader)
{
    stopLoading();
    fRoomWanted = SynEdit1->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) + reader->Left();
    fLoad = std::make_unique<TLoad>();
    fLoad->reader = std::move(reader);
    fLoad->before = BeforeLoadPiece;
    // The thread and its reading would compete with the first paint: it starts after it.
    QCoreApplication::postEvent(this, new QEvent(startLoadingEvent()), Qt::LowEventPriority);
}

void TSynEditFrame::startLoading()
{
    if (!fLoad || !fLoad->reader)
        return;
    TLoad *state = fLoad.get();
    const quint64 generation = fLoadGeneration;
    // The thread ends before the frame does: the destructor cancels and joins it, and a piece
    // posted before that is dropped with the frame's events.
    state->thread = std::thread([this,
                                 state,
                                 generation,
                                 reader = std::move(state->reader),
                                 before = std::move(state->before)] {
        for (;;) {
            {
                std::unique_lock lock(state->lock);
                state->wake.wait(
                    lock, [state] { return state->cancel || state->inFlight < kPiecesInFlight; });
                if (state->cancel)
                    return;
            }
            if (before)
                before();
            auto arrived = std::make_shared<TPieceArrived>();
            arrived->generation = generation;
            arrived->error = reader->Next(kPieceSize, arrived->piece);
            arrived->last = arrived->error != 0 || reader->AtEnd();
            {
                std::lock_guard lock(state->lock);
                if (state->cancel)
                    return;
                ++state->inFlight;
            }
            threadcheck::HappensBefore(&gPieceHandOver);
            // Behind input and paints: the window stays the user's while it loads.
            QCoreApplication::postEvent(this, new TPieceEvent(arrived), Qt::LowEventPriority);
            if (arrived->last)
                return;
        }
    });
}

void TSynEditFrame::stopLoading()
{
    fHeldPieces.clear();
    fHoldLimit->stop();
    if (!fLoad)
        return;
    {
        std::lock_guard lock(fLoad->lock);
        fLoad->cancel = true;
    }
    fLoad->wake.notify_all();
    if (fLoad->thread.joinable())
        fLoad->thread.join();
    fLoad.reset();
    // Pieces of this loading still queued are dropped when they arrive.
    ++fLoadGeneration;
}

bool TSynEditFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched == SynEdit1->viewport() && !fPainted) {
        fPainted = true;
        // Once this paint is done, and after what was waiting for it.
        QCoreApplication::postEvent(this, new QEvent(heldPiecesEvent()), Qt::LowEventPriority);
    }
    return TViewerFrame::eventFilter(watched, event);
}

void TSynEditFrame::customEvent(QEvent *event)
{
    if (event->type() == heldPiecesEvent()) {
        appendHeldPieces();
    } else if (event->type() == startLoadingEvent()) {
        // A shown frame waits for its first paint, or for the hold limit if it never comes.
        if (!fPainted && isVisible())
            fHoldLimit->start();
        else
            startLoading();
    } else if (event->type() == pieceEvent()) {
        threadcheck::HappensAfter(&gPieceHandOver);
        pieceArrived(static_cast<TPieceEvent *>(event)->arrived);
    }
    TViewerFrame::customEvent(event);
}

void TSynEditFrame::pieceArrived(const std::shared_ptr<TPieceArrived> &arrived)
{
    if (!fLoad || arrived->generation != fLoadGeneration)
        return;
    if (!fPainted && isVisible()) {
        fHeldPieces.push_back(arrived);
        if (!fHoldLimit->isActive())
            fHoldLimit->start();
        return;
    }
    appendHeldPieces();
    appendPiece(*arrived);
}

void TSynEditFrame::appendHeldPieces()
{
    fHoldLimit->stop();
    fPainted = true;
    startLoading();
    const std::vector<std::shared_ptr<TPieceArrived>> held = std::move(fHeldPieces);
    fHeldPieces.clear();
    for (const std::shared_ptr<TPieceArrived> &arrived : held) {
        if (!fLoad || arrived->generation != fLoadGeneration)
            return;
        appendPiece(*arrived);
    }
}

void TSynEditFrame::appendPiece(TPieceArrived &arrived)
{
    {
        std::lock_guard lock(fLoad->lock);
        --fLoad->inFlight;
    }
    fLoad->wake.notify_all();
    if (arrived.error != 0) {
        qWarning("The text viewer cannot read the rest of the file: %s",
                 qPrintable(Platform::ErrorText(arrived.error)));
    }
    if (fRoomWanted >= 0) {
        // One allocation for the whole text instead of the buffer's growing steps, made after
        // the first screen was painted.
        SynEdit1->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, long(fRoomWanted + 1));
        fRoomWanted = -1;
    }
    if (arrived.piece.Restart) {
        // The file turned out not to be UTF-8: its text so far is replaced, the view kept.
        const int top = SynEdit1->firstVisibleLine();
        SynEdit1->setReadOnly(false);
        SynEdit1->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
        SynEdit1->setReadOnly(true);
        appendText(arrived.piece.Utf8);
        SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, long(top));
        if (fFindFrom >= 0)
            fFindFrom = 0;
    } else {
        appendText(arrived.piece.Utf8);
    }
    if (fFollowEnd)
        SynEdit1->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    if (arrived.last) {
        stopLoading();
        fFollowEnd = false;
    }
    if (fFindFrom >= 0)
        searchOn();
    if (arrived.last)
        emit Loaded();
}

TViewerFindBox *TSynEditFrame::FindDialog1() const
{
    return fFindDialog1;
}

void TSynEditFrame::ShowFindDialog()
{
    if (!fFindDialog1) {
        auto *box = new TViewerFindBox(this);
        connect(box, &TViewerFindBox::FindNext, this, &TSynEditFrame::FindNext);
        // A search still waiting for the loading ends with its box.
        connect(box, &QDialog::finished, this, [this] {
            fFindText.clear();
            fFindFrom = -1;
            fFindDialog1->SetSearching(false);
        });
        fFindDialog1 = box;
    }
    fFindDialog1->Open();
}

void TSynEditFrame::FindNext(const QString &text)
{
    fFindText = text.toUtf8();
    if (fFindText.isEmpty())
        return;
    fFindFrom = SynEdit1->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    if (fFindDialog1) {
        fFindDialog1->SetMessage(QString());
        fFindDialog1->SetSearching(true);
    }
    searchOn();
}

void TSynEditFrame::searchOn()
{
    const long end = SynEdit1->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, long(fFindFrom));
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, end);
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, 0L);
    const long found = SynEdit1->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
                                               static_cast<unsigned long>(fFindText.size()),
                                               fFindText.constData());
    if (found < 0 && Loading()) {
        // A match may begin in the last bytes searched and end in a piece still to come; a
        // case-folded match may be longer than the text typed.
        const long from = qMax(long(fFindFrom), end - 2 * long(fFindText.size()));
        fFindFrom = from >= end
                        ? end
                        : SynEdit1->SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE, from + 1);
        return;
    }
    const QString text = QString::fromUtf8(fFindText);
    fFindText.clear();
    fFindFrom = -1;
    if (found >= 0) {
        const long matchEnd = SynEdit1->SendScintilla(QsciScintillaBase::SCI_GETTARGETEND);
        SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETSEL, found, matchEnd);
    }
    if (fFindDialog1) {
        fFindDialog1->SetSearching(false);
        fFindDialog1->SetMessage(found >= 0 ? QString()
                                            : QStringLiteral("Cannot find \"%1\".").arg(text));
    }
    emit FindDone(found >= 0);
}

bool TSynEditFrame::FrameKeyDown(QKeyEvent *event)
{
    const Qt::KeyboardModifiers held
        = event->modifiers()
          & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_F && held == Qt::ControlModifier) {
        ShowFindDialog();
        return true;
    }
    if (!isModifierKey(event->key())) {
        // The control goes to the end loaded so far; the pieces still to come move it on.
        fFollowEnd = Loading() && event->key() == Qt::Key_End && held == Qt::ControlModifier;
    }
    return false;
}
