/*
 * Declares options pages that need no controls of their own beyond what the base page offers, and
 * the factory that adds them to the dialog. A boolean page is made through its static creation
 * function, after which the load, save and click overrides work from the stored key description.
 * The toolbar page stores nothing and just reacts to its button.
 */
#pragma once

#include "options/toptionspages.h"

// One on/off key of the settings tree shown as a page whose only control is the enable switch.
class TOptionsPagesBooleanItem : public TOptionsPagesItem
{
    Q_OBJECT
public:
    // Leaves the key, texts and store options unset; CreateAs fills them in.
    explicit TOptionsPagesBooleanItem(TOptionsPagesMain *owner);
    static TOptionsPagesBooleanItem *CreateAs(TOptionsPagesMain *owner,
                                              const QString &tab,
                                              int captionTextIdx,
                                              int infoTextIdx,
                                              const QString &imageName,
                                              const QString &nodeRoot,
                                              const QString &nodeName,
                                              bool defaultValue,
                                              TOptionsPagesStoreOptions storeOptions,
                                              int order,
                                              bool applyAfterSet,
                                              bool warning);

    QString NodeName() const { return fNodeName; }
    QString NodeRoot() const { return fNodeRoot; }
    bool DefaultValue() const { return fDefaultValue; }
    // The kinds of storage in which the key takes part; loads and saves for any other kind are
    // ignored.
    TOptionsPagesStoreOptions StoreOptions() const { return fStoreOptions; }
    // True reports a click through Changed, false through ChangedOnClose.
    bool ApplyAfterSet() const { return fApplyAfterSet; }

    int GetButtons() override { return 2; }
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void ButtonClicked(int button) override;
    void RefreshTexts() override;

private:
    // The node that holds the key: the tree itself when fNodeRoot is empty, else the child of that
    // name.
    TTreeFilerNode *node(TTreeFilerNode &filer) const;

    QString fNodeName;
    QString fNodeRoot;
    // Used when the key is missing from the tree being loaded, not as the switch's state before
    // the first load.
    bool fDefaultValue = false;
    TOptionsPagesStoreOptions fStoreOptions;
    bool fApplyAfterSet = false;
    int fCaptionTextIdx = 0;
    int fInfoTextIdx = 0;
};

// The page whose Options button opens the customisation of the main window's bars.
class TOptionsPagesEditToolbarItem : public TOptionsPagesItem
{
    Q_OBJECT
public:
    explicit TOptionsPagesEditToolbarItem(TOptionsPagesMain *owner);
    int GetButtons() override { return 1; }
    void CreateControls() override;
    void ButtonClicked(int button) override;
    void RefreshTexts() override;
};

// Adds the table's on/off pages and the toolbar editor page.
class TOptionsExtraPagesFactory : public TOptionsPagesFactory
{
public:
    // Returns true in every case.
    static bool CreateItems(TOptionsPagesMain *options);
};
