#pragma once

#include "controls/icons/tcolor.h"

#include <QString>

#include <stdexcept>
#include <utility>
#include <vector>

class TTreeFilerNode;

// Raised by TZelvoColors for a name that is not in the table and for an entry without text id.
class EZelvoColorError : public std::runtime_error
{
public:
    explicit EZelvoColorError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
    QString message() const { return QString::fromStdString(what()); }
};

// The colours the user can change: each entry has a fixed name (its key in the settings node
// "Colors"), a category, a text id for its display name (with a number for "%d" in it) and a
// default colour. Entries keep the index they were registered with. The options dialog walks
// them grouped by category; painting code asks by name or by index. Main thread only.
class TZelvoColors
{
public:
    TZelvoColors();

    // Appends an entry and answers its index. An empty name adds nothing and answers 0; a text id
    // of 0 raises EZelvoColorError("xxx") and adds nothing. A name already in the table gets a
    // second entry that lookups by name do not find.
    int Add(const QString &name,
            const QString &category,
            int textId,
            TColor color,
            int formatIndex = 0);
    int Count() const { return int(fList.size()); }

    // The current colour of the name (any letter case); clNone for a name not in the table.
    TColor GetColor(const QString &name) const;
    // Raises EZelvoColorError("Color %s not found") for a name not in the table.
    int IndexOfName(const QString &name) const;
    // By index; an index out of range reads clNone or an empty text and is not written.
    TColor GetColorByIndex(int index) const;
    void SetColorByIndex(int index, TColor color);
    TColor GetDefaultColorByIndex(int index) const;
    QString NameByIndex(int index) const;
    // The display name: the language text of the entry's text id, a "%d" in it replaced by the
    // entry's format index.
    QString PrettyNameByIndex(int index) const;

    // Line i of the list sorted by category and then name (both without regard to letter case):
    // its category and its entry index.
    QString CategoryName(int i) const;
    int CategoryColorIndex(int i) const;

    // The override when set, else the colour of the entry "Background".
    TColor BackGroundColor() const;
    void SetBackGroundColor(TColor color) { fBackGroundColor = color; }

    // Reads every colour from the child node "Colors" of the settings tree, with the current
    // colour as default; a "ZebraColor" that is not stored follows the loaded "PanelBackground".
    void LoadSettings(TTreeFilerNode &settings);
    // Writes every colour into the child node "Colors".
    void SaveSettings(TTreeFilerNode &settings) const;
    void RevertToDefault();

    // The table's own entries: the operation types, then the window and panel colours.
    void AddDefaultColors();

private:
    struct Entry
    {
        QString text; // "name=text id,format index"
        TColor color;
    };
    using SortedList = std::vector<std::pair<QString, int>>;
    static bool insertSorted(SortedList &list, const QString &key, int index);
    static int findSorted(const SortedList &list, const QString &key);

    std::vector<Entry> fList;
    std::vector<TColor> fDefaultList;
    SortedList fSortList; // "category-name" -> entry index
    SortedList fIndex;    // name -> entry index
    TColor fBackGroundColor = clNone;
    int iBackground = -1;
};

// The global table, created with its own entries on first use.
TZelvoColors *ZelvoColors();

// The entries the tab strip registers when its module initialises: "TabStandardColor" and the
// thirty "TabDefaultColor0" .. "TabDefaultColor29". Nothing when they are registered already.
void RegisterTabColors(TZelvoColors &colors);
// The entries the toolbar registers when its module initialises: "ToolbarColor1",
// "ToolbarTextColor" and "ToolbarDock". Nothing when they are registered already.
void RegisterToolbarColors(TZelvoColors &colors);
