/*
 * Shows a library's name and display mode in a strip at the bottom of a panel and stores the mode
 * when the user clicks the box. Data runs two ways: UpdateFrame copies name and flag from the
 * library into the widgets, and ApplyDisplayAsLibrary carries a click to the library's file and
 * then refreshes the panel. Neither keeps a library between calls; each finds it anew through the
 * panel and the global list, and holds that list's lock for the file work alone. The frame lays
 * itself out, and its height depends on whether the header is open.
 */
#include "mainwindow/virtual/tzelvovirtualfoldertool.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/tzelvorollup.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "mainwindow/virtual/tzelvovirtualfolder.h"
#include "mainwindow/virtual/tzelvovirtuallibraries.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QSignalBlocker>

namespace {

constexpr int kSpacerHeight = 3;
constexpr int kHeaderHeight = 22;
constexpr int kCloseSize = 20;
// Unscaled pixels: spacer and header end at 3 + 22 = 25, the box starts 6 below them, and the open
// frame ends at 56.
constexpr int kBoxTop = 31;
constexpr int kFrameHeight = 56;

// Null when there is no panel, no list view, or a folder of another class, so callers need a
// single test.
TZelvoVirtualFolder *shownLibrary(TZelvoPanel *panel)
{
    TZelvoListView *list = panel ? panel->ListView() : nullptr;
    return list ? dynamic_cast<TZelvoVirtualFolder *>(list->Model().Folder()) : nullptr;
}

} // namespace

// ---- TZelvoVirtualFolderToolFrame

TZelvoVirtualFolderToolFrame::TZelvoVirtualFolderToolFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZelvoVirtualFolderToolFrame"));
    setFont(QApplication::font());
    fSpacer = new QWidget(this);
    fSpacer->setObjectName(QStringLiteral("Spacer"));
    fHeader = new TZelvoRollUp(this);
    fHeader->setObjectName(QStringLiteral("Header"));
    fHeader->SetAeroStyle(asGlass);
    fHeader->SetAeroDirection(adTopBottom);
    fHeader->SetAlignment(taLeftJustify);
    fHeader->SetRollUpEnabled(true);
    fHeader->SetAnimate(false);
    fHeader->SetCollapseMargin(5);
    fCloseButton = new TAeroButton(fHeader);
    fCloseButton->setObjectName(QStringLiteral("CloseButton"));
    fCloseButton->SetUseParent(true);
    if (TZelvoIconLibrary *icons = GlobalIconLibrary(); icons && icons->SmallImageList()) {
        fHeader->SetImages(icons->SmallImageList());
        fHeader->SetOpenImageIndex(icons->OpenImageIndex());
        fHeader->SetCloseImageIndex(icons->CloseImageIndex());
        fHeader->SetImages(icons->SmallImageList(), 1);
        fHeader->SetImageIndex(icons->GetImageListIndex(QStringLiteral("VirtualFolder")), 1);
        fCloseButton->SetImages(icons->SmallImageList());
        fCloseButton->SetImageIndex(icons->CloseWindowImageIndex());
    }
    fHeader->SetImageLeft(2);
    fDisplayAsLibrary = new QCheckBox(this);
    fDisplayAsLibrary->setObjectName(QStringLiteral("cbDisplayAsLibrary"));
    // The box would only hide itself: the header opens with the box shown.
    fHeader->SetDefaultIsOpen(true);
    fHeader->Loaded();
    connect(fHeader, &TZelvoRollUp::OnOpenChanged, this, [this] { layoutControls(); });
    layoutControls();
    // Registered last, when the box that Translate writes to exists; the destructor takes the
    // frame off again.
    RegisterTranslatable(this, true);
}

TZelvoVirtualFolderToolFrame::~TZelvoVirtualFolderToolFrame()
{
    UnregisterTranslatable(this);
}

void TZelvoVirtualFolderToolFrame::layoutControls()
{
    const int width = ScaleForDpi(451);
    fSpacer->setGeometry(0, 0, width, ScaleForDpi(kSpacerHeight));
    const int headerTop = ScaleForDpi(kSpacerHeight);
    const int headerHeight = ScaleForDpi(kHeaderHeight);
    fHeader->setGeometry(0, headerTop, width, headerHeight);
    const int close = ScaleForDpi(kCloseSize);
    fCloseButton->setGeometry(width - close - 1, (headerHeight - close) / 2, close, close);
    const bool open = fHeader->IsOpen();
    fDisplayAsLibrary->setVisible(open);
    fDisplayAsLibrary->move(ScaleForDpi(8), ScaleForDpi(kBoxTop));
    fDisplayAsLibrary->adjustSize();
    // At a scale of 1 the frame is 56 high when open and 3 + 22 = 25 when closed. Equal minimum
    // and maximum fix that height against the host's layout, while the width stays free for
    // resizeEvent to follow.
    const int height = open ? ScaleForDpi(kFrameHeight) : headerTop + headerHeight;
    setMinimumHeight(height);
    setMaximumHeight(height);
    resize(width, height);
}

// Follows the width alone; heights and tops stay as layoutControls set them. At width 600 with a
// button 20 wide, the button lands at 600 - 20 - 1 = 579.
void TZelvoVirtualFolderToolFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int width = this->width();
    fSpacer->setFixedWidth(width);
    fHeader->setFixedWidth(width);
    const int close = fCloseButton->width();
    fCloseButton->move(width - close - 1, fCloseButton->y());
}

void TZelvoVirtualFolderToolFrame::Translate()
{
    fDisplayAsLibrary->setText(GetLangText(41014));
    fDisplayAsLibrary->adjustSize();
}

// ---- TZelvoVirtualFolderTool

TZelvoVirtualFolderTool::TZelvoVirtualFolderTool(TZelvoToolHost *host)
    : TZelvoTool(host)
{
    fFrame = new TZelvoVirtualFolderToolFrame;
    fFrame->Tool = this;
    SetFrame(fFrame);
    // clicked comes from the user's action and not from setChecked, so UpdateFrame cannot set off
    // a write here.
    connect(fFrame->DisplayAsLibraryBox(), &QCheckBox::clicked, this, [this](bool checked) {
        ApplyDisplayAsLibrary(checked);
    });
    // Closing leaves the panel on the library; the tool comes again with the next one.
    connect(fFrame->CloseButton(), &TAeroButton::OnClick, this, [this] { CloseFrame(false); });
}

TZelvoVirtualFolderTool::~TZelvoVirtualFolderTool() = default;

bool TZelvoVirtualFolderTool::IsFolderFrame(TZelvoFolder *folder)
{
    return dynamic_cast<TZelvoVirtualFolder *>(folder) != nullptr;
}

QWidget *TZelvoVirtualFolderTool::GetFrame() const
{
    return fFrame.data();
}

void TZelvoVirtualFolderTool::FolderChanged(TZelvoFolder *folder)
{
    TZelvoTool::FolderChanged(folder);
    // A null folder fails the cast like one of another class, so it closes the frame as well.
    if (dynamic_cast<TZelvoVirtualFolder *>(folder))
        UpdateFrame();
    else
        CloseFrame(false);
}

void TZelvoVirtualFolderTool::SetColor(TColor value)
{
    TZelvoTool::SetColor(value);
    if (!fFrame)
        return;
    fFrame->Header()->SetColor(value);
    fFrame->Spacer()->setAutoFillBackground(false);
}

bool TZelvoVirtualFolderTool::OpenFrame()
{
    UpdateFrame();
    return true;
}

void TZelvoVirtualFolderTool::UpdateFrame()
{
    TZelvoVirtualFolder *folder = shownLibrary(Panel());
    const TZelvoVirtualFolderItem *item = folder ? folder->VirtualFolder() : nullptr;
    if (!fFrame || !item)
        return;
    fFrame->Header()->SetCaption(item->GetName());
    fFrame->Header()->update();
    bool found = false;
    bool asLibrary = false;
    {
        TZelvoVirtualLibraries &list = GlobalVirtualLibraries();
        TVirtualLibrariesLock lock(list);
        if (TZelvoVirtualLibrary *library = list.GetLib(item->GetFileSystemPath())) {
            // Reads the file again, so the box shows the stored mode and not the one from an
            // earlier read. The result is copied to locals because the box is touched only after
            // the lock is left.
            library->Refresh();
            found = true;
            asLibrary = library->DisplayAsLibrary();
        }
    }
    if (!found)
        return;
    QCheckBox *box = fFrame->DisplayAsLibraryBox();
    // Keeps setChecked from emitting toggled to any listener while the box merely follows the
    // file.
    const QSignalBlocker blocker(box);
    box->setEnabled(true);
    box->setChecked(asLibrary);
}

void TZelvoVirtualFolderTool::ApplyDisplayAsLibrary(bool checked)
{
    TZelvoVirtualFolder *folder = shownLibrary(Panel());
    const TZelvoVirtualFolderItem *item = folder ? folder->VirtualFolder() : nullptr;
    if (!item || !item->IsZelvoLibrary())
        return;
    bool found = false;
    bool stored = false;
    QString error;
    {
        TZelvoVirtualLibraries &list = GlobalVirtualLibraries();
        TVirtualLibrariesLock lock(list);
        if (TZelvoVirtualLibrary *library = list.GetLib(item->GetFileSystemPath())) {
            // SetDisplayAsLibrary compares with the object's value, so without this read a stale
            // flag equal to checked would make it return true with nothing written.
            library->Refresh();
            found = true;
            // The setter keeps the rest of the file as it is.
            stored = library->SetDisplayAsLibrary(checked, &error);
        }
    }
    // Told outside the lock's scope: a dialog may run events, and one that came back to the list
    // would lock a std::mutex its own thread already holds.
    if (found && !stored)
        VirtualFolderDialogs().Message(item->GetFileSystemPath() + u'\n' + error);
    // Also done when saving failed or the library was not found.
    if (TZelvoPanel *panel = Panel())
        panel->Refresh(false);
}

void RegisterVirtualFolderTool()
{
    RegisterToolClass(ZelvoToolClass<TZelvoVirtualFolderTool>());
}

void UnregisterVirtualFolderTool()
{
    UnregisterToolClass(ZelvoToolClass<TZelvoVirtualFolderTool>());
}
