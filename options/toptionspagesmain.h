#pragma once

#include "foundation/itranslatable.h"
#include "options/toptionspages.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TAeroPanel;
class TIndicator;
class TTreeFilerNode;

// What the dialog needs of the windows above it, set when the program registers its modules.
struct TOptionsHooks
{
    // Opens the customisation of the bars of the main window (owner).
    std::function<void(QWidget *owner)> CustomizeToolbar;
    // Registers the quick-access hot key with the main window's handler; false when it could not
    // be (the key registered before stays).
    std::function<bool(const QString &hotKey)> RegisterQuickLocateKey;
    // Sets the window style (0..2) at once: the main window and its bars repaint.
    std::function<void(int style)> SetWindowStyle;
};
TOptionsHooks &OptionsHooks();

enum TOptionsTabMode { otmNormal, otmWizard, otmBoth };

// One tab button of the dialog's left column: a 32-pixel picture and a caption.
class TOptionsPagesTabItem : public QWidget
{
    Q_OBJECT
public:
    explicit TOptionsPagesTabItem(QWidget *parent);

    QString ImageName() const { return fImageName; }
    void SetImageName(const QString &value);
    int TabCaptionIdx() const { return fCaptionIdx; }
    void SetTabCaptionIdx(int value);
    QString TabName() const { return fTabName; }
    void SetTabName(const QString &value) { fTabName = value; }
    TOptionsTabMode TabMode() const { return fTabMode; }
    void SetTabMode(TOptionsTabMode value) { fTabMode = value; }
    QString Caption() const;
    void RefreshTexts();

Q_SIGNALS:
    void OnTabClick(TOptionsPagesTabItem *sender);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString fImageName;
    int fCaptionIdx = 0;
    QLabel *fCaption;
    QLabel *fPicture;
    QString fTabName;
    TOptionsTabMode fTabMode = otmBoth;
};

// The options dialog: tab buttons on the left, a scrolling column of option pages on the right,
// a search over every page and, in wizard mode, Back, Next and Finish over a reduced set of tabs.
// There is no OK or Cancel: a page saves each change into the settings tree at once and the
// dialog applies it (OnApply) about a second later or when it closes. Main thread only.
class TOptionsPagesMain : public QDialog, public ITranslatable
{
    Q_OBJECT
public:
    // Answers whether every settings file was written.
    using TApplyEvent = std::function<bool()>;

    explicit TOptionsPagesMain(QWidget *owner);
    ~TOptionsPagesMain() override;

    QString ActiveTab() const { return fActiveTab; }
    // Shows a tab; an empty value shows the search result of the search field's text.
    void SetActiveTab(const QString &value);
    TOptionsPagesItemList &Pages() { return *fPages; }
    const QList<TOptionsPagesTabItem *> &Tabs() const { return fTabs; }
    void SetOnApply(TApplyEvent value) { fOnApply = std::move(value); }
    void SetOnApplyConfiguration(std::function<void()> value)
    {
        fOnApplyConfiguration = std::move(value);
    }
    bool WizardMode() const { return fWizardMode; }
    void SetWizardMode(bool value);
    bool ApplyOnClose() const { return fApplyOnClose; }
    void SetApplyOnClose() { fApplyOnClose = true; }

    // Shows the dialog modally; afterwards applies once when a change waits for it. Throws
    // std::logic_error without OnApply.
    bool Execute();
    // Offers the theme of the running system's class without showing the dialog.
    void ExecuteThemeUpdate();
    void Translate() override;

    // Lays out the tab buttons shown in the mode.
    void ArrangeTabs();
    void StartApplyTimer();
    void ShowSaving();
    void ApplyConfiguration();
    void LoadConfigurationNode(TTreeFilerNode &node, TOptionsPagesStoreOption storeOption);
    // False, with nothing changed, when the file is there but does not parse.
    bool LoadConfiguration(const QString &fileName, TOptionsPagesStoreOption storeOption);
    bool SaveConfiguration(const QString &fileName, TOptionsPagesStoreOption storeOption);
    void TransferPages(TTreeFilerNode &node, bool load, TOptionsPagesStoreOption storeOption);
    // Saves one page into the settings tree (soNormal).
    void SavePage(TOptionsPagesCustomItem *page);
    void ScrollIntoView(QWidget *page);
    // Closes the dialog (pending changes are applied) and then runs action.
    void CloseThenRun(std::function<void()> action);

    // Builds and loads a page that is not built yet.
    void EnsureBuilt(TOptionsPagesCustomItem *page);
    // The pages placed in the column now, top to bottom.
    QList<TOptionsPagesCustomItem *> ShownPages() const;
    TOptionsPagesTabItem *TabButton(const QString &name) const;
    // The names of the shown tab buttons in list order.
    QStringList ShownTabNames() const;
    // Back (-1) or Next (+1) of the wizard; Finish (0) closes.
    void WizardStep(int step);
    // The apply timer's tick: shows the saving label and applies from the next event-loop turn.
    void ApplyTimerTick();
    // Applies now (the second half of the tick).
    bool ApplyNow();

    QLineEdit *SearchField() const { return fEdit1; }
    QPushButton *BackButton() const { return fBtnBack; }
    QPushButton *NextButton() const { return fBtnNext; }
    QPushButton *FinishButton() const { return fBtnFinish; }
    QLabel *SavingLabel() const { return fLbSaving; }
    QScrollArea *ScrollBox() const { return fSbClient; }
    QTimer &ApplyTimer() { return fTmApply; }
    QTimer &SearchTimer() { return fTmSearch; }
    QTimer &SavedTimer() { return fTmSaved; }
    int SearchCount() const { return fSearchCount; }

Q_SIGNALS:
    // After each OnApply, with its answer.
    void Applied(bool ok);
    // After each search run.
    void Searched();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createTabs();
    void createPages();
    void layoutParts();
    void tabClicked(TOptionsPagesTabItem *tab);
    void searchTimerFired();
    void savedTimerTick();
    void showSettingsFolder();
    bool handleTypedKey(QObject *watched, QKeyEvent *event);
    bool handleWheel(QObject *watched, QWheelEvent *event);
    bool popupOpen() const;

    QString fActiveTab;
    std::unique_ptr<TOptionsPagesItemList> fPages;
    QList<TOptionsPagesTabItem *> fTabs;
    TApplyEvent fOnApply;
    std::function<void()> fOnApplyConfiguration;
    bool fWizardMode = false;
    bool fApplyOnClose = false;
    bool fSavedOk = false;
    bool fApplyQueued = false;
    int fSearchCount = 0;
    std::function<void()> fAfterClose;

    TAeroPanel *fPnlBackground;
    TAeroPanel *fPnlClient;
    TAeroPanel *fPnlTab;
    QScrollArea *fSbClient;
    QWidget *fColumn;
    QVBoxLayout *fColumnLayout;
    QLabel *fLabel1;
    QLineEdit *fEdit1;
    QLabel *fLabel2;
    QLabel *fLbSaving;
    TIndicator *fIndicator1;
    QWidget *fPnWizard;
    QPushButton *fBtnBack;
    QPushButton *fBtnNext;
    QPushButton *fBtnFinish;
    QTimer fTmApply;
    QTimer fTmSearch;
    QTimer fTmSaved;
    int fSavedTag = 0;
};
