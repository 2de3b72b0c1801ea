/*
 * Counts the size, files and subfolders of folders in the background and shows the running totals
 * in a strip, used both in the viewer window and as a panel tool. Each count has its own iterator,
 * which reports back through callbacks; the frame acts on a report only if it comes from the
 * iterator it currently holds. Starting a new count or destroying the frame aborts the old one
 * first. The tool restarts the count when it is opened or the folder changes, taking the selection
 * or else the listed files.
 */
#include "viewers/tfolderviewer.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "filesystem/tfoldersizeiterator.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/sizetexts.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanels.h"
#include "viewers/tzelvoviewers.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QScopeGuard>

#include <utility>

// ---- TFolderViewer

TFolderViewer::TFolderViewer(TZelvoFolder *folder, TZelvoFile *item)
    : TZelvoViewer(folder, item, NeedsDownload())
{}

TZelvoViewerCapabilities TFolderViewer::CanView(const TZelvoFile *item,
                                                TZelvoViewerCapabilities filter)
{
    // The strip is a read-only view, so requests for a graphic, a thumbnail or an editor are
    // turned down.
    if (!item || filter.Contains(vcGraphic) || filter.Contains(vcThumb)
        || filter.Contains(vcEditFrame) || filter.Contains(vcEditForm))
        return {};
    // The entry leading to the parent folder is refused, though it may count as a folder.
    if (!item->IsFolder() || item->IsUpFolder())
        return {};
    return {vcFrame};
}

QWidget *TFolderViewer::CreateViewFrame(QWidget *owner)
{
    auto *frame = new TFolderViewerFrame(owner);
    // Starts the count at once; the frame is returned while the totals are still coming in.
    frame->OpenFolder(Item());
    return frame;
}

bool TFolderViewer::GetCommand(int, QWidget *, QString &, int &, std::function<void()> &)
{
    return false;
}

// ---- TFolderViewerFrame

namespace {

QString countText(qint64 value)
{
    return QLocale().toString(value);
}

QString totalsText(const QString &size, qint64 files, qint64 folders)
{
    return FormatLangText(GetLangText(40549), {size, countText(files), countText(folders)});
}

QString unifiedPath(const TZelvoFile *item)
{
    // A count may have no base folder, in which case the path shown is empty.
    return item ? item->ZelvoPath() : QString();
}

} // namespace

TFolderViewerFrame::TFolderViewerFrame(QWidget *parent)
    : TViewerFrame(parent)
{
    setObjectName(QStringLiteral("FolderViewerFrame"));
    // A fixed strip: the viewer window takes its size and does not remember it.
    SetAlign(alNone);
    SetTag(-1);
    resize(ScaleForDpi(kDesignWidth), ScaleForDpi(kDesignHeight));
    setFocusPolicy(Qt::StrongFocus);

    fAeroPanel1 = new TAeroPanel(this);
    fAeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
    fAeroPanel1->SetAeroStyle(asGlass);
    fAeroPanel1->SetDrawEdges(TDrawEdges::All());
    fAeroPanel1->SetCloseButton(false);
    fAeroPanel1->SetUseFlowPanel(false);

    const QFont plain = QApplication::font();
    QFont bold = plain;
    bold.setBold(true);

    fFolderName = new QLabel(fAeroPanel1);
    fFolderName->setObjectName(QStringLiteral("FolderName"));
    fFolderName->setFont(bold);
    // Plain text keeps a folder name that looks like markup from being interpreted.
    fFolderName->setTextFormat(Qt::PlainText);
    fFolderName->move(ScaleForDpi(50), ScaleForDpi(1));

    fTntLabel1 = new QLabel(fAeroPanel1);
    fTntLabel1->setObjectName(QStringLiteral("TntLabel1"));
    fTntLabel1->setFont(plain);
    fTntLabel1->setTextFormat(Qt::PlainText);
    fTntLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fTntLabel1->setGeometry(ScaleForDpi(50), ScaleForDpi(15), ScaleForDpi(464), ScaleForDpi(31));

    fTntLabel2 = new QLabel(fAeroPanel1);
    fTntLabel2->setObjectName(QStringLiteral("TntLabel2"));
    fTntLabel2->setFont(plain);
    fTntLabel2->setTextFormat(Qt::PlainText);
    QPalette blue = fTntLabel2->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    fTntLabel2->setPalette(blue);
    // Stands only until OpenFolders puts the translated text in its place.
    fTntLabel2->setText(QStringLiteral("(Calculating)"));

    fCloseButton = new TAeroButton(fAeroPanel1);
    fCloseButton->setObjectName(QStringLiteral("CloseButton"));
    fCloseButton->SetUseParent(true);
    fCloseButton->setFixedSize(ScaleForDpi(20), ScaleForDpi(20));
    // Without an icon library the button still works, just with no image.
    if (TZelvoIconLibrary *icons = GlobalIconLibrary()) {
        fCloseButton->SetImages(icons->SmallImageList());
        fCloseButton->SetImageIndex(icons->CloseWindowImageIndex());
    }
    fCloseButton->FullRefresh();
    connect(fCloseButton, &TAeroButton::OnClick, this, [this] { CloseButtonClick(); });

    placeState();
    // Called directly because Qt holds back the resize event of a hidden widget until it is shown.
    // By now the panel and button exist.
    FrameResize();
}

TFolderViewerFrame::~TFolderViewerFrame()
{
    // The iterator's callbacks hold a bare pointer to this frame, so they must be cut off before
    // it goes.
    abortCount();
}

// The pointer is cleared before Abort is called, so a report arriving during the abort already
// fails the sender check.
void TFolderViewerFrame::abortCount()
{
    // The iterator frees itself once its thread has stopped; nothing of it reaches us again.
    if (TFolderSizeIterator *running = std::exchange(fIterator, nullptr))
        running->Abort();
}

// The state label stands right behind the folder name, so this has to run after a change to either
// text.
void TFolderViewerFrame::placeState()
{
    fFolderName->adjustSize();
    fTntLabel2->adjustSize();
    fTntLabel2->move(fFolderName->x() + fFolderName->width() + ScaleForDpi(5), ScaleForDpi(1));
}

void TFolderViewerFrame::FrameResize()
{
    fAeroPanel1->setGeometry(rect());
    fCloseButton->move(width() - fCloseButton->width() - ScaleForDpi(1), ScaleForDpi(1));
}

void TFolderViewerFrame::resizeEvent(QResizeEvent *event)
{
    TViewerFrame::resizeEvent(event);
    FrameResize();
}

void TFolderViewerFrame::OpenFolder(TZelvoFile *folder)
{
    TZelvoFileCollection folders;
    folders.AddFile(folder);
    // Declared after the collection, so it empties it before the collection's destructor runs,
    // also when OpenFolders throws.
    const auto release = qScopeGuard([&folders] { folders.Clear(false); });
    OpenFolders(folders, folder);
}

void TFolderViewerFrame::OpenFolders(const TZelvoFileCollection &folders,
                                     const TZelvoFile *baseFolder)
{
    // Otherwise the pointer to a running iterator would be overwritten, and that count could no
    // longer be aborted.
    abortCount();
    // A copy is kept because IteratorFinished needs the folder's path long after this call has
    // returned.
    fBaseFolder = baseFolder ? baseFolder->Clone() : nullptr;
    fDots.clear();

    if (TZelvoIconLibrary *icons = GlobalIconLibrary()) {
        fAeroPanel1->SetImages(icons->LargeImageList());
        fAeroPanel1->SetImageIndex(icons->GetImageListIndex(QStringLiteral("Stats")));
    }
    fAeroPanel1->SetImageLeft(ScaleForDpi(5));
    fAeroPanel1->update();

    fTntLabel2->setText(GetLangText(40937));
    // The dash marks a size not yet known, until the first total arrives.
    fTntLabel1->setText(totalsText(QStringLiteral("-"), 0, 0));
    placeState();

    auto *iterator = new TFolderSizeIterator;
    // True only for a frame docked by the tool, so SetTool has to come before the first count.
    iterator->SetCountBase(fTool != nullptr);
    iterator->OnFolderStart = [this](TFolderSizeIterator *sender, TZelvoFile *folder) {
        IteratorFolderStart(sender, folder);
    };
    iterator->OnTotalSize
        = [this](TFolderSizeIterator *sender, qint64 size, qint32 files, qint32 subfolders) {
              IteratorTotalSize(sender, size, files, subfolders);
          };
    iterator->OnFolderSize = [this](TFolderSizeIterator *sender,
                                    TZelvoFile *folder,
                                    qint64 size,
                                    qint32 files,
                                    qint32 subfolders) {
        IteratorFolderSize(sender, folder, size, files, subfolders);
    };
    iterator->OnFinished = [this](TFolderSizeIterator *sender) {
        IteratorFinished(sender);
    };
    // Set before Iterate, so reports sent while it is still starting pass the sender check.
    fIterator = iterator;
    try {
        iterator->Iterate(folders);
    } catch (...) {
        // Leaves the frame without a count before the error goes on to the caller.
        abortCount();
        throw;
    }
}

void TFolderViewerFrame::IteratorFolderStart(TFolderSizeIterator *sender, TZelvoFile *folder)
{
    // A report from an iterator already replaced or aborted must not overwrite the texts of the
    // present count.
    if (!sender || sender != fIterator)
        return;
    fFolderName->setText(FormatLangArg(GetLangText(40547), unifiedPath(folder)));
    placeState();
}

void TFolderViewerFrame::IteratorTotalSize(TFolderSizeIterator *sender,
                                           qint64 size,
                                           qint32 fileCount,
                                           qint32 folderCount)
{
    if (!sender || sender != fIterator)
        return;
    fTntLabel1->setText(totalsText(FormatSizeWithBytes(size), fileCount, folderCount));
    // One dot more with each total, to show that the count is alive. With a limit of 3 the dots
    // would go 1, 2, 3, none, and start over.
    fDots += u'.';
    if (fDots.size() > kMaxDots)
        fDots.clear();
    fTntLabel2->setText(QStringLiteral("(") + GetLangText(40550) + fDots + QStringLiteral(")"));
    placeState();
}

void TFolderViewerFrame::IteratorFolderSize(
    TFolderSizeIterator *sender, TZelvoFile *folder, qint64 size, qint32, qint32)
{
    if (!sender || sender != fIterator || !folder)
        return;
    // Must come before the update, which passes this same object on with its size.
    folder->SetFolderSize(size);
    // The hub keeps a clone; the lists showing the folder take its size from it.
    GlobalContainers()->Update(folder, utFolderSize, hlNone, -1, false, 0);
}

void TFolderViewerFrame::IteratorFinished(TFolderSizeIterator *sender)
{
    // For the current count the pointer is then dropped without Abort; keeping it would let a
    // later abortCount touch a freed iterator.
    if (!sender || sender != fIterator)
        return;
    // It frees itself after this event.
    fIterator = nullptr;
    // The heading showed the folder last counted; it returns to the base folder, which the totals
    // belong to.
    fFolderName->setText(FormatLangArg(GetLangText(40547), unifiedPath(fBaseFolder.get())));
    fTntLabel2->setText(GetLangText(40548));
    placeState();
}

void TFolderViewerFrame::CloseButtonClick()
{
    if (fTool) {
        fTool->CloseFrame(true);
        return;
    }
    // In the viewer window the strip is all there is: the button closes the window.
    QWidget *top = window();
    // A frame that is its own window has no viewer window around it and stays open.
    if (top && top != this)
        top->close();
}

// ---- TFolderSizeTool

TFolderSizeTool::TFolderSizeTool(TZelvoToolHost *host)
    : TZelvoTool(host)
{
    // No owner: the panel docks it; the tool frees it.
    fFrame = new TFolderViewerFrame;
    // The frame needs its tool for the close button, which then closes through the tool instead of
    // closing the window.
    fFrame->SetTool(this);
    SetFrame(fFrame);
}

TFolderSizeTool::~TFolderSizeTool() = default;

QWidget *TFolderSizeTool::GetFrame() const
{
    return fFrame.data();
}

bool TFolderSizeTool::OpenFrame()
{
    TZelvoTool::OpenFrame();
    // Opening the tool counts from the list's current item, while a folder change counts from
    // index 0.
    countList(true);
    return true;
}

void TFolderSizeTool::FolderChanged(TZelvoFolder *folder)
{
    TZelvoTool::FolderChanged(folder);
    countList(false);
    auto *list = qobject_cast<TZelvoListView *>(ListView());
    // The list may not be laid out yet, so the count just started can rest on incomplete items;
    // this asks for another one when the enumeration ends.
    fCountWhenListed = list && list->RelayoutMayWait();
}

void TFolderSizeTool::EnumerationFinished()
{
    TZelvoTool::EnumerationFinished();
    // The request is used up here, so later enumerations of the same folder do not restart the
    // count.
    if (std::exchange(fCountWhenListed, false))
        countList(false);
}

void TFolderSizeTool::SetColor(TColor value)
{
    TZelvoTool::SetColor(value);
    if (fFrame) {
        fFrame->AeroPanel1()->SetColor(value);
        fFrame->AeroPanel1()->update();
    }
}

void TFolderSizeTool::countList(bool startAtCurrent)
{
    auto *list = qobject_cast<TZelvoListView *>(ListView());
    // Without a list of the expected type, or once the frame is gone, there is nothing to count or
    // show.
    if (!list || !fFrame)
        return;
    const TZelvoListModel &model = list->Model();
    // A selection, even of one item, wins over the listed files, and startAtCurrent then has no
    // effect.
    TZelvoFolderPtr items(model.SelectedCount() > 0
                              ? model.GetSelectionFolder(list->FocusedItem())
                              : model.GetFolderFiles(startAtCurrent ? list->ItemIndex() : 0));
    if (!items)
        return;
    // The second argument gives the heading for the end of the count; it is the listed folder even
    // when only a selection is counted.
    fFrame->OpenFolders(*items, model.FolderItem());
}

// Registers in two places: the viewers, for the viewer window, and the panels, for the docked
// tool.
void RegisterFolderViewer()
{
    GlobalViewers().RegisterViewers({&ZelvoViewerClass<TFolderViewer>()});
    TZelvoPanels::RegisterToolClass(ZelvoToolClass<TFolderSizeTool>());
}

void UnregisterFolderViewer()
{
    TZelvoPanels::UnregisterToolClass(ZelvoToolClass<TFolderSizeTool>());
}
