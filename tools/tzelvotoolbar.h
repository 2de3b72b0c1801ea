#pragma once

#include "filesystem/zelvodropeffects.h"
#include "tools/tzelvobarmanager.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QMimeData;
class TImageList;
class TTreeFilerNode;
class IZelvoFileContainer;
class TZelvoButton;
class TZelvoFile;
class TZelvoFolder;

// The toolbar manager: the program's layer over its bar manager. It gives command buttons their
// icons from the named icon set, keeps each bar's options in its Tag, turns files dropped on a bar
// into user buttons (TZelvoButton), colours the bars, and keeps what the layout file does not
// hold (changed shortcuts, user buttons, bar options) in "Toolbar.xml" beside the layout file
// "ZelvoTB.ini". One serves the program (GlobalToolbar). Main thread only.
class TZelvoToolbar : public QObject
{
    Q_OBJECT

public:
    // One row of the icon table: a command item and the icon it shows.
    struct IconRow
    {
        const char *Item;
        const char *Icon;
    };
    // The 78 rows, grouped by icon.
    static const std::vector<IconRow> &IconTable();

    TZelvoToolbar();
    ~TZelvoToolbar() override;

    TZelvoBarManager *Manager() const { return fManager; }
    // Attaches the bar manager (null detaches): image lists, dock colour, no close buttons, new
    // bars whole-row without options, the original captions recorded, untouched bars given Tag 1.
    void SetManager(TZelvoBarManager *manager);

    // "item=icon" lines of the icon table.
    const QStringList &IconNames() const { return fIconNames; }
    // The icon name of a command item; empty for an item without a row.
    QString IconNameOf(const QString &itemName) const;
    // "name=caption" of every large button as it was when the manager was attached.
    const QStringList &OriginalTitles() const { return fOriginalTitles; }
    TImageList *LargeImageList() const { return fLargeImageList.get(); }
    TImageList *SmallImageList() const { return fSmallImageList.get(); }

    // Told when a user button is clicked.
    std::function<void(TZelvoToolbar *sender, TZelvoButton *button)> OnZelvoButtonEvent;
    // Told after a drop added user buttons (the sender is the bar's window).
    std::function<void(QObject *sender)> OnFileButtonAdded;

    // The container a drop reports to and whose folder takes deletes and packs: the active
    // panel. Unset, the panel collection's active panel.
    std::function<IZelvoFileContainer *()> OnGetActiveContainer;

    bool Gradient() const { return fGradient; }
    void SetGradient(bool value) { fGradient = value; }
    // The "AeroTheme" setting the main window read: 0 and 1 shade the bars, 2 (and anything
    // above) paints them flat.
    int AeroTheme() const { return fAeroTheme; }
    void SetAeroTheme(int value) { fAeroTheme = value; }

    // Gives every large button its icons from the icon table; "BarTools" gets small icons and
    // stretch. A picture is drawn when a bar or menu first shows it, not here.
    void GetImages();
    // Restores shortcuts, user buttons, the layout file and the bar options.
    void ReadFromFiler();
    // Saves the layout file, then "Toolbar.xml".
    void WriteToFiler();
    // The tree "Toolbar.xml" holds, as WriteToFiler saves it.
    void FillTree(TTreeFilerNode &tree) const;
    // A user button for the item at the end of the bar; null (nothing added) for an item that
    // cannot store itself.
    TZelvoButton *AddButton(TZelvoBar *bar, const TZelvoFile &item);
    // Frees every user button that no bar and no sub-menu links to.
    void ClearUnusedLinks();
    // The palette of the bars from the named colours, the gradient and the theme.
    TZelvoBarPalette ComputePalette() const;
    void SetColors();
    void ApplyConfig();
    // Language texts of the bar manager's own entries; see Translated.
    void Translate();
    // The texts Translate set, by their untranslated form ("&Customize...", "Random", ...;
    // "ResetUsageData" for the question before the usage data is reset).
    QString Translated(const QString &text) const { return fTranslated.value(text, text); }
    // Each bar item named suffix + i takes the caption of entry i of the menu (separators
    // skipped). menuItem is not used.
    void TranslateMergedMenu(TZelvoBarItem *menuItem, const QMenu &menu, const QString &suffix);
    // Nothing to do: Qt keeps the actions' shortcuts live.
    void UpdateAccelerators() {}

    // A drop on a bar: on no link, a user button per item (then OnFileButtonAdded); on a user
    // button, its item executes the items (copy, or move for cdeMove); on btnDeleteFiles or
    // btnCompress, the active panel's folder item executes them with otDelete or otArchive; on any
    // other link nothing. True when something was done.
    bool DropFiles(TZelvoBar *bar, int linkIndex, TZelvoFolder *files, TCommonDropEffect effect);
    // The effect a drop on a bar offers: move for Ctrl alone, otherwise copy.
    static TCommonDropEffect DropEffectFor(Qt::KeyboardModifiers modifiers);

private:
    void buttonClicked(TZelvoBarItem *item);
    bool dropData(TZelvoBar *bar,
                  const QPoint &point,
                  const QMimeData *data,
                  Qt::KeyboardModifiers modifiers);
    TZelvoButton *newButton(const QString &name);
    void freeUserButtons();
    IZelvoFileContainer *activeContainer() const;

    QPointer<TZelvoBarManager> fManager;
    QStringList fIconNames;
    QStringList fOriginalTitles;
    std::unique_ptr<TImageList> fLargeImageList;
    std::unique_ptr<TImageList> fSmallImageList;
    QHash<QString, int> fDefaultShortCuts; // item -> shortcut recorded while loading
    QHash<QString, QString> fTranslated;
    bool fGradient = true;
    int fAeroTheme = 0;
};

// The program's toolbar manager, made on first use; FreeGlobalToolbar ends it at program end.
TZelvoToolbar *GlobalToolbar();
void FreeGlobalToolbar();
