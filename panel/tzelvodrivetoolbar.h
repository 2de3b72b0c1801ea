#pragma once

#include "controls/icons/tcolor.h"
#include "filesystem/izelvofilecontainer.h"
#include "foundation/itranslatable.h"
#include "panel/tzelvobrowsebuttons.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QTimer;
class TTreeFilerNode;
class TZelvoDriveInfo;
class TZelvoDrives;
class TZelvoDriveToolbar;
class TZelvoFile;
class TZelvoHistory;

// The thin scroller under the drive buttons when they do not fit: it shows which of the
// DrivesCount buttons are in view (DrivesVisible of them from ActiveDrive) and moves that window
// when pressed or dragged. Main thread only.
class TZelvoDriveScroll : public QWidget
{
    Q_OBJECT

public:
    explicit TZelvoDriveScroll(QWidget *parent = nullptr);
    ~TZelvoDriveScroll() override;

    // The first visible drive button; held to 0 .. DrivesCount - DrivesVisible.
    int ActiveDrive() const { return fActiveDrive; }
    void SetActiveDrive(int value);
    int DrivesCount() const { return fDrivesCount; }
    void SetDrivesCount(int value);
    int DrivesVisible() const { return fDrivesVisible; }
    void SetDrivesVisible(int value);
    // Keeps ActiveDrive inside the range after the count or the visible number changed.
    void UpdateScroll();

    // The window of visible drives moved.
    void SetOnDriveScroll(std::function<void()> handler) { fOnDriveScroll = std::move(handler); }

    // The toolbar's colour the scroller paints in.
    void SetColor(TColor highColor);
    // Paints into painter over (0, 0, width, height); nothing while every drive is in view.
    void Paint(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void scrollTo(int x);

    int fActiveDrive = 0;
    int fDrivesCount = 0;
    int fDrivesVisible = 0;
    std::function<void()> fOnDriveScroll;
    TColor fHighColor = TZelvoBrowseButtons::DefaultHighColor;
};

// The second bar of a file panel: back and forward (each with its history list in the right 16
// pixels), up, Documents, Desktop and favourites, a separator, then one button per mounted volume
// of the drive list in mount-point order, the Network place and the owner's extra buttons
// (OnGetCustomDrive). Drive buttons that do not fit are reached through the scroller under them.
//
// A drive button opens the folder the panels last showed on that volume (its remembered folder
// in the drive list), else the volume's root; a remembered folder that was deleted is reported
// (text 40477) and the root opens. Volumes that come and go reach the toolbar as change reports
// of the hub (the mount-table watch of the change notification) and through QuickRefreshDrives;
// RefreshDrives rebuilds the buttons in mount-point order. Items dropped on a drive button are
// copied or moved onto that volume.
//
// Registered with the change hub and the translation list from construction to destruction.
// Main thread only.
class TZelvoDriveToolbar : public TZelvoCustomBrowse,
                           public IZelvoFileContainer,
                           public ITranslatable
{
    Q_OBJECT

public:
    // Help tags of the buttons, for the panel's context help.
    enum THelpTag {
        htDrive = 1,
        htNetwork = 2,
        htBack = 7,
        htForward = 8,
        htUpFolder = 9,
        htDocuments = 10,
        htDesktop = 11,
        htFavorites = 12
    };
    static constexpr int SeparatorWidth = 4;

    using TOnItemClick = std::function<void(TZelvoDriveToolbar *sender, TZelvoFile *item)>;
    using TOnNotify = std::function<void(TZelvoDriveToolbar *sender)>;
    // Extra button idx: an item (taken over by the toolbar) with its caption and help tag, or
    // null when there are no more.
    using TOnGetCustomDrive = std::function<std::unique_ptr<TZelvoFile>(
        TZelvoDriveToolbar *sender, int idx, QString &caption, int &helpTag)>;

    explicit TZelvoDriveToolbar(QWidget *parent = nullptr);
    ~TZelvoDriveToolbar() override;

    TZelvoBrowseKind BrowseKind() const override { return TZelvoBrowseKind::bkDriveToolbar; }

    // The drive list the buttons follow; null (the default) means the program's DriveList().
    void SetDrives(TZelvoDrives *drives);
    TZelvoDrives &Drives() const;

    // Makes the fixed buttons and the drive buttons (once), then lays out.
    void Initialize();
    bool Initialized() const { return fInitialized; }
    // Rebuilds every drive button in the drive list's order.
    void RefreshDrives();
    // Adds buttons for volumes that appeared (at the end) and removes those of volumes that went.
    void QuickRefreshDrives();

    void HistoryBack();
    void HistoryForward();
    // Records folder in the history, when one is set.
    void UpdateHistory(const TZelvoFile *folder);
    // Opens the back (or forward) history list under its button; nothing when it is empty.
    void ShowHistoryList(bool back);

    void UpdateSizes();
    void UpdateButtonSizes() override;

    void Translate() override;
    void SetHighColor(TColor value) override;

    TZelvoBrowseButton *GetButtonAt(const QPoint &point) const override;
    void AssignData(const TZelvoBrowseButtons *source) override;

    // The fixed buttons; null before Initialize (and a special folder that could not be made).
    TZelvoBrowseButton *BackButton() const { return fBackButton; }
    TZelvoBrowseButton *ForwardButton() const { return fForwardButton; }
    TZelvoBrowseButton *UpFolderButton() const { return fUpfolderButton; }
    TZelvoBrowseButton *PersonalButton() const { return fBtnPersonal; }
    TZelvoBrowseButton *DesktopButton() const { return fBtnDesktop; }
    TZelvoBrowseButton *FavoritesButton() const { return fBtnFavorites; }
    TZelvoBrowseButton *Separator() const { return fSeparator; }
    TZelvoDriveScroll *DriveScroll() const { return fDriveScroll; }
    // The network button and the extra buttons among the drive buttons.
    const QList<TZelvoBrowseButton *> &CustomItems() const { return fCustomItems; }
    // Which history list is open: 1 back, -1 forward, 0 none.
    int OpenHistoryList() const;

    TZelvoHistory *History() const { return fHistory; }
    void SetHistory(TZelvoHistory *history);
    IZelvoFileContainer *Container() const { return fContainer; }
    void SetContainer(IZelvoFileContainer *container) { fContainer = container; }

    void SetOnItemClick(TOnItemClick handler) { fOnItemClick = std::move(handler); }
    void SetOnUpFolderClick(TOnNotify handler) { fOnUpFolderClick = std::move(handler); }
    void SetOnGetCustomDrive(TOnGetCustomDrive handler) { fOnGetCustomDrive = std::move(handler); }

    // The icon size of every drive toolbar: 1 the small image lists, 2 the large ones, any other
    // value the automatic choice. LoadSettings reads it from "Panels"/"ToolbarIconSize".
    static int ToolbarIconSize();
    static void SetToolbarIconSize(int value);
    static void LoadSettings(TTreeFilerNode &settings);

    // Where volume labels are looked up (links named by label to the device); for tests.
    static void SetVolumeLabelFolder(const QString &folder);
    // A drive button's caption: the volume's label, else the last part of its mount point, "/"
    // for the root.
    static QString DriveCaption(const QString &mountPoint, const QString &device);
    // Where a volume opens: the folder last shown on it while that still exists, else its root;
    // empty when the volume has no place. rememberedGone (may be null) tells that a remembered
    // folder was deleted. The drive choosers follow the same rule.
    static QString DriveOpenFolder(const TZelvoDriveInfo &drive, bool *rememberedGone);

    // IZelvoFileContainer
    QObject *GetParentControl() override { return parent(); }
    bool LocateItem(TZelvoFile *, TZelvoFile *) override { return false; }
    void UpdateItem(TZelvoFile *item,
                    TZelvoUpdateType updateType,
                    TZelvoHighLight highLight,
                    qint32 progress) override;
    void BaseFolderChanged(TZelvoFile *, TZelvoFile *) override {}
    TZelvoFile *GetFolderItem() override { return nullptr; }
    TZelvoFile *GetDestination() override { return nullptr; }
    QObject *GetControl() override { return this; }
    bool IsActive() override { return false; }

    void EntryClick(TZelvoBrowseButton *entry) override;
    void FavoriteChosen(TZelvoFile *item) override { doItemClick(item); }
    void ShowHistory(TZelvoBrowseButton *button) override;

protected:
    void ArrangeButtons() override;
    void DropFiles(TZelvoFolder *files, const QPoint &point, TCommonDropEffect effect) override;
    void DropDownRolledUp() override;

private:
    void createFixedButtons(bool withDrives);
    TZelvoBrowseButton *
    addFixedButton(std::unique_ptr<TZelvoFile> item, TZelvoBrowseButtonStyle style, int helpTag);
    TZelvoBrowseButton *addLibraryButton(const QString &iconName,
                                         TZelvoBrowseButtonStyle style,
                                         TSubFolderArrowType arrow,
                                         int helpTag);
    TZelvoBrowseButton *addDriveButton(std::unique_ptr<TZelvoFile> item,
                                       const QString &caption,
                                       int helpTag,
                                       bool custom);
    TZelvoBrowseButton *addVolumeButton(const QString &mountPoint, const QString &device);
    void addCustomDrives();
    void removeDriveButton(int index);
    // Mount points of the listed, mounted volumes with their devices, in the drive list's order.
    QList<std::pair<QString, QString>> mountedVolumes(bool *refreshed);
    QString buttonMountPoint(const TZelvoBrowseButton *button) const;
    void buttonClick(TZelvoBrowseButton *button);
    void driveClick(TZelvoBrowseButton *button);
    void doItemClick(TZelvoFile *item);
    void doUpfolderClick();
    void historyContentChanged();
    void showNoDisk();

    TZelvoBrowseButton *fUpfolderButton = nullptr; // fixed buttons: children of the toolbar
    TZelvoBrowseButton *fBackButton = nullptr;
    TZelvoBrowseButton *fForwardButton = nullptr;
    TZelvoDriveScroll *fDriveScroll = nullptr;
    TZelvoBrowseButton *fBtnPersonal = nullptr;
    TZelvoBrowseButton *fBtnDesktop = nullptr;
    TZelvoBrowseButton *fBtnFavorites = nullptr;
    TZelvoBrowseButton *fSeparator = nullptr;
    bool fBusy = false;
    bool fInitialized = false;
    TOnItemClick fOnItemClick;
    IZelvoFileContainer *fContainer = nullptr;
    TOnNotify fOnUpFolderClick;
    TZelvoHistory *fHistory = nullptr;
    TOnGetCustomDrive fOnGetCustomDrive;
    QList<TZelvoBrowseButton *> fCustomItems; // not owning: they live in fButtons
    TZelvoBrowseButton *fNetworkButton = nullptr;
    TZelvoDrives *fDrives = nullptr; // null: the program's drive list
    int fOpenHistoryList = 0;        // 1 back, -1 forward
    bool fArranging = false;
    // A quick refresh once the drive list's pause is over, when one came too soon after another.
    QTimer *fRefreshRetry = nullptr;
    bool fRetrying = false;
};
