#pragma once

#include "foundation/itranslatable.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class TAeroButton;
class TZelvoFile;

// The icon-pack entry opens this page of the project's site.
inline constexpr char FolderIconPackPage[] = "foldericons";

// Where the "FolderIcons" folder is looked for: the program's data folder, unless a test names
// another (empty: back to the data folder).
void SetFolderIconsRoot(const QString &root);
// The folder holding the icon files of this system's version ("FolderIcons/Windows 10" in the
// program's data folder).
QString FolderIconsFolder();
// The ".ico" files of that folder (extension exactly ".ico"), sorted by name.
QStringList FolderIconFiles();
// The image-list index of an icon file, loaded once into the icon set's small and large lists;
// -1 when it cannot be read. Main thread.
int FolderIconImageIndex(const QString &iconPath);

// Gives a folder its icon, or with an empty icon path takes it away. A library file (".xvf")
// keeps the icon path in its "IconPath"; a disk folder gets "Icon=<path>" in its ".directory"
// (other lines kept; the file goes when nothing else is left). The folder's mode is never
// touched. Views show the change at once. A ".directory" that cannot be written is told with the
// system's reason, and a restart as administrator is offered. True when the icon was stored.
// Main thread.
bool SetFolderIcon(const QString &folderPath, const QString &iconPath);

// One icon entry of the popup: its number as text, the file name without extension as tip.
class TFolderMenuItem : public QAction
{
    Q_OBJECT

public:
    TFolderMenuItem(const QString &filePath, int number, QObject *parent);
    QString FilePath;
};

// The folder icon menu: the icon files as a grid of twenty entries per column, then a
// separator, "remove" and the icon-pack entry. With a folder set, a choice applies at once.
class TZelvoFolderColorPopup : public QMenu
{
    Q_OBJECT

public:
    static constexpr int RowsPerColumn = 20;

    explicit TZelvoFolderColorPopup(QWidget *parent = nullptr);
    ~TZelvoFolderColorPopup() override;

    // The folder changed by a choice (a copy is kept); null: the menu only chooses.
    const TZelvoFile *Folder() const { return fFolder.get(); }
    void SetFolder(const TZelvoFile *folder);
    QString IconPath() const { return fIconPath; }
    bool IsPopulated() const { return fIsPopulated; }

    // Builds the entries once.
    void Populate();
    void Popup(const QPoint &pos);

    // The entries, for the windows tests and the frame.
    QList<TFolderMenuItem *> IconItems() const;
    QAction *RemoveItem() const { return fRemove; }
    QAction *IconPackItem() const { return fIconPack; }
    // The columns of the grid, each a list of entry numbers.
    QList<QList<int>> Columns() const;

    // What a click on an entry does.
    void IconClick(const QString &filePath);
    void RemoveClick();

Q_SIGNALS:
    void OnIconClick();

private:
    std::unique_ptr<TZelvoFile> fFolder;
    QString fIconPath;
    bool fIsPopulated = false;
    QWidget *fGrid = nullptr;
    QAction *fRemove = nullptr;
    QAction *fIconPack = nullptr;
};

// The new-folder operation's icon chooser: a label and a drop-down button showing the chosen
// icon and its name.
class TFolderColorFrame : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    explicit TFolderColorFrame(QWidget *parent = nullptr);
    ~TFolderColorFrame() override;

    TZelvoFolderColorPopup *ColorPopup() const { return fColorPopup; }
    TAeroButton *AeroButton1() const { return fAeroButton1; }
    QLabel *TntLabel1() const { return fTntLabel1; }
    QString IconPath() const;
    // The button's caption and icon.
    QString ButtonCaption() const;
    QImage ButtonIcon() const { return fButtonIcon; }

    void Translate() override;
    void OnIconClick();

private:
    TZelvoFolderColorPopup *fColorPopup = nullptr;
    TAeroButton *fAeroButton1 = nullptr;
    QLabel *fTntLabel1 = nullptr;
    QImage fButtonIcon;
    QString fCaption;
};

// The new-folder operation's frame hooks and the list's item menu submenu.
void RegisterFolderIcons();
void UnregisterFolderIcons();
