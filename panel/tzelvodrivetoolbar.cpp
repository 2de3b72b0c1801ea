/*
 * Shows a row of navigation buttons followed by one button per mounted volume, with a thin
 * scroller that picks which volumes are in view. The fixed group (back, forward, parent folder,
 * user folders, separator) is made once by createFixedButtons, while the volume buttons sit in the
 * base class's list and follow the mount table. RefreshDrives rebuilds that list,
 * QuickRefreshDrives applies only the differences and UpdateItem handles one reported folder;
 * fBusy keeps them from nesting. ArrangeButtons gives the scroller its counts and takes the first
 * visible drive back from it. Clicks end in fOnItemClick, so the owner does the browsing.
 * Refreshing, layout and history display do nothing until the fixed buttons exist.
 */
#include "panel/tzelvodrivetoolbar.h"

#include "controls/aeropaint.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvohistory.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"
#include "foundation/ui/widemessagedlg.h"
#include "panel/tzelvodropdownwnd.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zelvodrivetoolbar {

// Shared by all toolbars: 1 forces small images, 2 forces large ones, and other values leave the
// choice to each toolbar's fAutoLargeImages (see UpdateButtonSizes).
int gToolbarIconSize = 0;
// Holds one link per labelled volume: the link's name is the encoded label and its target the
// device.
QString gVolumeLabelFolder = QStringLiteral("/dev/disk/by-label");

// Rounds halves to the even neighbour, as the layout's averages are meant.
int roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, which by default takes halves to even: 2.5
    // gives 2 and 3.5 gives 4.
    return int(std::nearbyint(value));
}

// udev writes a label's blanks and slashes as "\x20" and "\x2f".
QString decodeLabel(const QString &name)
{
    // Decoding works on bytes and converts to text only at the end, so that a UTF-8 character
    // spelled as several escapes, such as "\xc3\xa4", is put together first.
    QByteArray bytes = QFile::encodeName(name);
    QByteArray out;
    out.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        bool ok = false;
        // An escape takes four bytes. One that is cut short by the end of the name, or whose
        // digits do not parse as hex, is copied as it stands.
        if (bytes.at(i) == '\\' && i + 3 < bytes.size() && bytes.at(i + 1) == 'x') {
            const int value = bytes.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                // Together with the loop's own step this passes all four bytes: "My\x20Disk"
                // becomes "My Disk".
                i += 3;
                continue;
            }
        }
        out.append(bytes.at(i));
    }
    return QString::fromUtf8(out);
}

QString withoutTrailingSlash(QString path)
{
    // The length test keeps the root "/" as it is; "/media/usb//" becomes "/media/usb". Mount
    // points are compared as text, so both sides need one spelling.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace zelvodrivetoolbar

// ---------------------------------------------------------------------------------------------
// TZelvoDriveScroll

TZelvoDriveScroll::TZelvoDriveScroll(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(false);
}

TZelvoDriveScroll::~TZelvoDriveScroll() = default;

void TZelvoDriveScroll::SetActiveDrive(int value)
{
    // The limit to 0 comes last, because the upper limit is negative when more drives fit than
    // exist. With 10 drives and 4 visible the range is 0 to 6; with 3 drives and room for 5 the
    // result is 0.
    value = std::max(std::min(value, fDrivesCount - fDrivesVisible), 0);
    if (value == fActiveDrive)
        return;
    // Stored before the callback, since the toolbar's handler lays the buttons out again and reads
    // ActiveDrive() while doing so.
    fActiveDrive = value;
    if (fOnDriveScroll)
        fOnDriveScroll();
    update();
}

void TZelvoDriveScroll::SetDrivesCount(int value)
{
    if (value == fDrivesCount)
        return;
    // The new count must be in place before UpdateScroll, because SetActiveDrive clamps against
    // it.
    fDrivesCount = value;
    UpdateScroll();
    update();
}

void TZelvoDriveScroll::SetDrivesVisible(int value)
{
    if (value == fDrivesVisible)
        return;
    fDrivesVisible = value;
    UpdateScroll();
    update();
}

// Pulls the window back when its end has passed the last drive. With 4 visible from drive 6, a
// count falling from 10 to 8 gives 8 < 10 and moves the start to 4. A move goes through
// SetActiveDrive and so reaches the scroll callback.
void TZelvoDriveScroll::UpdateScroll()
{
    if (fDrivesCount < fDrivesVisible) {
        if (fActiveDrive > 0)
            SetActiveDrive(0);
    } else if (fDrivesCount < fActiveDrive + fDrivesVisible) {
        SetActiveDrive(fDrivesCount - fDrivesVisible);
    }
}

void TZelvoDriveScroll::SetColor(TColor highColor)
{
    fHighColor = highColor;
    update();
}

void TZelvoDriveScroll::Paint(QPainter &painter) const
{
    // With every drive in view there is nothing to scroll and the strip stays empty. This also
    // keeps a zero count away from the divisions below.
    if (fDrivesVisible >= fDrivesCount || fDrivesCount <= 0)
        return;
    const QRect all = rect();
    if (AeroTheme() == 2) {
        PaintAeroGradient(painter, all, asGlass, adTopBottom, fHighColor);
        PaintAeroGradient(painter,
                          all.adjusted(1, 1, -1, -1),
                          asGlass,
                          adTopBottom,
                          AdjustLightness(fHighColor, -35));
    } else {
        PaintAeroBox(painter, all, asGlass, adTopBottom, fHighColor, 0, false);
    }
    const double span = width() - 2;
    // The thumb covers the visible share of the strip. At a width of 102 the span is 100, so 10
    // drives with 4 visible from drive 3 give x1 = 30 and w = 40, and the thumb's edges are 31 and
    // 70.
    const int x1 = zelvodrivetoolbar::roundHalfEven(double(fActiveDrive) / fDrivesCount * span);
    const int w = zelvodrivetoolbar::roundHalfEven(double(fDrivesVisible) / fDrivesCount * span);
    PaintAeroGradient(painter,
                      RectFromEdges(x1 + 1, 1, x1 + w, height() - 1),
                      asGlass,
                      adTopBottom,
                      AdjustLightness(fHighColor, -75));
}

void TZelvoDriveScroll::paintEvent(QPaintEvent *)
{
    // Painted through an image: the glow and gradient helpers work on image pixels.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before anything is painted; what Paint
    // leaves out stays transparent.
    image.fill(Qt::transparent);
    {
        // The block ends this painter before the image is drawn onto the widget.
        QPainter painter(&image);
        Paint(painter);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

// Centres the window of visible drives on x. At a width of 102 with 10 drives and 4 visible, x =
// 50 gives 10 * 50 / 100 - 2 = 3. Results outside the range are left to SetActiveDrive to clamp,
// so x may lie beyond the widget during a drag.
void TZelvoDriveScroll::scrollTo(int x)
{
    const int span = width() - 2;
    // A strip of two pixels or less has no span to divide by.
    if (span <= 0)
        return;
    SetActiveDrive(zelvodrivetoolbar::roundHalfEven(double(fDrivesCount) * x / span
                                                    - double(fDrivesVisible) / 2));
}

void TZelvoDriveScroll::mousePressEvent(QMouseEvent *event)
{
    scrollTo(event->position().toPoint().x());
}

void TZelvoDriveScroll::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        scrollTo(event->position().toPoint().x());
}

// ---------------------------------------------------------------------------------------------
// TZelvoDriveToolbar

TZelvoDriveToolbar::TZelvoDriveToolbar(QWidget *parent)
    : TZelvoCustomBrowse(parent)
    , fRefreshRetry(new QTimer(this))
{
    SetAvailableEffects({cdeCopy, cdeMove});
    UpdateButtonSizes();
    // Just past the drive list's pause between two reads of the mount table.
    fRefreshRetry->setSingleShot(true);
    fRefreshRetry->setInterval(260);
    connect(fRefreshRetry, &QTimer::timeout, this, [this] {
        // Marks this refresh as the second look, which QuickRefreshDrives tests before it would
        // start the timer again. The guard clears the mark on every way out.
        fRetrying = true;
        const auto done = qScopeGuard([this] { fRetrying = false; });
        QuickRefreshDrives();
    });
    GlobalContainers()->RegisterContainer(this);
    RegisterTranslatable(this, false);
}

TZelvoDriveToolbar::~TZelvoDriveToolbar()
{
    // Undoes the constructor's registrations; the container list is touched only while
    // GlobalContainersAssigned() reports one.
    if (GlobalContainersAssigned())
        GlobalContainers()->UnRegisterContainer(this);
    UnregisterTranslatable(this);
    // The handler captures this toolbar, so it has to be taken out before the toolbar is gone.
    if (fHistory)
        fHistory->SetOnHistoryContentChanged({});
}

void TZelvoDriveToolbar::SetDrives(TZelvoDrives *drives)
{
    fDrives = drives;
}

TZelvoDrives &TZelvoDriveToolbar::Drives() const
{
    // Without a list set through SetDrives the toolbar works on the one that DriveList() returns.
    return fDrives ? *fDrives : DriveList();
}

int TZelvoDriveToolbar::ToolbarIconSize()
{
    return zelvodrivetoolbar::gToolbarIconSize;
}

void TZelvoDriveToolbar::SetToolbarIconSize(int value)
{
    // Only the value changes here. A toolbar takes it over at its next UpdateButtonSizes, and
    // UpdateSizes also lays its buttons out again.
    zelvodrivetoolbar::gToolbarIconSize = value;
}

void TZelvoDriveToolbar::LoadSettings(TTreeFilerNode &settings)
{
    SetToolbarIconSize(settings.GetNodeByName(QStringLiteral("Panels"))
                           ->ReadInteger(QStringLiteral("ToolbarIconSize"), 0));
}

void TZelvoDriveToolbar::SetVolumeLabelFolder(const QString &folder)
{
    zelvodrivetoolbar::gVolumeLabelFolder = folder;
}

// The volume's label when a link in the label folder leads to the same device, else the last part
// of the mount point. Sources that are not absolute paths, such as "tmpfs" or "server:/export",
// skip the label search.
QString TZelvoDriveToolbar::DriveCaption(const QString &mountPoint, const QString &device)
{
    if (device.startsWith(u'/')) {
        const QString target = QFileInfo(device).canonicalFilePath();
        // The links lead to block devices, which the Files filter alone would leave out; System
        // brings them in.
        const QFileInfoList links
            = QDir(zelvodrivetoolbar::gVolumeLabelFolder)
                  .entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        for (const QFileInfo &link : links) {
            // canonicalFilePath is empty for a path that does not resolve. Without the first test,
            // a missing device would match the first broken link and take its label.
            if (!target.isEmpty() && link.canonicalFilePath() == target)
                return zelvodrivetoolbar::decodeLabel(link.fileName());
        }
    }
    const QString path = zelvodrivetoolbar::withoutTrailingSlash(mountPoint);
    // The root has no last part, so it is its own caption; "/media/usb/Stick/" gives "Stick".
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString TZelvoDriveToolbar::DriveOpenFolder(const TZelvoDriveInfo &drive, bool *rememberedGone)
{
    const QString remembered = drive.RememberedDirectory();
    const QString current = drive.CurrentDirectory();
    // Set when the folder to open differs from the remembered one, for example remembered
    // "/media/usb/a" and current "/media/usb". An empty result leaves it false: driveClick handles
    // that case by itself, so the user gets one message and not two.
    if (rememberedGone)
        *rememberedGone = !current.isEmpty() && !remembered.isEmpty() && current != remembered;
    return current;
}

void TZelvoDriveToolbar::UpdateButtonSizes()
{
    const int code = zelvodrivetoolbar::gToolbarIconSize;
    // Decided before the base class computes its sizes; the minimum height below uses
    // fClientButtonHeight as it stands after that call.
    fLargeImages = code == 1 ? false : code == 2 ? true : fAutoLargeImages;
    TZelvoCustomBrowse::UpdateButtonSizes();
    // The ten extra pixels make room for the scroller below the drives. With a row height of 24
    // the minimum is 34: drive buttons take y 1 to 25 and the scroller takes y 26 to 31.
    setMinimumHeight(fClientButtonHeight + 10);
}

void TZelvoDriveToolbar::UpdateSizes()
{
    UpdateButtonSizes();
    ArrangeButtons();
}

void TZelvoDriveToolbar::SetHighColor(TColor value)
{
    TZelvoCustomBrowse::SetHighColor(value);
    // Before Initialize there is no scroller; createFixedButtons hands it the stored colour later.
    if (fDriveScroll)
        fDriveScroll->SetColor(value);
}

void TZelvoDriveToolbar::Initialize()
{
    // A repeated call creates nothing new and only lays the buttons out again.
    if (!fInitialized)
        createFixedButtons(true);
    ArrangeButtons();
}

TZelvoBrowseButton *TZelvoDriveToolbar::addLibraryButton(const QString &iconName,
                                                         TZelvoBrowseButtonStyle style,
                                                         TSubFolderArrowType arrow,
                                                         int helpTag)
{
    auto *button = new TZelvoBrowseButton(this, style);
    // Fixed buttons are plain child widgets and do not go through AddButton, so Clear, ButtonCount
    // and GetButtons do not see them. Qt deletes them together with the toolbar.
    button->setParent(this);
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    button->SetImageLists(icons->SmallImageList(), icons->LargeImageList());
    button->SetImageIndex(icons->GetImageListIndex(iconName));
    button->SetSubFolderArrow(arrow);
    button->SetHelpTag(helpTag);
    button->SetOnButtonClick([this](TZelvoBrowseButton *b) { buttonClick(b); });
    // setParent leaves a widget hidden, so it has to be shown explicitly.
    button->show();
    return button;
}

TZelvoBrowseButton *TZelvoDriveToolbar::addFixedButton(std::unique_ptr<TZelvoFile> item,
                                                       TZelvoBrowseButtonStyle style,
                                                       int helpTag)
{
    // A user folder that could not be made gives no button. The caller keeps the null pointer, so
    // every use of these fields has to allow for it, as ArrangeButtons and GetButtonAt do.
    if (!item)
        return nullptr;
    auto *button = new TZelvoBrowseButton(this, style);
    button->setParent(this);
    // Icon, overlay and name are read first, since the item is moved into the button below.
    button->SetImageIndex(item->GetIconIndex(false, false));
    button->SetOverlayIndex(item->IconOverlay());
    button->setToolTip(item->GetName());
    button->TakeItem(std::move(item));
    button->SetHelpTag(helpTag);
    button->SetOnButtonClick([this](TZelvoBrowseButton *b) { buttonClick(b); });
    button->show();
    return button;
}

void TZelvoDriveToolbar::createFixedButtons(bool withDrives)
{
    // Set at the start because historyContentChanged and RefreshDrives, called at the end of this
    // method, return at once without it. AssignData passes withDrives as false, as it has already
    // copied the drive buttons.
    fInitialized = true;
    fDriveScroll = new TZelvoDriveScroll(this);
    fDriveScroll->SetColor(fHighColor);
    fDriveScroll->SetOnDriveScroll([this] {
        // The layout itself sets the scroller's counts, which can move the window and report back
        // here. Only a move from outside the layout, such as a drag, starts a new one.
        if (!fArranging)
            ArrangeButtons();
    });
    fDriveScroll->show();

    using Style = TZelvoBrowseButtonStyle;
    fBackButton = addLibraryButton(
        QStringLiteral("ButtonBack"), Style::bsDriveSpecial, TSubFolderArrowType::atDown, htBack);
    fForwardButton = addLibraryButton(QStringLiteral("ButtonForward"),
                                      Style::bsDriveSpecial,
                                      TSubFolderArrowType::atDown,
                                      htForward);
    fUpfolderButton = addLibraryButton(
        QStringLiteral("UpFolder"), Style::bsDriveSpecial, TSubFolderArrowType::atNone, htUpFolder);

    // The user folders as the desktop names them; one that does not exist is left out.
    auto userFolder = [](int csidl) -> std::unique_ptr<TZelvoFile> {
        const QString path = GetSpecialFolder(csidl);
        if (path.isEmpty() || !QFileInfo(path).isDir())
            return nullptr;
        return DiskFileFromPath(path);
    };
    fBtnPersonal = addFixedButton(userFolder(CSIDL_PERSONAL), Style::bsDrive, htDocuments);
    fBtnDesktop = addFixedButton(userFolder(CSIDL_DESKTOP), Style::bsDrive, htDesktop);
    if (std::unique_ptr<TZelvoFile> profile = CreateUserFolderItem()) {
        fBtnFavorites = addLibraryButton(
            QStringLiteral("Favorite"), Style::bsDrive, TSubFolderArrowType::atDown2, htFavorites);
        fBtnFavorites->SetSystemOnly(true);
        fBtnFavorites->setToolTip(profile->GetName());
        fBtnFavorites->TakeItem(std::move(profile));
    }
    fSeparator = new TZelvoBrowseButton(this, Style::bsSeparator);
    fSeparator->setParent(this);
    fSeparator->SetImageIndex(0);
    fSeparator->show();

    // A history may have been set before the arrows existed; this brings their enabled state up to
    // date.
    historyContentChanged();
    if (withDrives)
        RefreshDrives();
}

// Pairs of mount point and device, copied out of the drive list. refreshed (may be null) receives
// what Refresh returned; on false, QuickRefreshDrives and UpdateItem plan a later look.
QList<std::pair<QString, QString>> TZelvoDriveToolbar::mountedVolumes(bool *refreshed)
{
    TZelvoDrives &drives = Drives();
    const bool read = drives.Refresh();
    if (refreshed)
        *refreshed = read;
    QList<std::pair<QString, QString>> volumes;
    for (int i = 0; i < drives.Count(); ++i) {
        const TZelvoDriveInfo *drive = drives.GetDrive(i);
        const QString mountPoint = drive->MountPoint();
        // Volumes the automounter has not mounted (optical drives without a disc) have no place.
        if (!mountPoint.isEmpty() && drive->DriveMode() != dmNoDrive)
            volumes.append({mountPoint, drive->Device()});
    }
    return volumes;
}

// Item must not be null and passes to the button. A custom button opens its item directly when
// clicked and has no mount point for the refreshes, so they neither match nor remove it; other
// buttons are treated as volumes by driveClick.
TZelvoBrowseButton *TZelvoDriveToolbar::addDriveButton(std::unique_ptr<TZelvoFile> item,
                                                       const QString &caption,
                                                       int helpTag,
                                                       bool custom)
{
    auto button = std::make_unique<TZelvoBrowseButton>(this, TZelvoBrowseButtonStyle::bsDrive);
    button->SetImageIndex(item->Icon());
    button->SetOverlayIndex(item->IconOverlay());
    button->SetCaption(caption);
    button->setToolTip(caption.isEmpty() ? item->GetName() : caption);
    button->TakeItem(std::move(item));
    button->SetSubFolderArrow(TSubFolderArrowType::atNone);
    button->SetHelpTag(helpTag);
    button->SetOnButtonClick([this](TZelvoBrowseButton *b) { driveClick(b); });
    // The base class owns the button from here on. fCustomItems keeps only the pointer, so it has
    // to be cleaned whenever buttons are deleted.
    TZelvoBrowseButton *added = AddButton(std::move(button));
    if (custom)
        fCustomItems.append(added);
    return added;
}

TZelvoBrowseButton *TZelvoDriveToolbar::addVolumeButton(const QString &mountPoint,
                                                        const QString &device)
{
    return addDriveButton(
        DiskFileFromPath(mountPoint), DriveCaption(mountPoint, device), htDrive, false);
}

void TZelvoDriveToolbar::addCustomDrives()
{
    if (!fOnGetCustomDrive)
        return;
    // The number of extra drives is not known beforehand: the handler is asked for index 0, 1, 2
    // and so on, and only a null item ends the loop.
    for (int idx = 0;; ++idx) {
        QString caption;
        int helpTag = 0;
        std::unique_ptr<TZelvoFile> item = fOnGetCustomDrive(this, idx, caption, helpTag);
        if (!item)
            break;
        addDriveButton(std::move(item), caption, helpTag, true);
    }
}

void TZelvoDriveToolbar::removeDriveButton(int index)
{
    TZelvoBrowseButton *button = GetButtons(index);
    // The pointers are dropped before the button is deleted. A stale one could later equal the
    // address of a new button, which would then pass for a custom one.
    fCustomItems.removeAll(button);
    if (button == fNetworkButton)
        fNetworkButton = nullptr;
    DeleteButton(index);
}

QString TZelvoDriveToolbar::buttonMountPoint(const TZelvoBrowseButton *button) const
{
    // An empty result means "not a volume"; QuickRefreshDrives skips such buttons and driveClick
    // ignores them.
    if (fCustomItems.contains(button) || !button->ZelvoItem())
        return QString();
    return zelvodrivetoolbar::withoutTrailingSlash(button->ZelvoItem()->GetFileSystemPath());
}

void TZelvoDriveToolbar::RefreshDrives()
{
    // A call that comes in during another refresh is dropped, not queued.
    if (fBusy || !fInitialized)
        return;
    fBusy = true;
    BeginUpdate();
    {
        // Runs at the end of the inner block, so the update is closed and fBusy is cleared before
        // image loading starts.
        const auto done = qScopeGuard([this] {
            EndUpdate();
            fBusy = false;
        });
        Clear();
        fCustomItems.clear();
        fNetworkButton = nullptr;
        for (const auto &[mountPoint, device] : mountedVolumes(nullptr))
            addVolumeButton(mountPoint, device);
        // The network entry counts as custom, so its click needs no drive and volume comparisons
        // pass it over. fNetworkButton tells it apart from the handler's entries, which Translate
        // replaces.
        if (std::unique_ptr<TZelvoFile> network = ShellItemFromCSIDL(CSIDL_NETWORK)) {
            const QString caption = network->GetName();
            fNetworkButton = addDriveButton(std::move(network), caption, htNetwork, true);
        }
        addCustomDrives();
    }
    StartImageLoading();
}

// Brings the buttons in line with the mount table and leaves those of unchanged volumes alone. If
// "/" and "/media/a" are shown and "/" and "/media/b" are mounted, b gets a button and the one for
// a goes.
void TZelvoDriveToolbar::QuickRefreshDrives()
{
    if (fBusy || !fInitialized)
        return;
    fBusy = true;
    BeginUpdate();
    bool refreshed = true;
    {
        const auto done = qScopeGuard([this] {
            EndUpdate();
            fBusy = false;
        });
        // Taken before anything is added, so that the removal pass below looks only at buttons
        // that were there at the start.
        QStringList shown;
        for (int i = 0; i < ButtonCount(); ++i)
            shown.append(buttonMountPoint(GetButtons(i)));
        const QList<std::pair<QString, QString>> volumes = mountedVolumes(&refreshed);
        QStringList present;
        for (const auto &[mountPoint, device] : volumes) {
            present.append(mountPoint);
            if (!shown.contains(mountPoint))
                addVolumeButton(mountPoint, device);
        }
        for (const QString &mountPoint : std::as_const(shown)) {
            if (mountPoint.isEmpty() || present.contains(mountPoint))
                continue;
            // The button is looked up by path again, because additions and earlier removals may
            // have changed the indices. The loop stops at the removal, as its index no longer fits
            // the list.
            for (int i = 0; i < ButtonCount(); ++i) {
                if (buttonMountPoint(GetButtons(i)) == mountPoint) {
                    removeDriveButton(i);
                    break;
                }
            }
        }
    }
    StartImageLoading();
    // The list was read by someone else a moment ago and may miss the latest change: look once
    // more after its pause (not again from that look, so that frequent readers cause no loop).
    if (!refreshed && !fRetrying && !fRefreshRetry->isActive())
        fRefreshRetry->start();
}

void TZelvoDriveToolbar::Translate()
{
    if (!fInitialized || fBusy)
        return;
    fBusy = true;
    BeginUpdate();
    const auto done = qScopeGuard([this] {
        EndUpdate();
        fBusy = false;
    });
    // Runs backwards, so that a removal does not shift the buttons still to be visited. Volumes
    // and the network button stay; the handler's entries are asked for again, as their captions
    // come from it as finished text.
    for (int i = ButtonCount() - 1; i >= 0; --i) {
        TZelvoBrowseButton *button = GetButtons(i);
        if (fCustomItems.contains(button) && button != fNetworkButton)
            removeDriveButton(i);
    }
    // Without a handler the owner supplies no extra buttons.
    addCustomDrives();
}

// Follows single reports: a deleted path takes its button away, an added folder gets one if it is
// a mounted volume. Other update types, and items outside the file system, are ignored.
void TZelvoDriveToolbar::UpdateItem(TZelvoFile *item,
                                    TZelvoUpdateType updateType,
                                    TZelvoHighLight,
                                    qint32)
{
    if (!fInitialized || fBusy || !item || !item->IsFileSystem())
        return;
    const QString path = zelvodrivetoolbar::withoutTrailingSlash(item->GetFileSystemPath());
    if (updateType == utDeleted) {
        for (int i = 0; i < ButtonCount(); ++i) {
            if (buttonMountPoint(GetButtons(i)) == path) {
                removeDriveButton(i);
                return;
            }
        }
        return;
    }
    if (updateType != utAdded || !item->IsFolder())
        return;
    for (int i = 0; i < ButtonCount(); ++i) {
        if (buttonMountPoint(GetButtons(i)) == path)
            return;
    }
    // Only volumes of the drive list count; it is read again when it does not know the folder
    // yet (a list of the toolbar's own is not read by the change notification).
    auto find = [&](const QList<std::pair<QString, QString>> &volumes) {
        return std::find_if(volumes.begin(), volumes.end(), [&](const auto &volume) {
            return volume.first == path;
        });
    };
    TZelvoDrives &drives = Drives();
    const TZelvoDriveInfo *known = drives.GetDriveByPath(path);
    bool refreshed = false;
    QList<std::pair<QString, QString>> volumes;
    // The lookup may answer with the volume that merely contains the path, hence the comparison. A
    // new folder "/media/usb/photos" does not equal the mount point "/media/usb", so it goes on to
    // the full list, is not found there and gets no button.
    if (known->MountPoint() == path && known->DriveMode() != dmNoDrive)
        volumes.append({path, known->Device()});
    else
        volumes = mountedVolumes(&refreshed);
    const auto volume = find(volumes);
    if (volume == volumes.end()) {
        // The list could not be read afresh, so the volume may just be missing from it; the
        // timer's refresh will pick it up. A running timer is left alone, so that a burst of
        // reports does not keep pushing the look back.
        if (!refreshed && !fRefreshRetry->isActive())
            fRefreshRetry->start();
        return;
    }
    BeginUpdate();
    addVolumeButton(volume->first, volume->second);
    EndUpdate();
    StartImageLoading();
}

void TZelvoDriveToolbar::buttonClick(TZelvoBrowseButton *button)
{
    if (button == fBackButton)
        HistoryBack();
    else if (button == fForwardButton)
        HistoryForward();
    else if (button == fUpfolderButton)
        doUpfolderClick();
    else
        doItemClick(button->ZelvoItem());
}

void TZelvoDriveToolbar::showNoDisk()
{
    WideMessageDlg(GetLangText(40477), TMsgDlgType::mtWarning, {mbOK}, 0, this);
}

// The first click on a volume opens the folder DriveOpenFolder gives; a click while the volume is
// already shown opens its root. Custom entries need no drive and open their item at once.
void TZelvoDriveToolbar::driveClick(TZelvoBrowseButton *button)
{
    if (fCustomItems.contains(button)) {
        doItemClick(button->ZelvoItem());
        return;
    }
    const QString mountPoint = buttonMountPoint(button);
    if (mountPoint.isEmpty())
        return;
    TZelvoDrives &drives = Drives();
    TZelvoDriveInfo *drive = drives.GetDriveByPath(mountPoint);
    // Once "/media/usb" is unmounted, its path may resolve to the volume holding that folder, such
    // as "/". Only an exact mount point proves that the button's own volume is still there.
    if (drive->MountPoint() != mountPoint || drive->DriveMode() == dmNoDrive) {
        // The volume went; a quick refresh or a change report takes its button away.
        showNoDisk();
        return;
    }
    TZelvoFile *shown = fContainer ? fContainer->GetFolderItem() : nullptr;
    // When no file-system folder is shown, the empty drive info stands in, so the comparison below
    // fails and the volume opens normally.
    const TZelvoDriveInfo *shownDrive = shown && shown->IsFileSystem()
                                            ? drives.GetDriveByPath(shown->GetFileSystemPath())
                                            : drives.NoDriveInfo();
    if (shownDrive == drive) {
        // Already on this volume: its root.
        doItemClick(button->ZelvoItem());
        return;
    }
    bool rememberedGone = false;
    const QString current = DriveOpenFolder(*drive, &rememberedGone);
    if (current.isEmpty()) {
        showNoDisk();
        return;
    }
    if (rememberedGone)
        showNoDisk(); // the root opens instead
    // The dialog's event loop may have rebuilt the buttons: only the path is used from here.
    std::unique_ptr<TZelvoFile> folder = DiskFileFromPath(current);
    // The item is deleted when this method returns, so a handler that needs it longer has to make
    // its own copy.
    doItemClick(folder.get());
}

void TZelvoDriveToolbar::doItemClick(TZelvoFile *item)
{
    if (fOnItemClick && item)
        fOnItemClick(this, item);
}

void TZelvoDriveToolbar::doUpfolderClick()
{
    if (fOnUpFolderClick)
        fOnUpFolderClick(this);
}

void TZelvoDriveToolbar::HistoryBack()
{
    if (!fHistory)
        return;
    if (TZelvoFile *folder = fHistory->BrowseBack())
        doItemClick(folder);
}

void TZelvoDriveToolbar::HistoryForward()
{
    if (!fHistory)
        return;
    if (TZelvoFile *folder = fHistory->BrowseForward())
        doItemClick(folder);
}

void TZelvoDriveToolbar::UpdateHistory(const TZelvoFile *folder)
{
    if (fHistory)
        fHistory->ChangeFolder(folder);
}

void TZelvoDriveToolbar::SetHistory(TZelvoHistory *history)
{
    // The former history's handler would otherwise go on changing this toolbar's arrows.
    if (fHistory && fHistory != history)
        fHistory->SetOnHistoryContentChanged({});
    fHistory = history;
    if (fHistory)
        fHistory->SetOnHistoryContentChanged([this](TZelvoHistory *) { historyContentChanged(); });
    // Needed for a null history too: both arrows are then disabled.
    historyContentChanged();
}

void TZelvoDriveToolbar::historyContentChanged()
{
    // The arrows do not exist yet; createFixedButtons calls this again once they do.
    if (!fInitialized)
        return;
    fBackButton->setEnabled(fHistory && fHistory->HasBackItems());
    fForwardButton->setEnabled(fHistory && fHistory->HasForwardItems());
}

void TZelvoDriveToolbar::ShowHistory(TZelvoBrowseButton *button)
{
    if (button == fBackButton || button == fForwardButton)
        ShowHistoryList(button == fBackButton);
}

void TZelvoDriveToolbar::ShowHistoryList(bool back)
{
    if (!fInitialized || !fHistory)
        return;
    const int count = back ? fHistory->HistoryBackCount() : fHistory->HistoryForwardCount();
    if (count <= 0)
        return;
    // The nearest folder first: the one before the current one, or the next one forward.
    std::vector<const TZelvoFile *> items;
    // Each entry carries its index in the history, as the list runs the other way: with three
    // folders the rows have the tags 2, 1, 0. EntryClick uses the tag to find the history's own
    // item.
    std::vector<int> tags;
    for (int idx = count - 1; idx >= 0; --idx) {
        items.push_back(back ? fHistory->GetHistoryBackFile(idx)
                             : fHistory->GetHistoryForwardFile(idx));
        tags.push_back(idx);
    }
    FillDropDown(items, width() - fSmallImageWidth - 4, tags);
    SetPopupButton(nullptr);
    // 1 stands for the back list, -1 for the forward list and 0 for none; DropDownRolledUp sets it
    // back to 0.
    fOpenHistoryList = back ? 1 : -1;
    DropDownWnd()->RollDownEx(this, back ? fBackButton : fForwardButton, QPoint(DropDownWidth, 0));
}

int TZelvoDriveToolbar::OpenHistoryList() const
{
    return fDropDownWnd && fDropDownWnd->isVisible() ? fOpenHistoryList : 0;
}

void TZelvoDriveToolbar::EntryClick(TZelvoBrowseButton *entry)
{
    // Without an open list it is unknown which side the entry's tag refers to, so the click is
    // ignored.
    if (!fHistory || !entry || !entry->ZelvoItem() || fOpenHistoryList == 0)
        return;
    const int idx = entry->Tag();
    if (fOpenHistoryList > 0) {
        // The very entry when it is still where the list found it, else the first equal one.
        TZelvoFile *item = fHistory->GetHistoryBackFile(idx);
        if (!item || !item->EqualItemAbsolute(entry->ZelvoItem(), false))
            item = entry->ZelvoItem();
        if (!fHistory->BrowseHistoryBack(item))
            return; // gone from the history meanwhile: the list stays open
        doItemClick(fHistory->CurrentFolder());
        CloseDropDown();
        return;
    }
    TZelvoFile *item = fHistory->GetHistoryForwardFile(idx);
    if (!item || !item->EqualItemAbsolute(entry->ZelvoItem(), false))
        item = entry->ZelvoItem();
    if (fHistory->BrowseHistoryForward(item))
        doItemClick(fHistory->CurrentFolder());
    CloseDropDown();
}

void TZelvoDriveToolbar::DropDownRolledUp()
{
    fOpenHistoryList = 0;
    TZelvoCustomBrowse::DropDownRolledUp();
}

TZelvoBrowseButton *TZelvoDriveToolbar::GetButtonAt(const QPoint &point) const
{
    // isVisibleTo the parent asks only whether the button itself was hidden, so drives scrolled
    // out of view do not match, while the test still works when the toolbar is not on screen.
    auto holds = [&point](const TZelvoBrowseButton *button) {
        // Edges included.
        return button && button->isVisibleTo(button->parentWidget())
               && button->geometry().adjusted(0, 0, 1, 1).contains(point);
    };
    for (int i = 0; i < ButtonCount(); ++i) {
        if (holds(GetButtons(i)))
            return GetButtons(i);
    }
    if (holds(fBtnDesktop))
        return fBtnDesktop;
    // The loop has no break, so the last match in its order wins. This matters where two
    // neighbours share an edge pixel: between fUpfolderButton and fBtnPersonal the point gives
    // fBtnPersonal. Drive buttons were searched first and there the first match wins.
    TZelvoBrowseButton *found = nullptr;
    for (TZelvoBrowseButton *button :
         {fUpfolderButton, fBackButton, fForwardButton, fBtnPersonal, fBtnFavorites}) {
        if (holds(button))
            found = button;
    }
    return found;
}

void TZelvoDriveToolbar::DropFiles(TZelvoFolder *files,
                                   const QPoint &point,
                                   TCommonDropEffect effect)
{
    // The point comes in screen coordinates. Only buttons of the base class's list take drops, and
    // the first visible one under the point ends the search, even when it has no item.
    const QPoint local = mapFromGlobal(point);
    for (int i = 0; i < ButtonCount(); ++i) {
        TZelvoBrowseButton *button = GetButtons(i);
        if (button->isVisibleTo(this) && button->geometry().adjusted(0, 0, 1, 1).contains(local)) {
            if (TZelvoFile *item = button->ZelvoItem())
                item->DropFiles(files, effect, fContainer);
            return;
        }
    }
}

void TZelvoDriveToolbar::ArrangeButtons()
{
    // Changes between BeginUpdate and EndUpdate do not lay out one by one, and fArranging stops
    // the scroller's callback from starting a layout inside this one.
    if (!fInitialized || fUpdateCount > 0 || fArranging)
        return;
    fArranging = true;
    const auto done = qScopeGuard([this] { fArranging = false; });
    const int rowHeight = fClientButtonHeight;
    const int small = fSmallButtonWidth;
    const int top = (height() - rowHeight) / 2;
    int x = 1;
    auto place = [&](TZelvoBrowseButton *button, int width) {
        if (!button)
            return; // a special folder that could not be made
        button->setGeometry(x, top, width, rowHeight);
        button->SetButtonWidth(width);
        x += width;
    };
    place(fBackButton, small + TZelvoBrowseButton::ArrowZone);
    place(fForwardButton, small + TZelvoBrowseButton::ArrowZone);
    place(fUpfolderButton, small);
    place(fBtnPersonal, small);
    place(fBtnDesktop, small);
    place(fBtnFavorites, small + TZelvoBrowseButton::ArrowZone);
    place(fSeparator, SeparatorWidth);
    const int x0 = x;

    const int count = ButtonCount();
    std::vector<int> widths(size_t(count), 0);
    qint64 sum = 0;
    for (int i = 0; i < count; ++i) {
        widths[size_t(i)] = GetButtons(i)->GetNaturalWidth();
        sum += widths[size_t(i)];
    }
    // The average width turns the free room into a number of drives: widths of 60, 80 and 100 give
    // 80, so a room of 250 counts as 3.
    int average = count > 0 ? zelvodrivetoolbar::roundHalfEven(double(sum) / count) : 0;
    // With no drives, or very narrow ones, a nominal width of an icon and a short text takes over,
    // which also keeps the division below from a zero average.
    if (average < small)
        average = fontMetrics().horizontalAdvance(QStringLiteral("C:")) + small + 2;
    const int room = width() - x0;
    // A toolbar narrower than its fixed buttons has negative room and shows no drives.
    const int visible = std::max(room / average, 0);

    // The scroller first, so that the window of drives it keeps in range is the one placed.
    fDriveScroll->SetDrivesCount(count);
    fDriveScroll->SetDrivesVisible(visible);
    fDriveScroll->setGeometry(x0, height() - 8, std::max(room, 0), 6);
    // Read only after both counts are set, since either of them can move the window.
    const int active = fDriveScroll->ActiveDrive();

    // A button shows while it fits.
    bool full = false;
    for (int i = 0; i < count; ++i) {
        TZelvoBrowseButton *button = GetButtons(i);
        const int w = widths[size_t(i)];
        // The count rests on an average, so the real widths are checked too. In a room of 200,
        // widths of 100, 120 and 20 give 2 visible, but the second would end at 220. From that one
        // on all are hidden, so a narrow later drive never jumps ahead. Drives before the window
        // do not set full.
        if (i < active || i >= active + visible || full || x + w > width()) {
            if (i >= active)
                full = true;
            button->hide();
            continue;
        }
        button->setGeometry(x, 1, w, height() - 9);
        button->show();
        x += w;
    }
}

// Copies another toolbar's buttons. The base class copies the list; pointers into the source
// (custom entries, the network button) are then mapped to this toolbar's buttons by index. A
// source of another class gives only the list, without custom marks.
void TZelvoDriveToolbar::AssignData(const TZelvoBrowseButtons *source)
{
    TZelvoCustomBrowse::AssignData(source);
    const auto *toolbar = qobject_cast<const TZelvoDriveToolbar *>(source);
    fCustomItems.clear();
    fNetworkButton = nullptr;
    for (int i = 0; i < ButtonCount(); ++i) {
        TZelvoBrowseButton *button = GetButtons(i);
        // Clicks have to reach this toolbar, not the source.
        button->SetOnButtonClick([this](TZelvoBrowseButton *b) { driveClick(b); });
        if (!toolbar || i >= toolbar->ButtonCount())
            continue;
        const TZelvoBrowseButton *original = toolbar->GetButtons(i);
        button->SetHelpTag(original->HelpTag());
        button->setToolTip(original->toolTip());
        if (toolbar->fCustomItems.contains(original))
            fCustomItems.append(button);
        if (original == toolbar->fNetworkButton)
            fNetworkButton = button;
    }
    if (!toolbar)
        return;
    // The fixed buttons must exist before the pairs below take their pointers. No drives are read
    // here, as that would replace the copied buttons.
    if (!fInitialized)
        createFixedButtons(false);
    setGeometry(toolbar->geometry());
    const std::pair<TZelvoBrowseButton *, const TZelvoBrowseButton *> pairs[] = {
        {fUpfolderButton, toolbar->fUpfolderButton},
        {fBackButton, toolbar->fBackButton},
        {fForwardButton, toolbar->fForwardButton},
        {fBtnPersonal, toolbar->fBtnPersonal},
        {fBtnDesktop, toolbar->fBtnDesktop},
        {fBtnFavorites, toolbar->fBtnFavorites},
        {fSeparator, toolbar->fSeparator},
    };
    for (const auto &[mine, theirs] : pairs) {
        // Either side may lack a user folder's button; such a pair is skipped.
        if (mine && theirs) {
            mine->AssignData(theirs, this);
            mine->setEnabled(theirs->isEnabled());
        }
    }
    if (toolbar->fDriveScroll) {
        // The counts go first, because SetActiveDrive clamps against them.
        fDriveScroll->SetDrivesCount(toolbar->fDriveScroll->DrivesCount());
        fDriveScroll->SetDrivesVisible(toolbar->fDriveScroll->DrivesVisible());
        fDriveScroll->SetActiveDrive(toolbar->fDriveScroll->ActiveDrive());
    }
    // Computes the visible count again from this toolbar's own width and button sizes.
    ArrangeButtons();
}
