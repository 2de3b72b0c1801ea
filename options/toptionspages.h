#pragma once

#include "controls/taeropanel.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;
class TOptionsPagesMain;
class TSmootSwitch;
class TTreeFilerNode;

// Where a page loads from or saves to: the settings tree, a theme file, a layout chosen on the
// layout page. Every page decides which of them it honours.
enum TOptionsPagesStoreOption { soNormal, soTheme, soLayout };

class TOptionsPagesStoreOptions
{
public:
    constexpr TOptionsPagesStoreOptions() = default;
    constexpr TOptionsPagesStoreOptions(std::initializer_list<TOptionsPagesStoreOption> options)
    {
        for (TOptionsPagesStoreOption option : options)
            fBits |= 1u << option;
    }
    constexpr bool contains(TOptionsPagesStoreOption option) const
    {
        return fBits & (1u << option);
    }

private:
    unsigned fBits = 0;
};

class TOptionsPagesCustomItem;

// How the dialog makes a page (the class's constructor) and how a factory adds its pages.
using TOptionsPageClass = TOptionsPagesCustomItem *(*)(TOptionsPagesMain *owner);
using TOptionsFactoryClass = bool (*)(TOptionsPagesMain *options);

// Base of factory classes: CreateItems makes pages with the dialog as owner and appends each to
// the dialog's Pages. The base adds nothing.
class TOptionsPagesFactory
{
public:
    static bool CreateItems(TOptionsPagesMain *options) { return false; }
};

// The process-wide registry of page classes and factories, in registration order (the order in
// which the dialog creates pages). Nothing is ever removed. Main thread only.
class TOptionsPages
{
public:
    struct TEntry
    {
        TOptionsPageClass Page = nullptr;
        TOptionsFactoryClass Factory = nullptr;
    };

    void RegisterClass(TOptionsPageClass pageClass);
    void RegisterFactory(TOptionsFactoryClass factoryClass);
    template<class TPage>
    void RegisterClass()
    {
        RegisterClass(
            [](TOptionsPagesMain *owner) -> TOptionsPagesCustomItem * { return new TPage(owner); });
    }
    template<class TFactory>
    void RegisterFactory()
    {
        RegisterFactory(&TFactory::CreateItems);
    }
    const std::vector<TEntry> &Classes() const { return fClasses; }

private:
    std::vector<TEntry> fClasses;
};

// The registry, created on first use.
TOptionsPages &GlobalOptionsPages();
void FreeGlobalOptionsPages();

// One page of the options dialog: a painted panel in the dialog's page column. A page is created
// unbuilt and hidden; the dialog builds it (BuildControls) and loads it (LoadPage) when it is
// first shown, searched or transferred. A page reports a user's change with Changed (applied
// about a second later) or ChangedOnClose (applied when the dialog closes); both do nothing while
// the page loads, so values set by code never report.
class TOptionsPagesCustomItem : public TAeroPanel
{
    Q_OBJECT
public:
    explicit TOptionsPagesCustomItem(TOptionsPagesMain *owner);

    TOptionsPagesMain *Options() const { return fOwner; }
    void SetOptions(TOptionsPagesMain *owner) { fOwner = owner; }
    QSize minimumSizeHint() const override;
    QString Tab() const { return fTab; }
    void SetTab(const QString &value) { fTab = value; }
    int Order() const { return fOrder; }
    bool ControlsCreated() const { return fControlsCreated; }
    bool IsLoading() const { return fIsLoading; }
    QString SearchText() { return GetSearchText(); }

    // The page's tab in the mode: without "|" the Tab text in both modes; with it the part before
    // the first "|" in normal mode, the part after it in wizard mode.
    QString GetActiveTab(bool isWizard) const;
    // CreateControls, then UpdateLayout; once.
    void BuildControls();
    // LoadFromFiler with the loading flag set (cleared also when the load throws).
    void LoadPage(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption);

    virtual void CreateControls();
    virtual void UpdateLayout() {}
    virtual void RefreshTexts() {}
    virtual QString GetSearchText() { return {}; }
    virtual void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) {}
    virtual void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) {}

    // The user changed a value: saved into the settings tree and applied about a second later.
    void Changed();
    // The user changed a value: saved into the settings tree and applied when the dialog closes.
    void ChangedOnClose();
    bool LoadConfiguration(const QString &fileName, TOptionsPagesStoreOption storeOption);
    bool SaveConfiguration(const QString &fileName, TOptionsPagesStoreOption storeOption);
    void LoadConfigurationNode(TTreeFilerNode &node, TOptionsPagesStoreOption storeOption);
    void ApplyConfiguration();
    void TranslateOptions();

protected:
    void SetOrder(int value) { fOrder = value; }
    // The layout the page's own parts stack in (header, control panel).
    QVBoxLayout *PageLayout() const { return fPageLayout; }
    void resizeEvent(QResizeEvent *event) override;

private:
    TOptionsPagesMain *fOwner = nullptr;
    QString fTab;
    bool fControlsCreated = false;
    bool fIsLoading = false;
    int fOrder = 0;
    QVBoxLayout *fPageLayout = nullptr;
};

// The strip that warns on a page: a small warning picture and a bold label.
class TOptionsWarningPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TOptionsWarningPanel(QWidget *parent);
    QString WarningText() const;
    void SetWarningText(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *fPicture;
    QLabel *fLabel;
};

// A page with a header: a 48-pixel picture, a caption and an info text that wraps left of the
// controls beside it; below it the control panel that the page's own controls go into.
class TOptionsPagesImageItem : public TOptionsPagesCustomItem
{
    Q_OBJECT
public:
    explicit TOptionsPagesImageItem(TOptionsPagesMain *owner);

    QString ImageName() const { return fImageName; }
    void SetImageName(const QString &value) { fImageName = value; }
    QString CaptionText() const { return fCaptionText; }
    void SetCaptionText(const QString &value);
    QString InfoText() const { return fInfoText; }
    void SetInfoText(const QString &value);
    bool Warning() const { return fWarning; }
    void SetWarning(bool value) { fWarning = value; }
    QString WarningText() const { return fWarningText; }
    void SetWarningText(const QString &value);
    // The page's colour: also the header's and the control panel's once built.
    void SetPageColor(TColor value);

    void CreateControls() override;
    void UpdateLayout() override;
    void RefreshTexts() override;
    QString GetSearchText() override { return fCaptionText + fInfoText; }
    // Wraps the info label in the width the controls right of it leave free.
    void LayoutInfoLabel();

    QWidget *HeaderPanel() const { return fHeaderPanel; }
    QWidget *ControlPanel() const { return fControlPanel; }
    // The control panel's layout; its left edge lies under the caption.
    QVBoxLayout *ControlLayout() const { return fControlLayout; }
    QLabel *CaptionLabel() const { return fCaptionLabel; }
    QLabel *InfoLabel() const { return fInfoLabel; }
    QLabel *Picture() const { return fPicture; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *fHeaderPanel = nullptr;
    QWidget *fControlPanel = nullptr;
    QVBoxLayout *fControlLayout = nullptr;
    QLabel *fPicture = nullptr;
    TOptionsWarningPanel *fWarningPanel = nullptr;
    QLabel *fCaptionLabel = nullptr;
    QLabel *fInfoLabel = nullptr;
    QString fImageName;
    QString fCaptionText;
    QString fInfoText;
    QString fWarningText;
    bool fWarning = false;
    bool fWarningChanged = false;
};

// A page with header buttons: Options (toggles), an enable switch and Reset, as GetButtons asks
// (bits 1, 2 and 4); ButtonClicked tells which acted (0 switch, 1 Options, 2 Reset).
class TOptionsPagesItem : public TOptionsPagesImageItem
{
    Q_OBJECT
public:
    explicit TOptionsPagesItem(TOptionsPagesMain *owner);

    bool OptionsState() const { return fOptions; }
    bool SettingEnabled() const { return fSettingEnabled; }
    // From code: the switch follows without reporting a change.
    void SetSettingEnabled(bool value);

    void CreateControls() override;
    void RefreshTexts() override;
    virtual int GetButtons() { return 0; }
    virtual void ButtonClicked(int button) {}

    QPushButton *OptionsButton() const { return fOptionsButton; }
    QPushButton *ResetButton() const { return fResetButton; }
    TSmootSwitch *EnableSwitch() const { return fSwitch; }
    // Places the header buttons from the right edge.
    void PlaceButtons();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyEnabledColor();

    QPushButton *fOptionsButton = nullptr;
    QPushButton *fResetButton = nullptr;
    TSmootSwitch *fSwitch = nullptr;
    bool fOptions = false;
    bool fSettingEnabled = false;
};

// The dialog's pages, owned: parent the column they are placed on, owner the dialog.
class TOptionsPagesItemList
{
public:
    TOptionsPagesItemList(QWidget *parent, TOptionsPagesMain *owner);
    ~TOptionsPagesItemList();
    TOptionsPagesItemList(const TOptionsPagesItemList &) = delete;
    TOptionsPagesItemList &operator=(const TOptionsPagesItemList &) = delete;

    // Appends the page hidden on the column, with the dialog as its owner.
    void Add(TOptionsPagesCustomItem *page);
    int Count() const { return int(fPages.size()); }
    TOptionsPagesCustomItem *GetPage(int index) const { return fPages.at(index); }
    // By Order ascending; equal orders keep the order of addition.
    void SortByOrder();
    const QList<TOptionsPagesCustomItem *> &Pages() const { return fPages; }

private:
    QWidget *fParent;
    TOptionsPagesMain *fOwner;
    QList<TOptionsPagesCustomItem *> fPages;
};

// The colours every page shares.
inline constexpr TColor kOptionsPageColor = RGBColor(240, 240, 255);
inline constexpr TColor kOptionsDisabledColor = RGBColor(222, 223, 221);
