/*
 * Floats a frame of volume entries over the panel's list and turns the chosen entry into the
 * panel's new folder. Opening makes the frame fill its list; the frame then hands the choice to
 * ChooseDrive, which closes the frame before it moves the panel. The frame asks for the
 * extra-entry handler at each filling, so a new handler takes effect at the next one.
 */
#include "tools/tzelvodriveselecttool.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"
#include "panel/tzelvodrivetoolbar.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "tools/tzelvodriveselecttoolframe.h"

TZelvoDriveSelectTool::TZelvoDriveSelectTool(TZelvoToolHost *host)
    : TZelvoTool(host)
{
    // No owner: the panel places it over its list; the tool frees it.
    fFrame = new TZelvoDriveSelectToolFrame;
    fFrame->SetTool(this);
    SetFrame(fFrame);
}

TZelvoDriveSelectTool::~TZelvoDriveSelectTool() = default;

TZelvoToolOptions TZelvoDriveSelectTool::GetZelvoToolOptions()
{
    TZelvoToolOptions options = TZelvoTool::GetZelvoToolOptions();
    options += {wtoNoProcessMessages, wtoFocusToolOnActivate};
    return options;
}

TZelvoDriveSelectToolFrame *TZelvoDriveSelectTool::Frame() const
{
    return fFrame.data();
}

QWidget *TZelvoDriveSelectTool::GetFrame() const
{
    return fFrame.data();
}

TToolFramePlacement TZelvoDriveSelectTool::GetPlacement() const
{
    return tfpFloating;
}

void TZelvoDriveSelectTool::Resize(QWidget *clientControl)
{
    // A list 500 pixels wide gives 500 - 60 = 440; below 61 the width stays at 1 instead of
    // turning negative.
    if (fFrame && clientControl)
        fFrame->setGeometry(
            Margin, Margin, std::max(1, clientControl->width() - 2 * Margin), fFrame->height());
}

bool TZelvoDriveSelectTool::OpenFrame()
{
    TZelvoTool::OpenFrame();
    if (fFrame)
        fFrame->Update();
    return true;
}

void TZelvoDriveSelectTool::SetOnGetCustomDrive(TZelvoGetCustomDrive handler)
{
    fOnGetCustomDrive = std::move(handler);
}

void TZelvoDriveSelectTool::ChooseDrive(const TZelvoFile *item)
{
    // A second choice made while the frame is already closing is ignored.
    if (!item || IsClosing())
        return;
    TZelvoPanel *panel = Panel();
    std::unique_ptr<TZelvoFile> target;
    if (item->IsFileSystem()) {
        const QString path = item->GetFileSystemPath();
        const TZelvoDriveInfo *drive = ShellDriveList().GetDriveByPath(path);
        // Only an entry that is itself a mount point goes to the remembered folder; a folder
        // somewhere on a volume opens as it is.
        if (drive->MountPoint() == path) {
            const QString folder = TZelvoDriveToolbar::DriveOpenFolder(*drive, nullptr);
            if (!folder.isEmpty())
                target = DiskFileFromPath(folder);
        }
    }
    // The entry copy belongs to the frame, which goes with the close below.
    if (!target)
        target = item->Clone();
    CloseFrame(true);
    if (panel && target)
        panel->SetFolderItem(target.get());
}

void RegisterDriveSelectTool()
{
    TZelvoPanels::RegisterToolClass(ZelvoToolClass<TZelvoDriveSelectTool>());
}

void UnregisterDriveSelectTool()
{
    TZelvoPanels::UnregisterToolClass(ZelvoToolClass<TZelvoDriveSelectTool>());
}
