/*
 * Keeps the table of user-changeable colours in parallel containers that share one entry index:
 * texts with current colours, default colours, and two sorted lists that lead from a key back to
 * an index. Add appends to them and nothing removes an entry, so an index stays valid as long as
 * the table lives. Lookups by name search the sorted name list first, lookups by index go straight
 * to the entry. LoadSettings reads only the entries present when it runs, so modules with entries
 * of their own have to register them before it.
 */
#include "foundation/tzelvocolors.h"

#include "foundation/languages.h"
#include "foundation/toperationtypesmodule.h"
#include "foundation/ttreefilernode.h"

#include <algorithm>
#include <memory>

namespace {

// The order of both sorted lists. Insertion and search must compare in the same way, otherwise the
// binary search misses entries.
bool zelvoColorsLess(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// Defaults of the thirty numbered tab colours, in number order.
constexpr TColor kZelvoTabDefaultColors[30] = {
    0xFCE5D1, 0xAEF2FF, 0xC7E2D9, 0xD6D4FF, 0xFFC9E0, 0xDBE8BB, 0xB4DFF5, 0xE8D3F5,
    0xE2D3BE, 0xD6C9D1, 0xC2E3F1, 0xC6FFFE, 0xC5EAD1, 0xDAD5AD, 0xACACD6, 0xD3C8C8,
    0xA6BBBF, 0xA1A2B2, 0xC9D2D2, 0xF0BBBC, 0x91E0F2, 0x9BEED5, 0x96C6EA, 0xC2C2C2,
    0xC2C2F0, 0xEBD7CD, 0xDED1F3, 0xA2C3DC, 0xB6B1A8, 0xE6CBC7,
};

} // namespace

TZelvoColors::TZelvoColors() = default;

bool TZelvoColors::insertSorted(SortedList &list, const QString &key, int index)
{
    // Finds the first entry not less than the key: either its equal, which makes the key a
    // duplicate and leaves the list unchanged, or the place where inserting keeps the order.
    const auto it = std::lower_bound(
        list.begin(), list.end(), key, [](const auto &entry, const QString &value) {
            return zelvoColorsLess(entry.first, value);
        });
    if (it != list.end() && QString::compare(it->first, key, Qt::CaseInsensitive) == 0)
        return false;
    list.insert(it, {key, index});
    return true;
}

int TZelvoColors::findSorted(const SortedList &list, const QString &key)
{
    const auto it = std::lower_bound(
        list.begin(), list.end(), key, [](const auto &entry, const QString &value) {
            return zelvoColorsLess(entry.first, value);
        });
    if (it == list.end() || QString::compare(it->first, key, Qt::CaseInsensitive) != 0)
        return -1;
    return it->second;
}

int TZelvoColors::Add(
    const QString &name, const QString &category, int textId, TColor color, int formatIndex)
{
    if (name.isEmpty())
        return 0;
    // Checked before anything is added: an entry without its default and lookups would break
    // every later index.
    if (textId == 0)
        throw EZelvoColorError(QStringLiteral("xxx"));
    const int index = Count();
    fList.push_back({QStringLiteral("%1=%2,%3").arg(name).arg(textId).arg(formatIndex), color});
    fDefaultList.push_back(color);
    // A key already present is not inserted again. The same name under a second category therefore
    // gets its own line in the category list, while the name list keeps pointing to the first
    // entry.
    insertSorted(fSortList, category + u'-' + name, index);
    insertSorted(fIndex, name, index);
    return index;
}

TColor TZelvoColors::GetColor(const QString &name) const
{
    const int index = findSorted(fIndex, name);
    return index < 0 ? clNone : fList[size_t(index)].color;
}

int TZelvoColors::IndexOfName(const QString &name) const
{
    const int index = findSorted(fIndex, name);
    if (index < 0)
        throw EZelvoColorError(QStringLiteral("Color %1 not found").arg(name));
    return index;
}

TColor TZelvoColors::GetColorByIndex(int index) const
{
    return index >= 0 && index < Count() ? fList[size_t(index)].color : clNone;
}

void TZelvoColors::SetColorByIndex(int index, TColor color)
{
    if (index >= 0 && index < Count())
        fList[size_t(index)].color = color;
}

TColor TZelvoColors::GetDefaultColorByIndex(int index) const
{
    return index >= 0 && index < Count() ? fDefaultList[size_t(index)] : clNone;
}

QString TZelvoColors::NameByIndex(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    const QString &text = fList[size_t(index)].text;
    return text.left(text.indexOf(u'='));
}

QString TZelvoColors::PrettyNameByIndex(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    // For the entry "TabDefaultColor7=40513,7" the part after the equals sign splits into the text
    // id 40513 and the format index 7. If that part is not exactly two whole numbers, the fixed
    // name is returned instead.
    const QString &text = fList[size_t(index)].text;
    const QString name = text.left(text.indexOf(u'='));
    const QStringList values = text.mid(text.indexOf(u'=') + 1).split(u',');
    bool idOk = false, formatOk = false;
    const int textId = values.value(0).toInt(&idOk);
    const int format = values.value(1).toInt(&formatOk);
    if (values.size() != 2 || !idOk || !formatOk)
        return name;
    return FormatLangArg(GetLangText(textId), QString::number(format));
}

// Here i is a position in the category list, not an entry index; CategoryColorIndex translates one
// into the other. The first hyphen ends the category, so "Files-FTP" gives "Files", and a category
// must not contain a hyphen itself.
QString TZelvoColors::CategoryName(int i) const
{
    if (i < 0 || i >= int(fSortList.size()))
        return {};
    const QString &key = fSortList[size_t(i)].first;
    return key.left(key.indexOf(u'-'));
}

int TZelvoColors::CategoryColorIndex(int i) const
{
    if (i < 0 || i >= int(fSortList.size()))
        return -1;
    return fSortList[size_t(i)].second;
}

TColor TZelvoColors::BackGroundColor() const
{
    // clNone stands for no override. Until AddDefaultColors has run, iBackground is -1 and
    // GetColorByIndex answers clNone for it.
    return fBackGroundColor != clNone ? fBackGroundColor : GetColorByIndex(iBackground);
}

void TZelvoColors::LoadSettings(TTreeFilerNode &settings)
{
    TTreeFilerNode *colors = settings.GetNodeByName(QStringLiteral("Colors"));
    // Lists without a zebra colour of their own show the panel background.
    TColor panelBackground = clWhite;
    // A pass of its own, so that the panel background is known before ZebraColor needs it,
    // wherever the two stand in the table. Without a PanelBackground entry the zebra default stays
    // clWhite.
    for (int i = 0; i < Count(); ++i) {
        if (NameByIndex(i) == QLatin1String("PanelBackground")) {
            fList[size_t(i)].color = colors->ReadInteger(NameByIndex(i), fList[size_t(i)].color);
            panelBackground = fList[size_t(i)].color;
        }
    }
    for (int i = 0; i < Count(); ++i) {
        // Serves only as the default of the read that follows; a stored ZebraColor still wins.
        if (NameByIndex(i) == QLatin1String("ZebraColor"))
            fList[size_t(i)].color = panelBackground;
        fList[size_t(i)].color = colors->ReadInteger(NameByIndex(i), fList[size_t(i)].color);
    }
}

void TZelvoColors::SaveSettings(TTreeFilerNode &settings) const
{
    TTreeFilerNode *colors = settings.GetNodeByName(QStringLiteral("Colors"));
    for (int i = 0; i < Count(); ++i)
        colors->WriteInteger(NameByIndex(i), fList[size_t(i)].color);
}

void TZelvoColors::RevertToDefault()
{
    // Both lists grow together in Add, so one index serves both. An override set with
    // SetBackGroundColor stays in force.
    for (size_t i = 0; i < fList.size(); ++i)
        fList[i].color = fDefaultList[i];
}

// Meant to run once per table: another run would append second entries that lookups by name do not
// find and would move iBackground to the new one.
void TZelvoColors::AddDefaultColors()
{
    const QString operations = QStringLiteral("Operations");
    for (int type = 0; type < ZelvoOperationTypeCount; ++type)
        Add(QString::fromLatin1(OperationTypeNames[type]),
            operations,
            OperationTypeTextIds[type][0],
            OperationTypeColors[type]);
    const QString general = QStringLiteral("General");
    const QString files = QStringLiteral("Files");
    const QString panel = QStringLiteral("Panel");
    iBackground = Add(QStringLiteral("Background"), general, 40147, 16510691);
    Add(QStringLiteral("FTP"), files, 40030, 12151370);
    Add(QStringLiteral("Search"), files, 40048, 4826276);
    Add(QStringLiteral("StatusBar"), general, 40149, 16510691);
    Add(QStringLiteral("PanelBackground"), panel, 40148, 16777215);
    Add(QStringLiteral("ActiveFocusColor"), panel, 40839, 16750899);
    Add(QStringLiteral("ActiveFocusTextColor"), panel, 40840, 16777215);
    Add(QStringLiteral("InactiveFocusColor"), panel, 40841, 15790320);
    Add(QStringLiteral("InactiveFocusTextColor"), panel, 40842, 0);
    Add(QStringLiteral("SelectionColor"), panel, 40843, 16711680);
    Add(QStringLiteral("InactivePanelColor"), panel, 40867, 16644597);
    Add(QStringLiteral("ZebraColor"), panel, 41324, 16777215);
}

TZelvoColors *ZelvoColors()
{
    static std::unique_ptr<TZelvoColors> colors;
    if (!colors) {
        RefreshOperationTypeTexts();
        colors = std::make_unique<TZelvoColors>();
        colors->AddDefaultColors();
    }
    return colors.get();
}

void RegisterTabColors(TZelvoColors &colors)
{
    if (colors.GetColor(QStringLiteral("TabStandardColor")) != clNone)
        return;
    const QString tabs = QStringLiteral("Tabs");
    colors.Add(QStringLiteral("TabStandardColor"), tabs, 40512, 16442320);
    // The loop number is used in the name, as the place in the colour table and as the format
    // index: entry 3 is TabDefaultColor3 with colour 0xD6D4FF and format index 3.
    for (int i = 0; i < 30; ++i)
        colors.Add(
            QStringLiteral("TabDefaultColor%1").arg(i), tabs, 40513, kZelvoTabDefaultColors[i], i);
}

void RegisterToolbarColors(TZelvoColors &colors)
{
    if (colors.GetColor(QStringLiteral("ToolbarColor1")) != clNone)
        return;
    const QString general = QStringLiteral("General");
    colors.Add(QStringLiteral("ToolbarColor1"), general, 40224, 16510691);
    colors.Add(QStringLiteral("ToolbarTextColor"), general, 40846, 0);
    colors.Add(QStringLiteral("ToolbarDock"), general, 41213, 16510691);
}
