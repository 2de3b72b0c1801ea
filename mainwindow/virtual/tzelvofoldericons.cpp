/*
 * Lets the user give a folder an icon from a set of .ico files, or take it away again. The popup
 * lists the files and passes a click to SetFolderIcon, which changes a virtual library's own
 * settings or a disk folder's directory file and then tells the views. Throughout, an empty icon
 * path means "no icon of its own". The frame uses the same popup without a folder: a click there
 * is only remembered, and whoever made the frame reads the path later. RegisterFolderIcons
 * connects both to the item operations and the list view, and UnregisterFolderIcons takes them out
 * again.
 */
#include "mainwindow/virtual/tzelvofoldericons.h"

#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/browserlauncher.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/programdata.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/virtual/tzelvovirtualfolder.h"
#include "mainwindow/virtual/tzelvovirtuallibraries.h"
#include "operations/zelvoitemoperations.h"
#include "panel/tzelvolistview.h"
#include "platform/directoryicon.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// Linux reports the newest version class: its icons are those of "Windows 10".
QString versionFolderName()
{
    // Tested from the highest down, so each name covers a range: 6 and above, then 4 and 5, then
    // 3, and 0 to 2 fall through to the last.
    const quint8 version = GetWindowsVersion();
    if (version >= 6)
        return QStringLiteral("Windows 10");
    if (version >= 4)
        return QStringLiteral("Windows 7");
    if (version == 3)
        return QStringLiteral("Windows Vista");
    return QStringLiteral("Windows XP");
}

QImage loadIcon(const QString &path, int size)
{
    // The ratio 1.0 makes size count real pixels, whatever the screen's scaling. The image may be
    // smaller than asked, never larger, and is null when the file gives no icon.
    const QIcon icon(path);
    return icon.isNull() ? QImage() : icon.pixmap(QSize(size, size), 1.0).toImage();
}

// Reports the change of a folder to the views.
void reportChanged(const QString &path, quint32 delay)
{
    if (!GlobalContainersAssigned())
        return;
    std::unique_ptr<TZelvoFile> item;
    // Libraries are recognised by their extension in any case of letters, the same test
    // SetFolderIcon uses to choose between the two ways of storing.
    if (path.endsWith(QLatin1String(TZelvoVirtualLibraries::Extension), Qt::CaseInsensitive))
        item = VirtualFolderItemFromPath(path);
    else
        item = DiskFileFromPath(path);
    // release() hands the item over to Update, so it must not be used here afterwards.
    GlobalContainers()->Update(item.release(), utChanged, hlNone, -1, true, delay);
}

bool setLibraryIcon(const QString &path, const QString &iconPath)
{
    bool found = false;
    bool stored = false;
    QString error;
    {
        TZelvoVirtualLibraries &list = GlobalVirtualLibraries();
        // The library pointer belongs to the list, so it is used only while the lock is held. The
        // results are carried out in found, stored and error, and the message and the report to
        // the views come after the block, when the lock is free again.
        TVirtualLibrariesLock lock(list);
        TZelvoVirtualLibrary *library = list.GetLib(path);
        if (!library) {
            // One more try after reading the list again, for a library that the list does not know
            // yet.
            list.Refresh();
            library = list.GetLib(path);
        }
        if (library) {
            found = true;
            library->Refresh();
            stored = library->SetIconPath(iconPath, &error);
        }
    }
    // An unknown library fails without a message; only a failure to store the icon is shown with
    // its reason.
    if (!found)
        return false;
    if (!stored) {
        VirtualFolderDialogs().Message(path + u'\n' + error);
        return false;
    }
    reportChanged(path, 0);
    return true;
}

// The reason, then the offer of a restart as administrator.
void offerElevation(const QString &path, const QString &reason)
{
    const QString text = path + u'\n' + reason + QStringLiteral("\n\n") + GetLangText(41282);
    // Agreeing only requests the restart. The change itself is not tried again here, and the
    // callers answer false either way.
    if (VirtualFolderDialogs().Confirm(text))
        RequestElevation();
}

bool setDiskFolderIcon(const QString &folderPath, const QString &iconPath)
{
    const QString file = folderPath + u'/' + QLatin1String(Platform::DirectoryFileName);
    QByteArray old;
    QFile current(file);
    const bool existed = current.exists();
    if (existed) {
        // An unreadable file ends the attempt: going on with an empty old text would replace the
        // file and lose its other entries.
        if (!current.open(QIODevice::ReadOnly)) {
            offerElevation(file, current.errorString());
            return false;
        }
        old = current.readAll();
        current.close();
    }
    // Works on the whole old text, so entries that have nothing to do with the icon are carried
    // over.
    const QByteArray updated = Platform::WithDirectoryIcon(old, iconPath);
    QString error;
    // Removing the icon deletes the file only if nothing else is left in it; with other entries
    // left, the shortened text is saved by the next branch. Where there was no file, none is
    // created.
    if (iconPath.isEmpty() && Platform::DirectoryTextIsEmpty(updated)) {
        if (existed && !QFile::remove(file)) {
            offerElevation(file, QFile(file).errorString());
            // The views and the icon override are left alone on failure, so they go on showing
            // what is on disk.
            return false;
        }
    } else if (updated != old && !SaveFileReplacing(file, updated, &error, 0666)) {
        offerElevation(file, error);
        return false;
    }
    // The disk is up to date from here on; what follows only concerns the display. A removed icon
    // puts the default folder icon in the override's place.
    if (iconPath.isEmpty()) {
        SetFolderIconOverride(folderPath, ZelvoShellInfo().DefaultFolderIcon());
        reportChanged(folderPath, 0);
    } else {
        // A negative index means the icon could not be put into the image lists. The override then
        // stays as it was, but the views are still told, and the result is true because the icon
        // has been stored.
        const int index = FolderIconImageIndex(iconPath);
        if (index >= 0)
            SetFolderIconOverride(folderPath, index);
        reportChanged(folderPath, 100);
    }
    return true;
}

QString &iconsRoot()
{
    // Created at the first call and shared by the setter and FolderIconsFolder. While it is empty,
    // the FolderIcons folder of the program data is used.
    static QString root;
    return root;
}

} // namespace

void SetFolderIconsRoot(const QString &root)
{
    iconsRoot() = root;
}

QString FolderIconsFolder()
{
    // Only the subfolder of this version, named exactly so.
    const QDir root(iconsRoot().isEmpty() ? GetProgramDataPath(QStringLiteral("FolderIcons"))
                                          : iconsRoot());
    const QString version = versionFolderName();
    // Compares names from a listing instead of asking whether the path exists, so the case of the
    // letters must match even on a file system that ignores it. A missing root lists nothing and
    // gives an empty result.
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    return folders.contains(version) ? root.filePath(version) : QString();
}

QStringList FolderIconFiles()
{
    const QString folder = FolderIconsFolder();
    if (folder.isEmpty())
        return {};
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // The extension is compared with its case: "a.ico" stays, "a.ICO" is dropped.
    names.erase(std::remove_if(names.begin(),
                               names.end(),
                               [](const QString &name) { return !name.endsWith(u".ico"); }),
                names.end());
    QCollator collator;
    // Digits compare as numbers, so "2.ico" comes before "10.ico". This order also decides the
    // numbers shown in the popup.
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), collator);
    QStringList paths;
    for (const QString &name : std::as_const(names))
        paths << folder + u'/' + name;
    return paths;
}

// Loads an icon into the small and large image lists once and answers its index, valid for both,
// or -1. The answer is kept by path, failures included, so asking again neither reads the file nor
// adds a second copy.
int FolderIconImageIndex(const QString &iconPath)
{
    static QHash<QString, int> loaded; // main thread only
    const auto found = loaded.constFind(iconPath);
    if (found != loaded.constEnd())
        return *found;
    int index = -1;
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    TImageList *small = icons ? icons->SmallImageList() : nullptr;
    TImageList *large = icons ? icons->LargeImageList() : nullptr;
    // One index has to serve both lists, which works only while they are equally long: with 40
    // images in each, the new one becomes index 40 in both.
    if (small && large && small->Count() == large->Count()) {
        const QImage smallImage = loadIcon(iconPath, small->Width());
        const QImage largeImage = loadIcon(iconPath, large->Width());
        // Both sizes are loaded before either list is touched, so an icon that lacks one of them
        // leaves the lists as they were.
        if (!smallImage.isNull() && !largeImage.isNull()) {
            index = small->Add(smallImage);
            if (large->Add(largeImage) != index)
                index = -1;
        }
    }
    loaded.insert(iconPath, index);
    return index;
}

// An empty iconPath removes the icon. The result tells whether the change was stored, and an empty
// folder path is refused before anything is touched.
bool SetFolderIcon(const QString &folderPath, const QString &iconPath)
{
    if (folderPath.isEmpty())
        return false;
    if (folderPath.endsWith(QLatin1String(TZelvoVirtualLibraries::Extension), Qt::CaseInsensitive))
        return setLibraryIcon(folderPath, iconPath);
    return setDiskFolderIcon(folderPath, iconPath);
}

// ---- TFolderMenuItem

TFolderMenuItem::TFolderMenuItem(const QString &filePath, int number, QObject *parent)
    : QAction(parent)
    , FilePath(filePath)
{
    setText(QString::number(number));
    // Drops only the last extension: "dark.blue.ico" shows as "dark.blue".
    setToolTip(QFileInfo(filePath).completeBaseName());
    setIcon(QIcon(filePath));
}

// ---- TZelvoFolderColorPopup

TZelvoFolderColorPopup::TZelvoFolderColorPopup(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("ZelvoFolderColorPopup"));
    setTitle(GetLangText(40490));
}

TZelvoFolderColorPopup::~TZelvoFolderColorPopup() = default;

void TZelvoFolderColorPopup::SetFolder(const TZelvoFile *folder)
{
    // A copy of its own, so the popup does not depend on how long the caller keeps its item.
    // Without a folder a click stores nothing on disk and only sets the path and emits the signal.
    fFolder = folder ? folder->Clone() : nullptr;
}

void TZelvoFolderColorPopup::Populate()
{
    // Filled once, whichever caller comes first; icon files added later do not show up in a popup
    // that is already filled.
    if (fIsPopulated)
        return;
    fIsPopulated = true;
    const QStringList files = FolderIconFiles();
    if (!files.isEmpty()) {
        // A menu breaks its columns only at the screen's height: the grid keeps twenty a column.
        fGrid = new QWidget(this);
        fGrid->setObjectName(QStringLiteral("IconGrid"));
        auto *layout = new QGridLayout(fGrid);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(0);
        for (int i = 0; i < files.size(); ++i) {
            // Numbers start at 1 and follow the sorted files. The popup itself is the parent,
            // which is how IconItems finds these items.
            auto *item = new TFolderMenuItem(files[i], i + 1, this);
            // The path is captured by value, since files is gone when the click comes. The menus
            // are closed before IconClick runs, so a message it shows does not appear under an
            // open menu.
            connect(item, &QAction::triggered, this, [this, path = files[i]] {
                // A click inside the grid closes no menu by itself: the whole chain goes.
                for (QWidget *menu = this; qobject_cast<QMenu *>(menu); menu = menu->parentWidget())
                    menu->close();
                IconClick(path);
            });
            auto *button = new QToolButton(fGrid);
            button->setDefaultAction(item);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setAutoRaise(true);
            button->setIconSize(QSize(16, 16));
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // Fills downwards first: with twenty rows, i = 25 lands in row 5 of column 1 and
            // carries the number 26.
            layout->addWidget(button, i % RowsPerColumn, i / RowsPerColumn);
        }
        auto *grid = new QWidgetAction(this);
        // The action takes over ownership of the grid; fGrid only points to it for Columns().
        grid->setDefaultWidget(fGrid);
        addAction(grid);
    }
    addSeparator();
    fRemove = addAction(GetLangText(40196));
    fRemove->setObjectName(QStringLiteral("RemoveIcon"));
    connect(fRemove, &QAction::triggered, this, [this] { RemoveClick(); });
    fIconPack = addAction(GetLangText(41157));
    fIconPack->setObjectName(QStringLiteral("IconPack"));
    connect(fIconPack, &QAction::triggered, this, [] {
        OpenURL(QLatin1String(TZelvoMainCommands::HomePage) + QLatin1String(FolderIconPackPage),
                true);
    });
}

void TZelvoFolderColorPopup::Popup(const QPoint &pos)
{
    // Must come before popup(), which takes the menu's size from the actions it has. popup()
    // returns at once, so the choice arrives through the signal.
    Populate();
    popup(pos);
}

QList<TFolderMenuItem *> TZelvoFolderColorPopup::IconItems() const
{
    return findChildren<TFolderMenuItem *>(Qt::FindDirectChildrenOnly);
}

// Reads the numbers back from the layout itself, column by column: 25 icons at twenty a column
// give 1 to 20 and 21 to 25. Empty cells are passed over, and without icons there is no grid and
// the result is empty.
QList<QList<int>> TZelvoFolderColorPopup::Columns() const
{
    QList<QList<int>> columns;
    const auto *layout = fGrid ? qobject_cast<QGridLayout *>(fGrid->layout()) : nullptr;
    if (!layout)
        return columns;
    for (int column = 0; column < layout->columnCount(); ++column) {
        QList<int> numbers;
        for (int row = 0; row < layout->rowCount(); ++row) {
            QLayoutItem *cell = layout->itemAtPosition(row, column);
            auto *button = cell ? qobject_cast<QToolButton *>(cell->widget()) : nullptr;
            if (button && button->defaultAction())
                numbers << button->defaultAction()->text().toInt();
        }
        if (!numbers.isEmpty())
            columns << numbers;
    }
    return columns;
}

void TZelvoFolderColorPopup::IconClick(const QString &filePath)
{
    // Set before the signal goes out, because its receivers read IconPath(). The signal is emitted
    // even if storing the icon failed.
    fIconPath = filePath;
    if (fFolder)
        SetFolderIcon(fFolder->GetFileSystemPath(), fIconPath);
    Q_EMIT OnIconClick();
}

void TZelvoFolderColorPopup::RemoveClick()
{
    // The same path as IconClick with an empty icon: the cleared path tells receivers to go back
    // to the default.
    fIconPath.clear();
    if (fFolder)
        SetFolderIcon(fFolder->GetFileSystemPath(), QString());
    Q_EMIT OnIconClick();
}

// ---- TFolderColorFrame

TFolderColorFrame::TFolderColorFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FolderColorFrame"));
    resize(ScaleForDpi(428), ScaleForDpi(50));
    setMinimumHeight(ScaleForDpi(50));
    fTntLabel1 = new QLabel(this);
    fTntLabel1->setObjectName(QStringLiteral("TntLabel1"));
    fTntLabel1->move(ScaleForDpi(3), ScaleForDpi(3));
    fAeroButton1 = new TAeroButton(this);
    fAeroButton1->setObjectName(QStringLiteral("AeroButton1"));
    fAeroButton1->setGeometry(ScaleForDpi(3), ScaleForDpi(19), ScaleForDpi(177), ScaleForDpi(25));
    fColorPopup = new TZelvoFolderColorPopup(this);
    // Filled here because the button opens the menu itself, without going through Popup().
    fColorPopup->Populate();
    fAeroButton1->SetDropDownMenu(fColorPopup);
    connect(fColorPopup, &TZelvoFolderColorPopup::OnIconClick, this, [this] { OnIconClick(); });
    RegisterTranslatable(this, true);
    // Shows the starting state, the default folder icon and its caption. The label, button and
    // popup must exist by now, as this and Translate use them.
    OnIconClick();
}

TFolderColorFrame::~TFolderColorFrame()
{
    // Takes the frame off the list before it is gone, so that a later change of language does not
    // call into a destroyed object.
    UnregisterTranslatable(this);
}

QString TFolderColorFrame::IconPath() const
{
    return fColorPopup->IconPath();
}

QString TFolderColorFrame::ButtonCaption() const
{
    return fCaption;
}

void TFolderColorFrame::Translate()
{
    setToolTip(GetLangText(40193));
    fTntLabel1->setText(GetLangText(40195));
    fTntLabel1->adjustSize();
    // With an icon chosen, the caption is the file's name and has no translation, so it is left
    // alone.
    if (IconPath().isEmpty()) {
        fCaption = GetLangText(40194);
        fAeroButton1->SetCaption(fCaption);
    }
}

// Brings the button in line with the popup's current path; also called once by the constructor,
// before there has been a click.
void TFolderColorFrame::OnIconClick()
{
    const QString path = IconPath();
    if (path.isEmpty()) {
        fButtonIcon = QImage();
        TZelvoIconLibrary *icons = GlobalIconLibrary();
        const int folder = ZelvoShellInfo().DefaultFolderIcon();
        // Without an icon library or a valid index the button gets an empty image and shows only
        // its caption.
        if (icons && icons->SmallImageList() && folder >= 0)
            fButtonIcon = icons->SmallImageList()->Image(folder);
        fCaption = GetLangText(40194);
    } else {
        fButtonIcon = loadIcon(path, 16);
        fCaption = QFileInfo(path).completeBaseName();
    }
    fAeroButton1->SetIcon(fButtonIcon);
    fAeroButton1->SetCaption(fCaption);
    fAeroButton1->update();
}

// ---- registration

void RegisterFolderIcons()
{
    // The current set is fetched, three entries are replaced and the whole is stored again, so
    // frames registered by others are kept.
    itemoperations::TItemOperationFrames frames = itemoperations::ItemOperationFrames();
    frames.MakeFolderIconFrame = []() -> QObject * {
        // Made without a parent, so the receiver has to give it one or delete it.
        return new TFolderColorFrame();
    };
    frames.ReadFolderIconFrame = [](QObject *frame, QString &iconPath) {
        // An object of another type answers false and leaves iconPath untouched; true with an
        // empty path means that no icon was chosen.
        auto *chooser = qobject_cast<TFolderColorFrame *>(frame);
        if (!chooser)
            return false;
        iconPath = chooser->IconPath();
        return true;
    };
    frames.SetFolderIcon = [](const QString &folderPath, const QString &iconPath) {
        SetFolderIcon(folderPath, iconPath);
    };
    itemoperations::SetItemOperationFrames(std::move(frames));
    TZelvoListView::SetFolderIconMenuMaker([](QWidget *parent, const TZelvoFile *folder) {
        auto *popup = new TZelvoFolderColorPopup(parent);
        // The folder is set before the menu is handed out, so a click applies to it directly,
        // unlike in the frame.
        popup->SetFolder(folder);
        popup->Populate();
        return static_cast<QMenu *>(popup);
    });
}

void UnregisterFolderIcons()
{
    // Undoes just what RegisterFolderIcons set: an empty maker and three empty entries, with the
    // other frames stored back unchanged.
    TZelvoListView::SetFolderIconMenuMaker({});
    itemoperations::TItemOperationFrames frames = itemoperations::ItemOperationFrames();
    frames.MakeFolderIconFrame = {};
    frames.ReadFolderIconFrame = {};
    frames.SetFolderIcon = {};
    itemoperations::SetItemOperationFrames(std::move(frames));
}
