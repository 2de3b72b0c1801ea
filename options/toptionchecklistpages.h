#pragma once

#include "foundation/tzelvooperationtype.h"
#include "options/toptionspages.h"

class TCheckedComboBox;

// An image page without header buttons with a check-box drop-down list under its header. A tick
// reports Changed.
class TOptionPageCheckComboxList : public TOptionsPagesImageItem
{
    Q_OBJECT
public:
    explicit TOptionPageCheckComboxList(TOptionsPagesMain *owner);
    void CreateControls() override;
    TCheckedComboBox *CheckListBox() const { return fCheckListBox; }

protected:
    virtual void ListChanged();
    // Appends one entry per operation type from first on; otNewTextFile has no key and no name
    // and is left out.
    void AddOperationEntries(TZelvoOperationType first);

    TCheckedComboBox *fCheckListBox = nullptr;
};

// An item page with header buttons and a check-box drop-down list under its header. A tick
// reports Changed when fApplyOnChanged is set, else ChangedOnClose.
class TOptionPageOptionCheckComboxList : public TOptionsPagesItem
{
    Q_OBJECT
public:
    explicit TOptionPageOptionCheckComboxList(TOptionsPagesMain *owner);
    void CreateControls() override;
    TCheckedComboBox *CheckListBox() const { return fCheckListBox; }

protected:
    virtual void ListChanged();
    void AddOperationEntries(TZelvoOperationType first);

    TCheckedComboBox *fCheckListBox = nullptr;
    bool fApplyOnChanged = false;
};

// Whether the operation dialog shows its list of operation types, and which types it offers.
class TOptionPagesOperationMenu : public TOptionPageOptionCheckComboxList
{
    Q_OBJECT
public:
    explicit TOptionPagesOperationMenu(TOptionsPagesMain *owner);
    int GetButtons() override { return 2; }
    void CreateControls() override;
    void ButtonClicked(int button) override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void RefreshTexts() override;
    QString GetSearchText() override { return CaptionText() + InfoText(); }

protected:
    void ListChanged() override;
};

// The operation types that start without the operation dialog.
class TOptionPageConfirmations : public TOptionPageCheckComboxList
{
    Q_OBJECT
public:
    explicit TOptionPageConfirmations(TOptionsPagesMain *owner);
    void CreateControls() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    QString GetSearchText() override;
    void RefreshTexts() override;

protected:
    void ListChanged() override;
};
