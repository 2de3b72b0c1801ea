#pragma once

#include "options/toptionspages.h"

class QCheckBox;
class QComboBox;
class QPushButton;

// A page whose Options button shows a few check boxes of its own under the header.
class TOptionPageCheckBoxes : public TOptionsPagesItem
{
    Q_OBJECT
public:
    explicit TOptionPageCheckBoxes(TOptionsPagesMain *owner);
    int GetButtons() override { return 3; }
    void ButtonClicked(int button) override;
    QString GetSearchText() override;
    const QList<QCheckBox *> &Boxes() const { return fBoxes; }

protected:
    QCheckBox *AddBox(const QString &name, const QString &text);

private:
    QList<QCheckBox *> fBoxes;
};

// The panel-state tabs above the panels.
class TOptionPageStateTabs : public TOptionPageCheckBoxes
{
    Q_OBJECT
public:
    explicit TOptionPageStateTabs(TOptionsPagesMain *owner);
    void CreateControls() override;
    void RefreshTexts() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;

    QCheckBox *cbPinPanelStates = nullptr;
    QCheckBox *cbKeepOriginalPath = nullptr;
};

// The folder tabs of each panel.
class TOptionPageFolderTabs : public TOptionPageCheckBoxes
{
    Q_OBJECT
public:
    explicit TOptionPageFolderTabs(TOptionsPagesMain *owner);
    void CreateControls() override;
    void RefreshTexts() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;

    QCheckBox *cbLimitFolderTabs = nullptr;
    QCheckBox *cbFolderTabPerGroup = nullptr;
};

// The project tabs of each panel.
class TOptionPageProjectTabs : public TOptionPageCheckBoxes
{
    Q_OBJECT
public:
    explicit TOptionPageProjectTabs(TOptionsPagesMain *owner);
    void CreateControls() override;
    void RefreshTexts() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;

    QCheckBox *cbShowProjectPanel = nullptr;
    QCheckBox *cbTabChangePageColor = nullptr;
    QCheckBox *cbActivatePanelOnTab = nullptr;
};

// Base of the image pages with one choice in the header: the list and the button sit at the
// header's right, 35 pixels from its top.
class TOptionPagesHeaderChoice : public TOptionsPagesImageItem
{
    Q_OBJECT
public:
    explicit TOptionPagesHeaderChoice(TOptionsPagesMain *owner);
    QComboBox *cbStyle() const { return fList; }
    QPushButton *btnApply() const { return fButton; }

protected:
    QComboBox *AddList();
    QPushButton *AddButton(const QString &name, const QString &text);
    void resizeEvent(QResizeEvent *event) override;
    void placeControls();

    QComboBox *fList = nullptr;
    QPushButton *fButton = nullptr;
};

// The drawing style of the tab strips; Apply shows it at once.
class TOptionPagesTabStyle : public TOptionPagesHeaderChoice
{
    Q_OBJECT
public:
    explicit TOptionPagesTabStyle(TOptionsPagesMain *owner);
    void CreateControls() override;
    void RefreshTexts() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
};

// When the panels show their selection tools.
class TOptionPagesSelectionTools : public TOptionPagesHeaderChoice
{
    Q_OBJECT
public:
    explicit TOptionPagesSelectionTools(TOptionsPagesMain *owner);
    void CreateControls() override;
    void RefreshTexts() override;
    QString GetSearchText() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    QComboBox *cbPanelTools() const { return fList; }

private:
    QStringList texts() const;
};

// The window style; Apply sets it at once.
class TOptionPagesGradientTheme : public TOptionPagesHeaderChoice
{
    Q_OBJECT
public:
    explicit TOptionPagesGradientTheme(TOptionsPagesMain *owner);
    void CreateControls() override;
    void RefreshTexts() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    // The style a setting outside 0..2 shows: the one the main window starts with here.
    static int DefaultStyle();
};

// How search results show their paths.
class TOptionPagesPathView : public TOptionPagesHeaderChoice
{
    Q_OBJECT
public:
    explicit TOptionPagesPathView(TOptionsPagesMain *owner);
    void CreateControls() override;
    void RefreshTexts() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;

private:
    QStringList texts() const;
};

// A button that opens the download page of the folder icon pack.
class TOptionPagesGradientIconPack : public TOptionPagesHeaderChoice
{
    Q_OBJECT
public:
    explicit TOptionPagesGradientIconPack(TOptionsPagesMain *owner);
    void CreateControls() override;
    void RefreshTexts() override;
    QPushButton *btnDownload() const { return fButton; }
    static QString DownloadAddress();
};
