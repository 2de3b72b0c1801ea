#pragma once

#include "filesystem/tzelvofolder.h"
#include "foundation/itranslatable.h"
#include "foundation/tmirelworkerthread.h"
#include "operations/izelvooperationdialog.h"
#include "operations/tzelvooperationconfig.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TAeroPanel;
class TFilterFrame;
class TOperationPathBar;
struct TOperationDialogSettings;
class TTreeFilerNode;
class TZelvoExpandFileThread;
class TZelvoFileCollection;
class TZelvoFilter;
class TZelvoOperationClass;
class TZelvoRollUp;

// Makes the job that counts the selection's totals. Tests put one in that holds the count.
using TExpandThreadFactory
    = std::function<TZelvoExpandFileThread *(void *owner,
                                             const TZelvoFileCollection &files,
                                             bool includeSubFolders,
                                             const TZelvoFilter *filter,
                                             TMirelWorkerThread::TWorkDoneEvent onWorkDone)>;

// The one modal window between a request to run an operation and the operation object: it picks
// the operation class, lists the types the selection allows, shows the destination, the option
// boxes, the non-stop policies, the file filter and the class's own options frame, counts the
// selection's totals in the background, and on OK builds the operation with every choice
// applied. Types the user marked as confirmed, callers asking for direct execution and classes
// declaring ooExecuteDirect skip the window. Its choices are remembered in "Operations.xml".
//
// The handler drives one request at a time: Initialize, SetRequest, Execute, then
// CreateOperation or CreateOperationXML, then Finalize. Main thread only; the totals count runs
// on a worker job whose result comes back on the main thread, and a count started for choices
// that have since changed is dropped, never handed to the operation.
class TOperationDialog : public QDialog, public IZelvoOperationDialog, public ITranslatable
{
    Q_OBJECT

public:
    enum TSection { spOptions, spFilters, spExtra };

    explicit TOperationDialog(QWidget *parent = nullptr);
    ~TOperationDialog() override;

    // IZelvoOperationDialog
    bool IsActive() const override;
    void Initialize(TZelvoFolderPtr &sourceFolder, TZelvoFolderPtr &destinationFolder) override;
    void SetRequest(TZelvoOperationType operationType,
                    bool canLink,
                    const QString &destinationSpecification,
                    std::unique_ptr<TZelvoOperationExtraOptions> extraOptions,
                    bool pauseActive) override;
    bool Execute() override;
    TZelvoOperation *CreateOperation(TZelvoBaseProcess *process) override;
    QString CreateOperationXML() override;
    TZelvoOperationExOptions OperationExOptions() const override { return fOperationExOptions; }
    void Finalize() override;

    // The settings tree's rows (read at start-up and after every change of the options).
    void LoadSettings(TTreeFilerNode &settings);
    void ApplySettings(const TOperationDialogSettings &settings);
    void Translate() override;

    // Chooses the class for type and shows what it offers; nothing changes when no class serves
    // the request.
    void SelectOperationType(TZelvoOperationType type);
    // The option frames' channel: 1 closes with OK, 2 and 3 disable and enable OK, 4 shows totals
    // "folders,files,bytes", 5 and 6 disable and enable the path bar; other codes are ignored.
    void DialogNotifyEvent(QObject *sender, int option, const QString &data);
    // Index 0: the option's box is enabled; 1: it is checked. Nothing (false) for an option
    // without a box.
    bool GetOptionBool(TZelvoOperationOption option, int index) const;
    void SetOptionBool(TZelvoOperationOption option, int index, bool value);

    TZelvoOperationTypes AutoConfirmOperation() const { return fAutoConfirmOperation; }
    void SetAutoConfirmOperation(TZelvoOperationTypes value) { fAutoConfirmOperation = value; }
    TZelvoOperationTypes VisibleOperation() const { return fVisibleOperation; }
    bool HideOperations() const { return fHideOperations; }
    void SetHideOperations(bool value) { fHideOperations = value; }
    TZelvoOperationOptions AvailableOptions() const { return fAvailableOptions; }
    void SetAvailableOptions(TZelvoOperationOptions value);
    // The checked boxes of available options.
    TZelvoOperationOptions OperationOptions() const;
    void SetOperationOptions(TZelvoOperationOptions value);
    int NonStopError() const;
    void SetNonStopError(int value);
    int NonStopConflict() const;
    void SetNonStopConflict(int value);
    bool ShowLogAfterOperations() const;
    void SetShowLogAfterOperations(bool value);
    QString DisplayTxt() const;
    TZelvoOperationType OperationType() const { return fOperationType; }
    void SetOperationType(TZelvoOperationType value) { fOperationType = value; }
    bool LinkActive() const { return fLinkActive; }
    void SetLinkActive(bool value) { fLinkActive = value; }
    QString DestinationSpecification() const { return fDestinationSpecification; }
    void SetDestinationSpecification(const QString &value) { fDestinationSpecification = value; }
    TZelvoOperationExtraOptions *ExtraOptions() const { return fExtraOptions.get(); }
    void SetExtraOptions(std::unique_ptr<TZelvoOperationExtraOptions> value);
    TZelvoFolder *Source() const { return fSource.get(); }
    TZelvoFolder *Destination() const { return fDestination.get(); }
    TZelvoFolder *ExpandedSource() const { return fExpandedSource.get(); }
    const TZelvoOperationClass *OperationClass() const { return fOperationClass; }
    // The filter frame's filter, or null while there is no frame.
    const TZelvoFilter *Filter() const;
    bool ExtraPanelOpen() const { return fExtraPanelOpen; }
    bool FilterPanelOpen() const { return fFilterPanelOpen; }
    bool OptionsPanelOpen() const { return fOptionsPanelOpen; }
    TTreeFilerNode *Configuration() const { return fConfiguration.get(); }
    // Where the remembered choices live; OperationsFileName() unless a test moved it.
    void SetConfigurationFile(const QString &fileName) { fConfigurationFile = fileName; }

    // The controls, for the scripted user of the tests.
    QCheckBox *OptionBox(TZelvoOperationOption option) const { return fCheckBoxes[option]; }
    TAeroPanel *OperationEntry(TZelvoOperationType type) const { return OperationPanel[type]; }
    QWidget *OperationColumn() const { return AeroPanel2; }
    QComboBox *ErrorActionCombo() const { return cbErrorAction; }
    QComboBox *ConflictActionCombo() const { return cbConflictAction; }
    QPushButton *OkButton() const { return BitBtn3; }
    QPushButton *CancelButton() const { return BitBtn4; }
    QLabel *TotalsLabel() const { return lbOperationSize; }
    QLabel *UndoWarning() const { return lbUndoWarning; }
    TOperationPathBar *PathBar() const { return fBrowse; }
    TFilterFrame *FilterFrame() const { return FilterFrame1; }
    TZelvoRollUp *SectionRollUp(TSection section) const { return SettingsPanel[section]; }
    QWidget *Section(TSection section) const { return SettingsClientPanel[section]; }
    // The installed options frame, or null.
    QWidget *OptionsFrame() const { return fOptionsFrame; }

    void SetExpandThreadFactory(TExpandThreadFactory factory)
    {
        fExpandThreadFactory = std::move(factory);
    }

Q_SIGNALS:
    // The totals line changed to a completed count (the worker's, the listed items' or a frame's).
    void TotalsUpdated();

public Q_SLOTS:
    // Checks a typed destination first: one that cannot be resolved is said and the dialog stays.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void buildSection(TSection section, int captionId);
    void createPathBar();
    void createFilterFrame();
    void readDestination();
    void installOptionsFrame(QWidget *frame);
    void removeOptionsFrame();
    void updateNonStopControls();
    // The line beside the buttons: no undo, or for a delete whether the items go to the trash.
    void updateUndoLine();
    void layoutSection(TSection section);
    void layoutOptions();
    void clientPanelResize();
    void updateTotals();
    void endCount();
    void countDone(TMirelWorkerThread *sender, int generation);
    void showTotals(qint64 files, qint64 folders, qint64 bytes, const QString &suffix = {});
    void filterChanged();
    void optionClicked(TZelvoOperationOption option);
    void loadConfiguration();
    void saveConfiguration();
    void fillConfig();
    QString folderText() const;
    TColor operationColor(TZelvoOperationType type) const;

    TZelvoOperationTypes fAutoConfirmOperation;
    TZelvoOperationTypes fVisibleOperation{otCopy, otDelete, otMove, otNewFolder};
    bool fHideOperations = false;
    bool fGenerateWebCompatibleArchiveName = false;
    TZelvoOperationDialogConfig Config;
    TZelvoOperationOptions fAvailableOptions;
    // The request's, or defaults when the caller gave none.
    std::unique_ptr<TZelvoOperationExtraOptions> fExtraOptions;
    std::array<QCheckBox *, ZelvoOperationOptionCount> fCheckBoxes{};
    TOperationPathBar *fBrowse = nullptr;
    TZelvoFolderPtr fDestination;
    TZelvoOperationType fOperationType = otCopy;
    TZelvoFolderPtr fSource;
    QString fDestinationSpecification;
    std::array<TAeroPanel *, ZelvoOperationTypeCount> OperationPanel{};
    std::array<TAeroPanel *, ZelvoOperationTypeCount> OperationImagePanel{};
    std::array<TZelvoRollUp *, 3> SettingsPanel{};
    std::array<QWidget *, 3> SettingsClientPanel{};
    int OperationHeight = 0;
    TFilterFrame *FilterFrame1 = nullptr;
    const TZelvoOperationClass *fOperationClass = nullptr;
    bool fLinkActive = false;
    TZelvoOperationExOptions fOperationExOptions;
    int BaseWidth = 0;
    TZelvoFolderPtr fExpandedSource;
    std::unique_ptr<TTreeFilerNode> fConfiguration;
    bool fExtraPanelOpen = true;
    bool fFilterPanelOpen = false;
    bool fOptionsPanelOpen = true;

    QWidget *fOptionsFrame = nullptr; // child of the extra section
    int fExtraMinHeight = 0;
    bool fExecuting = false;
    bool fRegisteredOwner = false;
    bool fSelecting = false;
    // Raised at every count start: a completed count of an older number is stale.
    int fCountGeneration = 0;
    // The path bar's text when the type was last selected.
    QString fSelectedText;
    QString fConfigurationFile;
    TExpandThreadFactory fExpandThreadFactory;

    QWidget *ButtonPanel = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QCheckBox *cbShowLogAfterOperations = nullptr;
    QLabel *imUndoWarning = nullptr;
    QLabel *lbUndoWarning = nullptr;
    QWidget *AeroPanel2 = nullptr;
    QWidget *AeroPanel3 = nullptr;
    QWidget *Panel2 = nullptr;
    TAeroPanel *apInformation = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *lbOperationSize = nullptr;
    QWidget *FlowPanel1 = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *cbErrorAction = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *cbConflictAction = nullptr;
};

// The program's dialog, made on first use; freed by FreeGlobalOperationDialog at program end.
TOperationDialog *GlobalOperationDialog();
void FreeGlobalOperationDialog();
// True once GlobalOperationDialog has made the dialog.
bool OperationDialogMade();

// Puts the dialog in place of the handler's direct path (StartOperations then shows it), and
// takes it out again. The dialog itself is made when the handler first brings it a request.
// Main thread, with the application object made.
void RegisterOperationDialog();
void UnregisterOperationDialog();
// The main window's LoadSettings: the dialog's rows of the settings tree, kept for the dialog
// until it is made.
void LoadOperationDialogSettings(TTreeFilerNode &settings);
