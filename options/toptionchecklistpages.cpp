/*
 * Runs the settings pages that show operation types as a drop-down list of check boxes and moves
 * the ticks to and from the settings tree. Two small bases create the list and pass each tick to a
 * virtual ListChanged; the operation menu and confirmations pages fill the list, override that
 * hook and store their ticks under the Operations node. Each entry carries its operation type as
 * data, and that number, not the row, finds the key and the caption. CreateControls has to run
 * before loading or saving, because both use the list directly.
 */
#include "options/toptionchecklistpages.h"

#include "foundation/languages.h"
#include "foundation/toperationtypesmodule.h"
#include "foundation/ttreefilernode.h"
#include "options/tcheckedcombobox.h"

#include <QVBoxLayout>

namespace {

// The type is stored as entry data because skipped types make rows and types drift apart. If first
// is 3 and type 5 has no name, type 6 lands in row 2, not row 3.
void addOperationEntries(TCheckedComboBox *list, TZelvoOperationType first)
{
    for (int i = first; i < ZelvoOperationTypeCount; ++i) {
        const auto type = TZelvoOperationType(i);
        // The name doubles as the key in the settings tree, so a type without one could not be
        // stored and gets no entry.
        if (QLatin1String(OperationTypeNames[i]).isEmpty())
            continue;
        // The ampersand marks a shortcut key in Qt texts and has no use in a list entry.
        list->AddEntry(OperationTypeTexts(type, ottTitle).remove(u'&'), i);
    }
}

// The child node keeps the two pages apart, since both use the same operation names as keys.
TTreeFilerNode *operationsNode(TTreeFilerNode &filer, const QString &name)
{
    return filer.GetNodeByName(QStringLiteral("Operations"))->GetNodeByName(name);
}

// def stands in for a key the tree lacks, so a newly added type starts ticked in the operation
// menu (true) and unticked in the confirmations (false).
void loadChecks(TCheckedComboBox *list, TTreeFilerNode *node, bool def)
{
    for (int i = 0; i < list->EntryCount(); ++i)
        list->SetChecked(
            i, node->ReadBool(QLatin1String(OperationTypeNames[list->EntryData(i)]), def));
}

// Unticked entries are written too. Left out, they would read back as the default, which is true
// for the operation menu, and the user's choice would be lost.
void saveChecks(TCheckedComboBox *list, TTreeFilerNode *node)
{
    for (int i = 0; i < list->EntryCount(); ++i)
        node->WriteBool(QLatin1String(OperationTypeNames[list->EntryData(i)]), list->Checked(i));
}

// The parent owns the list through Qt, so the pages keep only a plain pointer and never delete it.
TCheckedComboBox *newList(QWidget *page)
{
    auto *list = new TCheckedComboBox(page);
    list->setObjectName(QStringLiteral("CheckListBox"));
    return list;
}

} // namespace

// ---- bases

TOptionPageCheckComboxList::TOptionPageCheckComboxList(TOptionsPagesMain *owner)
    : TOptionsPagesImageItem(owner)
{}

void TOptionPageCheckComboxList::CreateControls()
{
    TOptionsPagesImageItem::CreateControls();
    fCheckListBox = newList(ControlPanel());
    ControlLayout()->addWidget(fCheckListBox);
    // The lambda calls the virtual ListChanged, so a derived page changes the reaction by
    // overriding it and needs no connection of its own.
    connect(fCheckListBox, &TCheckedComboBox::CheckedChanged, this, [this] { ListChanged(); });
}

// Reports without testing IsLoading; the confirmations page overrides this to add that test.
void TOptionPageCheckComboxList::ListChanged()
{
    Changed();
}

void TOptionPageCheckComboxList::AddOperationEntries(TZelvoOperationType first)
{
    addOperationEntries(fCheckListBox, first);
}

TOptionPageOptionCheckComboxList::TOptionPageOptionCheckComboxList(TOptionsPagesMain *owner)
    : TOptionsPagesItem(owner)
{}

void TOptionPageOptionCheckComboxList::CreateControls()
{
    TOptionsPagesItem::CreateControls();
    fCheckListBox = newList(ControlPanel());
    ControlLayout()->addWidget(fCheckListBox);
    connect(fCheckListBox, &TCheckedComboBox::CheckedChanged, this, [this] { ListChanged(); });
}

void TOptionPageOptionCheckComboxList::ListChanged()
{
    // Ticks set while a tree is being loaded are not the user's changes and must not be reported
    // as such.
    if (IsLoading())
        return;
    if (fApplyOnChanged)
        Changed();
    else
        ChangedOnClose();
}

void TOptionPageOptionCheckComboxList::AddOperationEntries(TZelvoOperationType first)
{
    addOperationEntries(fCheckListBox, first);
}

// ---- operation menu

TOptionPagesOperationMenu::TOptionPagesOperationMenu(TOptionsPagesMain *owner)
    : TOptionPageOptionCheckComboxList(owner)
{
    setObjectName(QStringLiteral("OperationMenuPage"));
    SetTab(QStringLiteral("Settings|x"));
    // The texts RefreshTexts sets; the page's first texts are the same.
    SetCaptionText(GetLangText(41216));
    SetInfoText(GetLangText(41217));
    SetImageName(QStringLiteral("OperationItems"));
    // Lower numbers come first: 200 here, then 210 for the confirmations and 215 for the file
    // associations.
    SetOrder(200);
}

void TOptionPagesOperationMenu::CreateControls()
{
    TOptionPageOptionCheckComboxList::CreateControls();
    // Types numbered below otArchive get no entry, so this page neither offers nor saves them.
    AddOperationEntries(otArchive);
}

void TOptionPagesOperationMenu::ButtonClicked(int button)
{
    // The list follows the page's switch. Disabling it leaves the ticks alone, so they are still
    // there when the switch is turned on again.
    fCheckListBox->setEnabled(SettingEnabled());
    ChangedOnClose();
}

void TOptionPagesOperationMenu::LoadFromFiler(TTreeFilerNode &filer,
                                              TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    // Both defaults are true, so an empty tree gives a visible menu with every entry ticked.
    SetSettingEnabled(filer.ReadBool(QStringLiteral("ShowOperationMenu"), true));
    fCheckListBox->setEnabled(SettingEnabled());
    loadChecks(fCheckListBox, operationsNode(filer, QStringLiteral("VisibleOperations")), true);
}

void TOptionPagesOperationMenu::SaveToFiler(TTreeFilerNode &filer,
                                            TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    filer.WriteBool(QStringLiteral("ShowOperationMenu"), SettingEnabled());
    // The ticks are saved even when the menu is switched off, so the selection survives until it
    // is switched on again.
    saveChecks(fCheckListBox, operationsNode(filer, QStringLiteral("VisibleOperations")));
}

void TOptionPagesOperationMenu::RefreshTexts()
{
    TOptionPageOptionCheckComboxList::RefreshTexts();
    SetCaptionText(GetLangText(41216));
    SetInfoText(GetLangText(41217));
    // Texts can be refreshed before CreateControls has made the list. Captions are looked up again
    // by the stored type, so ticks and row order stay as they are.
    if (fCheckListBox) {
        for (int i = 0; i < fCheckListBox->EntryCount(); ++i)
            fCheckListBox->SetEntryText(
                i,
                OperationTypeTexts(TZelvoOperationType(fCheckListBox->EntryData(i)), ottTitle)
                    .remove(u'&'));
    }
}

// A tick on this page waits for the dialog to close, whatever fApplyOnChanged says.
void TOptionPagesOperationMenu::ListChanged()
{
    if (!IsLoading())
        ChangedOnClose();
}

// ---- confirmations

TOptionPageConfirmations::TOptionPageConfirmations(TOptionsPagesMain *owner)
    : TOptionPageCheckComboxList(owner)
{
    setObjectName(QStringLiteral("ConfirmationsPage"));
    SetTab(QStringLiteral("Settings|x"));
    SetCaptionText(GetLangText(40986));
    SetInfoText(GetLangText(40987));
    SetOrder(210);
    SetImageName(QStringLiteral("GearWarning"));
}

void TOptionPageConfirmations::CreateControls()
{
    TOptionPageCheckComboxList::CreateControls();
    AddOperationEntries(otCopy);
    // Lets the drop-down show all rows without scrolling. It has to follow AddOperationEntries, as
    // it needs the final count.
    fCheckListBox->setMaxVisibleItems(fCheckListBox->EntryCount());
}

void TOptionPageConfirmations::LoadFromFiler(TTreeFilerNode &filer,
                                             TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    // A missing key reads as unticked, so a type starts without its dialog only once the user has
    // ticked it.
    loadChecks(fCheckListBox, operationsNode(filer, QStringLiteral("Confirmations")), false);
}

void TOptionPageConfirmations::SaveToFiler(TTreeFilerNode &filer,
                                           TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    saveChecks(fCheckListBox, operationsNode(filer, QStringLiteral("Confirmations")));
}

QString TOptionPageConfirmations::GetSearchText()
{
    QString text = CaptionText() + InfoText();
    // Adding the entry captions lets a search for an operation's name find this page; before the
    // list exists, only caption and info text count.
    if (fCheckListBox) {
        for (int i = 0; i < fCheckListBox->EntryCount(); ++i)
            text += fCheckListBox->EntryText(i);
    }
    return text;
}

void TOptionPageConfirmations::RefreshTexts()
{
    TOptionPageCheckComboxList::RefreshTexts();
    SetCaptionText(GetLangText(40986));
    SetInfoText(GetLangText(40987));
    if (fCheckListBox) {
        for (int i = 0; i < fCheckListBox->EntryCount(); ++i)
            fCheckListBox->SetEntryText(
                i,
                OperationTypeTexts(TZelvoOperationType(fCheckListBox->EntryData(i)), ottTitle)
                    .remove(u'&'));
    }
}

void TOptionPageConfirmations::ListChanged()
{
    if (!IsLoading())
        ChangedOnClose();
}
