/*
 * Turns typing in a search edit into a ranked folder list and opens the chosen folder in the
 * panel. A text change runs Locate, which queries the global index and hands the result to a
 * drop-down frame, opening it first when it is not shown. Keys in the edit and choices in the list
 * meet in OnDropDownAction, and a final choice closes the drop-down before the tool. The tool
 * watches its frame through a QPointer, while the frame holds a plain pointer back that the tool
 * clears when it is destroyed.
 */
#include "panel/tzelvofavlocate.h"

#include "controls/aeropaint.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/tdropdownframe.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "panel/tfavlocatedropdownframe.h"
#include "panel/tzelvopanel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Text 40487: the folder cannot be opened (followed by the path).
constexpr int kCannotOpenTextId = 40487;

// Sets both roles because a plain widget fills itself with Window and a line edit with Base; one
// helper then serves both.
void setBackground(QWidget *widget, TColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ColorToRGB(color));
    palette.setColor(QPalette::Base, ColorToRGB(color));
    widget->setPalette(palette);
}

} // namespace

// ---- TZelvoFavLocateFrame

TZelvoFavLocateFrame::TZelvoFavLocateFrame(QWidget *owner)
    : QWidget(owner)
{
    setObjectName(QStringLiteral("ZelvoFavLocateFrame"));
    resize(ScaleForDpi(FrameWidth), ScaleForDpi(FrameHeight));
    // Only the width is left to the surrounding layout; resizeEvent spreads the children over it.
    setFixedHeight(ScaleForDpi(FrameHeight));
    TZelvoIconLibrary *icons = GlobalIconLibrary();

    fAeroPanel2 = new TAeroPanel(this);
    fAeroPanel2->setObjectName(QStringLiteral("AeroPanel2"));
    fAeroPanel2->SetAeroStyle(asGlass);
    fAeroPanel2->SetAeroDirection(adTopBottom);
    fAeroPanel2->SetDrawEdges({deLeft, deTop, deRight, deBottom});
    fAeroPanel2->SetImages(icons->SmallImageList());
    fAeroPanel2->SetImageIndex(icons->GetImageListIndex(QStringLiteral("QuickAccess")));
    fAeroPanel2->SetImageLeft(4);
    fAeroPanel2->SetAlignment(taLeftJustify);

    fCloseButton = new TAeroButton(fAeroPanel2);
    fCloseButton->setObjectName(QStringLiteral("CloseButton"));
    fCloseButton->SetUseParent(true);
    fCloseButton->SetImages(icons->SmallImageList());
    fCloseButton->SetImageIndex(icons->CloseWindowImageIndex());
    connect(fCloseButton, &TAeroButton::OnClick, this, [this] { closeTool(); });

    // The tags button has no action yet.
    fBtnTags = new TAeroButton(fAeroPanel2);
    fBtnTags->setObjectName(QStringLiteral("btnTags"));
    fBtnTags->SetUseParent(true);
    fBtnTags->SetImages(icons->SmallImageList());
    fBtnTags->SetImageIndex(icons->GetImageListIndex(QStringLiteral("QuickAccessFull")));

    fPnSearch = new QWidget(fAeroPanel2);
    fPnSearch->setObjectName(QStringLiteral("pnSearch"));
    // A plain child widget does not paint its own Window colour unless this is set, so the colours
    // given to pnSearch would not show.
    fPnSearch->setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(fPnSearch);
    layout->setContentsMargins(2, 2, 2, 2);
    fEdSearch = new QLineEdit(fPnSearch);
    fEdSearch->setObjectName(QStringLiteral("edSearch"));
    fEdSearch->setFrame(false);
    fEdSearch->setFont(QApplication::font());
    layout->addWidget(fEdSearch);
    // The filter sees the edit's key presses and focus loss before the edit does, without a
    // subclass of QLineEdit.
    fEdSearch->installEventFilter(this);
    // textChanged also comes when code changes the text, not just when the user types, so setting
    // a text from outside starts a search too.
    connect(fEdSearch, &QLineEdit::textChanged, this, [this] { Locate(); });
    // These colours stand until the tool's SetColor replaces them on both widgets.
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    for (QWidget *widget : {fPnSearch, static_cast<QWidget *>(fEdSearch)}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, highlight);
        palette.setColor(QPalette::Base, highlight);
        widget->setPalette(palette);
    }
    RegisterTranslatable(this, false);
}

TZelvoFavLocateFrame::~TZelvoFavLocateFrame()
{
    UnregisterTranslatable(this);
    // Taken off before the drop-down is deleted: that can move the focus, and a FocusOut arriving
    // here would run edSearchExit on a frame that is being torn down.
    fEdSearch->removeEventFilter(this);
    // Open or not, the drop-down's frame goes now; its pop-up then closes empty with the edit.
    delete fDropDownFrame.data();
}

void TZelvoFavLocateFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int captionHeight = ScaleForDpi(CaptionHeight);
    fAeroPanel2->setGeometry(0, 0, width(), captionHeight);
    const int buttonWidth = ScaleForDpi(ButtonWidth);
    const int buttonHeight = ScaleForDpi(ButtonHeight);
    const int buttonTop = (captionHeight - buttonHeight) / 2;
    // The buttons are packed from the right edge: unscaled and 451 wide, the close button starts
    // at 429 and the tags button at 407.
    fCloseButton->setGeometry(width() - buttonWidth, buttonTop, buttonWidth, buttonHeight);
    fBtnTags->setGeometry(width() - 2 * buttonWidth, buttonTop, buttonWidth, buttonHeight);
    // The search field gets what remains between the caption text and the tags button; the widths
    // are held at 0 or above for a very narrow panel.
    const int left = fAeroPanel2->CaptionRight() + 5;
    fPnSearch->setGeometry(
        left, 2, std::max(0, fBtnTags->x() - left), std::max(0, captionHeight - 4));
}

void TZelvoFavLocateFrame::Locate()
{
    fList.clear();
    // The result of Find is not needed, since the list itself says what to show; for a single
    // space it is filled although Find returns false.
    GlobalFavs().Find(fEdSearch->text().toLower(), fList);
    // True at the first search and again whenever the frame was destroyed along with its
    // drop-down, as the QPointer is then null.
    if (!fDropDownFrame) {
        fDropDownFrame = new TFavLocateDropDownFrame(this);
        fDropDownFrame->hide();
        fDropDownFrame->SetOnAction([this](QObject *sender, TZelvoFavItem *item, int kind) {
            OnDropDownAction(sender, item, kind);
        });
    }
    // While the drop-down is open, further typing skips this block and only exchanges the items.
    if (!fDropDownFrameShown) {
        // The width is taken anew at each opening, because the edit may have been resized since.
        fDropDownFrame->resize(fEdSearch->width(), fDropDownFrame->height());
        // The closing callback may run after this frame is gone, so it holds a guarded pointer
        // instead of this.
        QPointer<TZelvoFavLocateFrame> self(this);
        TDropDownFrame::ExecuteEx(
            fEdSearch,
            [self](QWidget *, bool) {
                if (self)
                    self->fDropDownFrameShown = false;
            },
            fDropDownFrame,
            TDropDownFrameOptions(ddNoCloseOnHostFocus) | ddOpenByTyping);
        // Refused: then it is not shown.
        fDropDownFrameShown = TDropDownFrame::DropDownOf(fDropDownFrame) != nullptr;
    }
    fDropDownFrame->SetItems(fList);
    // Keeps the typing in the edit after the drop-down has opened.
    fEdSearch->setFocus();
}

bool TZelvoFavLocateFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fEdSearch) {
        // A consumed key returns true and does not reach the edit. FocusOut is only observed and
        // passes on, since the edit needs it for its own state.
        if (event->type() == QEvent::KeyPress && edSearchKeyDown(static_cast<QKeyEvent *>(event)))
            return true;
        if (event->type() == QEvent::FocusOut)
            edSearchExit();
    }
    return QWidget::eventFilter(watched, event);
}

bool TZelvoFavLocateFrame::edSearchKeyDown(QKeyEvent *event)
{
    QListWidget *rows = fDropDownFrame ? fDropDownFrame->lbItems() : nullptr;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter opens the highlighted row; with no list or no row highlighted it just closes
        // everything.
        if (fDropDownFrameShown && rows && rows->currentItem())
            OnDropDownAction(this, TFavLocateDropDownListBox::ItemOf(rows->currentItem()), 0);
        else
            Close();
        return true;
    case Qt::Key_Escape:
        Close();
        return true;
    case Qt::Key_Down:
        if (!fDropDownFrameShown || !rows)
            return false;
        // With no current row (-1) this selects row 0, and on the last row the selection stays.
        // The focus then goes to the list, a move that edSearchExit recognises and does not treat
        // as leaving.
        if (rows->currentRow() < rows->count() - 1)
            rows->setCurrentRow(rows->currentRow() + 1);
        rows->setFocus();
        return true;
    default:
        return false;
    }
}

void TZelvoFavLocateFrame::edSearchExit()
{
    // The focus moving into the result list keeps it open.
    if (fDropDownFrame && fDropDownFrame->isAncestorOf(QApplication::focusWidget()))
        return;
    CloseDropDown();
}

void TZelvoFavLocateFrame::OnDropDownAction(QObject *, TZelvoFavItem *item, int kind)
{
    switch (kind) {
    case 0: {
        if (item) {
            // The file object is owned here and is destroyed at the end of this block, so the
            // pointer given to SetFolderItem is good only until then.
            const std::unique_ptr<TZelvoFile> file(
                GlobalFolders().CreateFileFromZelvoPath(item->ZelvoPath(), nullptr, true));
            if (file && file->GetFileExists()) {
                // Counted only for a folder that exists, since uses and their date raise an
                // entry's rank in later searches.
                item->SetUsed();
                if (TZelvoPanel *panel = fTool ? fTool->Panel() : nullptr)
                    panel->SetFolderItem(file.get());
            } else {
                // A folder gone since it was recorded counts no use.
                TZelvoPanel::ShowErrorMessage(GetLangText(kCannotOpenTextId) + item->ZelvoPath());
            }
        }
        // Reached in every outcome of a choice: folder opened, folder missing, or no item at all.
        CloseDropDown();
        closeTool();
        break;
    }
    case 1:
        fEdSearch->setFocus();
        break;
    case 2:
        CloseDropDown();
        closeTool();
        break;
    default:
        break;
    }
}

void TZelvoFavLocateFrame::Close()
{
    CloseDropDown();
    closeTool();
}

void TZelvoFavLocateFrame::closeTool()
{
    // The tool pointer is null before SetTool and after the tool's destructor; closing then does
    // nothing.
    if (fTool)
        fTool->CloseFrame(false);
}

void TZelvoFavLocateFrame::SetFocus()
{
    setFocus();
    fEdSearch->setFocus();
}

void TZelvoFavLocateFrame::StartUpdate()
{
    if (fDropDownFrame)
        TDropDownFrame::StartUpdate(fDropDownFrame);
}

void TZelvoFavLocateFrame::StopUpdate()
{
    if (fDropDownFrame)
        TDropDownFrame::StopUpdate(fDropDownFrame);
}

void TZelvoFavLocateFrame::CloseDropDown()
{
    if (fDropDownFrameShown && fDropDownFrame)
        TDropDownFrame::CloseFrame(fDropDownFrame);
    // Cleared even when the frame has already vanished, so the next Locate opens a new drop-down
    // instead of believing one is showing.
    fDropDownFrameShown = false;
}

// ---- TZelvoFavLocate

TZelvoFavLocate::TZelvoFavLocate(TZelvoToolHost *host)
    : TZelvoTool(host)
{
    auto *frame = new TZelvoFavLocateFrame;
    // Gives the frame its way back to the tool, which it needs to close the tool and to reach the
    // panel.
    frame->SetTool(this);
    frame->edSearch()->clear();
    frame->AeroPanel2()->SetCaption(QStringLiteral("Quick access"));
    fFrame = frame;
    SetFrame(frame);
}

TZelvoFavLocate::~TZelvoFavLocate()
{
    // A frame that outlives the tool must not keep a pointer to it; a frame already destroyed has
    // turned the QPointer null.
    if (fFrame)
        fFrame->SetTool(nullptr);
}

TZelvoToolOptions TZelvoFavLocate::GetZelvoToolOptions()
{
    // Adds to the base options rather than replacing them.
    TZelvoToolOptions options = TZelvoTool::GetZelvoToolOptions();
    options.include(wtoFocusToolOnActivate);
    return options;
}

void TZelvoFavLocate::SetColor(TColor value)
{
    TZelvoTool::SetColor(value);
    if (!fFrame)
        return;
    fFrame->AeroPanel2()->SetColor(value);
    // The search field is set off from the caption bar by a lighter shade of the same colour.
    const TColor lighter = AdjustLightness(value, 10);
    setBackground(fFrame->pnSearch(), lighter);
    setBackground(fFrame->edSearch(), lighter);
}

bool TZelvoFavLocate::WriteToFiler(TTreeFilerNode &)
{
    // There is nothing to store, and true reports that as success; the node is left untouched, as
    // it is in ReadFromFiler.
    return true;
}

bool TZelvoFavLocate::ReadFromFiler(TTreeFilerNode &)
{
    return true;
}

bool TZelvoFavLocate::OpenFrame()
{
    TZelvoTool::OpenFrame();
    return true;
}

TToolFramePlacement TZelvoFavLocate::GetPlacement() const
{
    return tfpTop;
}

void TZelvoFavLocate::Initialize()
{
    if (!fFrame)
        return;
    QLineEdit *edit = fFrame->edSearch();
    edit->setFocus();
    edit->deselect();
    edit->setCursorPosition(0);
}

void RegisterFavLocateTool()
{
    RegisterToolClass(ZelvoToolClass<TZelvoFavLocate>());
}

void UnregisterFavLocateTool()
{
    UnregisterToolClass(ZelvoToolClass<TZelvoFavLocate>());
}
