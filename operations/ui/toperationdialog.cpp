#include "operations/ui/toperationdialog.h"

#include "controls/aeropaint.h"
#include "controls/icons/thiresicon.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taeropanel.h"
#include "controls/tzelvorollup.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvoexpandfilethread.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/sizetexts.h"
#include "foundation/tmirelworkerthreads.h"
#include "foundation/toperationtypesmodule.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvocolors.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvooperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/operationdialogmemory.h"
#include "operations/ui/tfilterframe.h"
#include "operations/ui/toperationoptionsframe.h"
#include "operations/ui/toperationpathbar.h"
#include "operations/zelvooperationhooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QVBoxLayout>

#include <optional>

namespace {

constexpr TColor kUnselectedColor = 9079176;
constexpr TColor kRollUpColor = 13487565;
constexpr int kEntryGap = 4;
constexpr int kEntryHeight = 25;
constexpr int kImageWidth = 20;
constexpr int kCaptionWidth = 107;
constexpr int kColumnWidth = 145;
constexpr int kRollUpHeight = 20;
constexpr int kBoxesPerColumn = 3;
// A guard against a folder that claims every name exists.
constexpr int kMaxNewFolderNames = 10000;

// Indexed by TZelvoOperationOption, so the ids must stay in the order of that enumeration.
constexpr int kOptionCaptionIds[ZelvoOperationOptionCount]
    = {40383, 40384, 40385, 40386, 40387, 40388, 40389, 40650, 40997};
// The position in this table is the combo index, which is saved as ErrorAction and cast to
// TZelvoNonStopError. Reordering the ids would change the meaning of saved settings.
constexpr int kErrorActionIds[] = {41054, 41055};
// The line beside the buttons: "This operation does not support undo"; for a delete, where the
// items go.
constexpr int kTextNoUndo = 41126;
constexpr int kTextToTrash = 42688;
constexpr int kTextForGood = 42689;
// The totals line with one file, one folder, or both ("%s files, %s folders, %s" is 40960).
constexpr int kTextOneFile = 42690;
constexpr int kTextOneFolder = 42691;
constexpr int kTextOneFileOneFolder = 42692;
// Positions matter here as well: the index is saved as ConflictAction and cast to
// TZelvoNonStopConflict.
constexpr int kConflictActionIds[] = {41056, 40277, 41057, 40008, 40564};

// "&" before the first n of the caption, or " (&n)" after it when it has none.
QString withNewerAccelerator(const QString &caption)
{
    // The first n counts wherever it stands and in either case: "Only newer" has it at index 1 and
    // becomes "O&nly newer", while "Update" has none and becomes "Update (&n)".
    const qsizetype n = caption.indexOf(u'n', 0, Qt::CaseInsensitive);
    if (n >= 0)
        return caption.left(n) + u'&' + caption.mid(n);
    return FormatLangText(QStringLiteral("%s (&%s)"), {caption, QStringLiteral("n")});
}

void fillCombo(QComboBox *combo, const int *ids, int count)
{
    // Clearing the combo loses its selection, so the index is kept and put back after the new
    // texts are in. A combo filled for the first time has index -1, which the clamp turns into 0,
    // the first entry.
    const int index = combo->currentIndex();
    combo->clear();
    for (int i = 0; i < count; ++i)
        combo->addItem(GetLangText(ids[i]));
    combo->setCurrentIndex(std::clamp(index, 0, count - 1));
}

// The worker's expansion as a folder of the source's class, so that an operation can take it as
// its source: the items move over with their relative folders.
TZelvoFolderPtr folderOf(const TZelvoFolder &source, TZelvoFileCollection &expanded)
{
    // Each item ends up in the new folder or, when InsertItem refuses it, is deleted here.
    TZelvoFolderPtr folder = source.Clone(true);
    for (int i = 0; i < expanded.Count(); ++i) {
        TZelvoFile *item = expanded.GetFiles(i);
        if (!folder->InsertItem(item, expanded.GetRelativeFolder(i)))
            delete item;
    }
    // The items no longer belong to the collection, so it has to let go of its pointers without
    // deleting them.
    expanded.Clear(false);
    return folder;
}

// Null until GlobalOperationDialog makes the dialog, and null again after
// FreeGlobalOperationDialog.
TOperationDialog *gDialog = nullptr;
// The settings tree's rows read while the dialog was not made yet; it takes them when made.
std::optional<TOperationDialogSettings> gPendingSettings;

// Stands in the handler for the dialog until a request needs it: the window with all its frames
// is a large part of a start that may never see an operation.
class TOperationDialogOnDemand final : public IZelvoOperationDialog
{
public:
    // Answered without making the dialog, since one that does not exist cannot be active. The
    // calls below go through GlobalOperationDialog and make it when needed.
    bool IsActive() const override { return gDialog && gDialog->IsActive(); }
    void Initialize(TZelvoFolderPtr &sourceFolder, TZelvoFolderPtr &destinationFolder) override
    {
        GlobalOperationDialog()->Initialize(sourceFolder, destinationFolder);
    }
    void SetRequest(TZelvoOperationType operationType,
                    bool canLink,
                    const QString &destinationSpecification,
                    std::unique_ptr<TZelvoOperationExtraOptions> extraOptions,
                    bool pauseActive) override
    {
        GlobalOperationDialog()->SetRequest(
            operationType, canLink, destinationSpecification, std::move(extraOptions), pauseActive);
    }
    bool Execute() override { return GlobalOperationDialog()->Execute(); }
    TZelvoOperation *CreateOperation(TZelvoBaseProcess *process) override
    {
        return GlobalOperationDialog()->CreateOperation(process);
    }
    QString CreateOperationXML() override { return GlobalOperationDialog()->CreateOperationXML(); }
    TZelvoOperationExOptions OperationExOptions() const override
    {
        return GlobalOperationDialog()->OperationExOptions();
    }
    void Finalize() override { GlobalOperationDialog()->Finalize(); }
};

// The handler is given the address of this object, and UnregisterOperationDialog recognises its
// own registration by that address.
TOperationDialogOnDemand gOnDemand;

} // namespace

// The order matters: SetAvailableOptions puts check boxes into panels made by buildWindow, and
// Translate sets texts on those same controls, so registration for translation comes last.
TOperationDialog::TOperationDialog(QWidget *parent)
    : QDialog(parent)
    , fConfiguration(std::make_unique<TTreeFilerNode>())
{
    setObjectName(QStringLiteral("OperationDialog"));
    buildWindow();
    // Options frames get Config from the operation class and report back through this callback, so
    // they need not know the dialog. It captures this and must not be called after the dialog is
    // gone.
    Config.DialogNotifyEvent = [this](QObject *sender, int option, const QString &data) {
        DialogNotifyEvent(sender, option, data);
    };
    SetAvailableOptions(
        {ooIncludeSubfolders, ooUseFilters, ooCRCCheck, ooClearAttributes, ooOnlyNewerFiles});
    RegisterTranslatable(this, true);
}

TOperationDialog::~TOperationDialog()
{
    UnregisterTranslatable(this);
    // Counts are stopped before the members go, because their completion callback captures this.
    endCount();
    if (fRegisteredOwner)
        WorkerThreads().UnregisterThreadOwner(this);
}

void TOperationDialog::buildWindow()
{
    resize(ScaleForDpi(670), ScaleForDpi(488));
    // Kept as the minimum width with the operation column shown. SelectOperationType subtracts the
    // column's width from it when the column is hidden.
    BaseWidth = width();
    // The window stays transparent until showEvent has finished the layout.
    setWindowOpacity(0);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *Panel1 = new QWidget(this);
    auto *columns = new QHBoxLayout(Panel1);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    outer->addWidget(Panel1, 1);

    AeroPanel2 = new QWidget(Panel1);
    AeroPanel2->setObjectName(QStringLiteral("AeroPanel2"));
    AeroPanel2->setFixedWidth(ScaleForDpi(kColumnWidth));
    AeroPanel2->setAutoFillBackground(true);
    columns->addWidget(AeroPanel2);
    // Makes one picture and one caption per operation type, stored at the type's own number. They
    // start hidden at height 0; SelectOperationType shows the ones that apply and moves them into
    // place.
    for (int i = 0; i < ZelvoOperationTypeCount; ++i) {
        auto *image = new TAeroPanel(AeroPanel2);
        auto *caption = new TAeroPanel(AeroPanel2);
        image->setGeometry(ScaleForDpi(8), 0, ScaleForDpi(kImageWidth), ScaleForDpi(kEntryHeight));
        caption->setGeometry(
            ScaleForDpi(8 + kImageWidth), 0, ScaleForDpi(kCaptionWidth), ScaleForDpi(kEntryHeight));
        caption->setObjectName(QStringLiteral("apOperation%1").arg(i));
        caption->SetFontColor(clWhite);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        image->SetImages(OperationTypeImages());
        image->SetImageIndex(i);
        image->SetColor(operationColor(TZelvoOperationType(i)));
        caption->SetColor(operationColor(TZelvoOperationType(i)));
        // The panels' mouse presses arrive in eventFilter, which derives the operation type from
        // the array index.
        image->installEventFilter(this);
        caption->installEventFilter(this);
        image->hide();
        caption->hide();
        OperationImagePanel[i] = image;
        OperationPanel[i] = caption;
    }

    AeroPanel3 = new QWidget(Panel1);
    auto *right = new QVBoxLayout(AeroPanel3);
    const int border = ScaleForDpi(5);
    right->setContentsMargins(border, border, border, border);
    right->setSpacing(0);
    columns->addWidget(AeroPanel3, 1);

    Panel2 = new QWidget(AeroPanel3);
    auto *header = new QGridLayout(Panel2);
    header->setContentsMargins(0, 0, 0, ScaleForDpi(5));
    header->setHorizontalSpacing(ScaleForDpi(5));
    header->setVerticalSpacing(ScaleForDpi(2));
    apInformation = new TAeroPanel(Panel2);
    apInformation->setObjectName(QStringLiteral("apInformation"));
    apInformation->setFixedHeight(ScaleForDpi(kEntryHeight));
    apInformation->SetFontColor(clWhite);
    QFont bold = apInformation->font();
    bold.setBold(true);
    apInformation->setFont(bold);
    Image1 = new QLabel(Panel2);
    Image1->setFixedSize(ScaleForDpi(32), ScaleForDpi(32));
    lbOperationSize = new QLabel(Panel2);
    lbOperationSize->setObjectName(QStringLiteral("lbOperationSize"));
    header->addWidget(apInformation, 0, 0, 1, 2);
    header->addWidget(Image1, 1, 0, 2, 1, Qt::AlignTop);
    // The path bar goes to row 1, column 1 (createPathBar).
    header->addWidget(lbOperationSize, 2, 1);
    right->addWidget(Panel2);

    buildSection(spOptions, 30018);
    buildSection(spFilters, 30038);
    buildSection(spExtra, 0);
    right->addWidget(SettingsClientPanel[spOptions]);
    right->addWidget(SettingsClientPanel[spFilters]);
    right->addWidget(SettingsClientPanel[spExtra]);
    right->addStretch(1);
    // Stays hidden until installOptionsFrame gets a frame to put in it.
    SettingsClientPanel[spExtra]->hide();

    // The flow panel, labels and combos in this section have no layout object; layoutOptions
    // computes their positions.
    QWidget *options = SettingsClientPanel[spOptions];
    FlowPanel1 = new QWidget(options);
    FlowPanel1->setObjectName(QStringLiteral("FlowPanel1"));
    Label1 = new QLabel(options);
    cbErrorAction = new QComboBox(options);
    cbErrorAction->setObjectName(QStringLiteral("cbErrorAction"));
    Label2 = new QLabel(options);
    cbConflictAction = new QComboBox(options);
    cbConflictAction->setObjectName(QStringLiteral("cbConflictAction"));

    ButtonPanel = new QWidget(this);
    ButtonPanel->setFixedHeight(ScaleForDpi(40));
    auto *buttons = new QHBoxLayout(ButtonPanel);
    buttons->setContentsMargins(ScaleForDpi(10), 0, ScaleForDpi(5), 0);
    buttons->setSpacing(ScaleForDpi(10));
    imUndoWarning = new QLabel(ButtonPanel);
    imUndoWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    lbUndoWarning = new QLabel(ButtonPanel);
    lbUndoWarning->setObjectName(QStringLiteral("lbUndoWarning"));
    lbUndoWarning->setFont(bold);
    // Two lines rather than a cut sentence when the window is narrow.
    lbUndoWarning->setWordWrap(true);
    cbShowLogAfterOperations = new QCheckBox(ButtonPanel);
    cbShowLogAfterOperations->setObjectName(QStringLiteral("cbShowLogAfterOperations"));
    BitBtn3 = new QPushButton(ButtonPanel);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    // As the default button it also answers Enter, which is why accept checks again whether it is
    // enabled.
    BitBtn3->setDefault(true);
    BitBtn4 = new QPushButton(ButtonPanel);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    for (QPushButton *button : {BitBtn3, BitBtn4})
        button->setMinimumWidth(ScaleForDpi(87));
    buttons->addWidget(imUndoWarning);
    buttons->addWidget(lbUndoWarning);
    buttons->addStretch(1);
    buttons->addWidget(cbShowLogAfterOperations);
    buttons->addWidget(BitBtn3);
    buttons->addWidget(BitBtn4);
    outer->addWidget(ButtonPanel);
    connect(BitBtn3, &QPushButton::clicked, this, &TOperationDialog::accept);
    connect(BitBtn4, &QPushButton::clicked, this, &TOperationDialog::reject);

    // Both need what was built above: the path bar goes into the grid of Panel2, and the filter
    // frame goes into the filter section below its roll-up header.
    createPathBar();
    createFilterFrame();
}

// A section is a client panel with a roll-up header at its top. Opening or closing the header
// changes the panel's fixed height, which starts at the closed size: 20 + 2 = 22 at a scale of
// 100%.
void TOperationDialog::buildSection(TSection section, int captionId)
{
    auto *panel = new QWidget(AeroPanel3);
    panel->setObjectName(section == spOptions   ? QStringLiteral("OptionsClientPanel")
                         : section == spFilters ? QStringLiteral("FiltersClientPanel")
                                                : QStringLiteral("ExtraClientPanel"));
    panel->setFixedHeight(ScaleForDpi(kRollUpHeight) + 2);
    auto *rollUp = new TZelvoRollUp(panel);
    rollUp->setGeometry(0, 0, panel->width(), ScaleForDpi(kRollUpHeight));
    rollUp->SetColor(kRollUpColor);
    rollUp->SetFontColor(clWhite);
    QFont bold = rollUp->font();
    bold.setBold(true);
    rollUp->setFont(bold);
    // The pictures are optional; without an icon library or its small image list the header simply
    // has none.
    if (TZelvoIconLibrary *icons = GlobalIconLibrary(); icons && icons->SmallImageList()) {
        rollUp->SetImages(icons->SmallImageList());
        rollUp->SetOpenImageIndex(icons->OpenImageIndex());
        rollUp->SetCloseImageIndex(icons->CloseImageIndex());
    }
    // The extra section passes 0 here and gets its caption later, from the tool tip of the
    // installed frame.
    if (captionId)
        rollUp->SetCaption(GetLangText(captionId));
    // No layout manages the inside of the panel, so eventFilter watches its resize events and
    // passes the new width on.
    panel->installEventFilter(this);
    connect(rollUp, &TZelvoRollUp::OnOpenChanged, this, [this, section] {
        // The extra section's state is the user's only while the dialog is up.
        if (section == spExtra && isVisible())
            fExtraPanelOpen = SettingsPanel[spExtra]->IsOpen();
        clientPanelResize();
    });
    SettingsPanel[section] = rollUp;
    SettingsClientPanel[section] = panel;
}

void TOperationDialog::createPathBar()
{
    // Initialize calls this for each request, so the old bar, with anything typed into it, is
    // replaced by a new one. On the first call the pointer is null and the delete does nothing.
    delete fBrowse;
    fBrowse = CreateOperationPathBar(Panel2);
    // The cast relies on buildWindow having given Panel2 a QGridLayout.
    static_cast<QGridLayout *>(Panel2->layout())->addWidget(fBrowse, 1, 1);
    // The type stays the same, but a different destination can lead the handler to another
    // operation class, so the selection runs again. The same holds for typed text below.
    connect(fBrowse, &TOperationPathBar::OnItemClick, this, [this] {
        SelectOperationType(fOperationType);
    });
    connect(fBrowse, &TOperationPathBar::OnEditorChanged, this, [this] {
        SelectOperationType(fOperationType);
    });
}

void TOperationDialog::createFilterFrame()
{
    // Replaced for each request like the path bar, so a filter set for one operation does not
    // carry over to the next.
    delete FilterFrame1;
    QWidget *section = SettingsClientPanel[spFilters];
    FilterFrame1 = new TFilterFrame(section);
    FilterFrame1->setGeometry(
        0, SettingsPanel[spFilters]->height(), section->width(), FilterFrame1->ComputeHeight());
    // A filter being edited no longer matches a count made before: it must not reach the operation.
    connect(FilterFrame1, &TFilterFrame::OnFilterChanging, this, [this] {
        // The new generation makes countDone drop a count that is still running with the older
        // filter. Without an expanded source, CreateOperation hands over fSource instead. This
        // covers the delay between the edit and OnFilterChanged, during which the user can already
        // press OK.
        ++fCountGeneration;
        fExpandedSource.reset();
    });
    connect(FilterFrame1, &TFilterFrame::OnFilterChanged, this, &TOperationDialog::filterChanged);
    layoutSection(spFilters);
}

bool TOperationDialog::IsActive() const
{
    // fExecuting also covers the moments inside exec when the window is not on screen.
    return isVisible() || fExecuting;
}

// Takes over both folders, leaving the caller's pointers empty, and clears what the previous
// request left behind. SetRequest and Execute rely on this clean start.
void TOperationDialog::Initialize(TZelvoFolderPtr &sourceFolder, TZelvoFolderPtr &destinationFolder)
{
    if (!fRegisteredOwner) {
        // Needed before any count starts, since worker threads are tied to their owner. Finalize
        // undoes it, and the flag prevents a second registration when Initialize is called twice
        // without Finalize.
        WorkerThreads().RegisterThreadOwner(this);
        fRegisteredOwner = true;
    }
    createPathBar();
    createFilterFrame();
    BitBtn3->setEnabled(true);
    BitBtn4->setEnabled(true);
    BitBtn3->setFocus();
    // An empty set deletes every option box, so no check mark of the last request survives.
    SetAvailableOptions({});
    SetExtraOptions(nullptr);
    fSource.reset();
    fDestination.reset();
    fExpandedSource.reset();
    fDestinationSpecification.clear();
    // With no current class, the next SelectOperationType cannot take its early return for an
    // unchanged class and sets everything up.
    fOperationClass = nullptr;
    fOperationExOptions = {};
    fLinkActive = false;
    fSource = std::move(sourceFolder);
    fDestination = std::move(destinationFolder);
}

void TOperationDialog::SetRequest(TZelvoOperationType operationType,
                                  bool canLink,
                                  const QString &destinationSpecification,
                                  std::unique_ptr<TZelvoOperationExtraOptions> extraOptions,
                                  bool)
{
    // Values are just stored here; Execute acts on them. Initialize has to come first, because it
    // clears the specification, the link flag and the extra options.
    fOperationType = operationType;
    fLinkActive = canLink;
    fDestinationSpecification = destinationSpecification;
    SetExtraOptions(std::move(extraOptions));
}

void TOperationDialog::SetExtraOptions(std::unique_ptr<TZelvoOperationExtraOptions> value)
{
    fExtraOptions = std::move(value);
}

// Returns true when the operation may go ahead, either confirmed by the user or allowed to run
// without asking. False means that there is no source, no class was found, or the user cancelled.
bool TOperationDialog::Execute()
{
    if (!fSource)
        return false;
    setWindowOpacity(0);
    // Loaded before the selection, because the class receives this tree when it makes its options
    // frame.
    loadConfiguration();
    if (fDestination)
        fBrowse->SetFolder(fDestination->Folder(), fDestinationSpecification);
    // Makes an empty set when the request brought none, so the code below can use the pointer
    // without a test.
    if (!fExtraOptions)
        fExtraOptions = std::make_unique<TZelvoOperationExtraOptions>();
    SelectOperationType(fOperationType);
    if (!fOperationClass)
        return false;

    // Any one of three things skips the window: the class itself, the user's list of automatically
    // confirmed types, or the request. The selection above has already set class, options and
    // destination, so CreateOperation works as it does after OK.
    const bool direct = fOperationClass->GetOperationExOptions().contains(ooExecuteDirect)
                        || fAutoConfirmOperation.contains(fOperationType)
                        || fExtraOptions->ExecuteDirect();
    if (direct) {
        // Nobody is asked for a name here, so a free one is searched for. The loop ends when the
        // name does not exist, when the folder cannot tell, or after 10000 attempts.
        if (fOperationType == otNewFolder) {
            fDestinationSpecification = QStringLiteral("New Folder");
            bool exists = false;
            for (int tries = 0;
                 tries < kMaxNewFolderNames
                 && fSource->OperationItemExists(fDestinationSpecification, exists) && exists;
                 ++tries)
                fDestinationSpecification = NextNumberedName(fDestinationSpecification);
        }
        return true;
    }

    SettingsPanel[spFilters]->SetIsOpen(fFilterPanelOpen);
    // The dialog is not on screen yet, so isVisible would be false for each section. isVisibleTo
    // tells whether the section would show once the dialog does.
    if (SettingsClientPanel[spExtra]->isVisibleTo(this))
        SettingsPanel[spExtra]->SetIsOpen(fExtraPanelOpen);
    SettingsPanel[spOptions]->SetIsOpen(fOptionsPanelOpen);
    updateTotals();
    // The totals were started just before, so a count may still be running while the window is up
    // and when it closes; endCount below stops it on OK and on cancel alike.
    fExecuting = true;
    const bool confirmed = exec() == QDialog::Accepted;
    fExecuting = false;
    endCount();
    if (!confirmed)
        return false;
    // The open states of the filter and options sections are remembered after OK; a cancelled
    // dialog returns above and keeps the earlier ones.
    fFilterPanelOpen = SettingsPanel[spFilters]->IsOpen();
    fOptionsPanelOpen = SettingsPanel[spOptions]->IsOpen();
    if (SettingsClientPanel[spExtra]->isVisibleTo(this))
        fExtraPanelOpen = SettingsPanel[spExtra]->IsOpen();
    return true;
}

void TOperationDialog::accept()
{
    // An options frame that disabled OK holds the dialog: Enter must not confirm it either.
    if (!BitBtn3->isEnabled())
        return;
    // A typed destination is checked while the user can still correct it.
    if (fBrowse->isVisibleTo(this) && fBrowse->Edited()) {
        // ResolveDestinationFolder hands out a folder that has to be released or stored. The
        // failing path releases it, reports the text and returns, so the dialog stays open.
        const QString text = fBrowse->Text();
        TZelvoFolder *folder = nullptr;
        QString specification;
        if (!ResolveDestinationFolder(
                fSource.get(), text, fGenerateWebCompatibleArchiveName, folder, specification)
            || !folder) {
            if (folder)
                folder->Release();
            MessageDlgViaHook(FormatLangArg(GetLangText(40079), text),
                              TMsgDlgType::mtError,
                              TMsgDlgButtons{mbOK},
                              0);
            return;
        }
        // The text differs from the one the current class was chosen for, so the selection runs
        // again and resolves it itself; this folder is not needed for that. With unchanged text
        // the class still fits, and the folder is stored directly.
        if (text != fSelectedText) {
            // The class sees the typed destination.
            folder->Release();
            SelectOperationType(fOperationType);
        } else {
            fDestination.reset(folder);
            fDestinationSpecification = specification;
        }
    }
    QDialog::accept();
}

// Brings fDestination and its specification up to date with the path bar. Typed text comes first,
// then the chosen item; a bar with neither changes nothing.
void TOperationDialog::readDestination()
{
    if (fBrowse->Edited()) {
        TZelvoFolder *folder = nullptr;
        QString specification;
        const bool resolved = ResolveDestinationFolder(fSource.get(),
                                                       fBrowse->Text(),
                                                       fGenerateWebCompatibleArchiveName,
                                                       folder,
                                                       specification);
        // A half-typed destination leaves the one before in place.
        if (resolved && folder) {
            // The folder passes into fDestination, which drops the one before.
            fDestination.reset(folder);
            fDestinationSpecification = specification;
            fBrowse->SetFolder(folder->Folder(), specification);
        } else if (folder) {
            folder->Release();
        }
    } else if (const TZelvoFile *item = fBrowse->FolderItem()) {
        // If no folder can be made from the item, the previous destination folder stays. The
        // specification follows the bar in either case.
        if (TZelvoFolder *folder
            = GlobalFolders().CreateFolder(const_cast<TZelvoFile *>(item), false, false))
            fDestination.reset(folder);
        fDestinationSpecification = fBrowse->Specification();
    }
}

// Works in two stages. The first reads the destination, finds the class and refreshes the
// operation column; the second runs when the class differs from the current one and rebuilds
// options, frame and captions. When no class fits, the type and class selected before stay in
// force.
void TOperationDialog::SelectOperationType(TZelvoOperationType type)
{
    if (!fSource || fSelecting)
        return;
    // Setting the path bar below may raise its events again.
    fSelecting = true;
    // Clears the flag on each way out, including the early returns below. If it stayed set, later
    // selections would be ignored.
    const auto unlock = qScopeGuard([this] { fSelecting = false; });
    // Read first, because readDestination can set the bar's folder anew. A specification the user
    // typed must not be replaced by the class's default further down.
    const bool edited = fBrowse->Edited();
    readDestination();
    TZelvoOperationHandler *handler = GlobalOperationHandler();
    // A request that names its own target operation bypasses the handler's choice.
    const TZelvoOperationClass *operationClass
        = fExtraOptions && fExtraOptions->TargetOperation()
              ? fExtraOptions->TargetOperation()
              : handler->GetOperation(
                  type, fSource.get(), fDestination.get(), fDestinationSpecification);
    if (!operationClass)
        return;
    fOperationType = type;

    const bool exclusive = fExtraOptions && fExtraOptions->ExclusiveOperationType();
    int top = ScaleForDpi(5);
    for (int i = 0; i < ZelvoOperationTypeCount; ++i) {
        const auto entry = TZelvoOperationType(i);
        // An entry appears when the settings make it visible and the handler can carry it out for
        // these folders. An exclusive request narrows the column to its own type.
        const bool shown
            = fVisibleOperation.contains(entry) && (!exclusive || entry == type)
              && handler->CanHandle(
                  entry, true, fSource.get(), fDestination.get(), fDestinationSpecification);
        OperationPanel[i]->setVisible(shown);
        OperationImagePanel[i]->setVisible(shown);
        if (!shown)
            continue;
        // Shown entries close up without gaps for hidden ones. At 100% the first stands at 5 and
        // each takes 25 + 4, so the next two stand at 34 and 63.
        OperationPanel[i]->move(OperationPanel[i]->x(), top);
        OperationImagePanel[i]->move(OperationImagePanel[i]->x(), top);
        // The caption of the chosen type keeps its own colour and the others turn to the
        // unselected one; the pictures keep theirs.
        OperationPanel[i]->SetColor(entry == type ? operationColor(entry) : kUnselectedColor);
        top += OperationPanel[i]->height() + ScaleForDpi(kEntryGap);
    }
    // With the same class the options stay as they are, so changing just the destination does not
    // reset the user's check marks.
    if (operationClass == fOperationClass)
        return;

    // The old frame belongs to the previous class and goes before the new class becomes current.
    removeOptionsFrame();
    fBrowse->setEnabled(true);
    const bool hideColumn = exclusive || fHideOperations;
    AeroPanel2->setVisible(!hideColumn);
    // At 100% the window may shrink to 670 - 145 = 525 without the column.
    setMinimumWidth(hideColumn ? BaseWidth - AeroPanel2->width() : BaseWidth);
    OperationHeight = top;
    AeroPanel2->setMinimumHeight(hideColumn ? 0 : top);
    fOperationClass = operationClass;

    // The class answers the questions below for a given Config, so it has to hold the new type and
    // folders first.
    fillConfig();
    SetAvailableOptions(operationClass->GetAvailableOperationOptions(Config));
    fOperationExOptions = operationClass->GetOperationExOptions(Config);
    // The class's default fills in the specification unless the user typed a destination, which
    // then stands.
    if (!edited)
        fDestinationSpecification
            = ExpandStorageNameTemplate(operationClass->GetDefaultSpecification(Config),
                                        fSource.get(),
                                        fGenerateWebCompatibleArchiveName);
    // Three sources are layered: the class's defaults, then the user's recycle bin preference for
    // undo, and last the extra options of the request. The boxes must exist already, since
    // SetOptionBool ignores an option without one.
    TZelvoOperationOptions options = operationClass->GetDefaultOperationOptions(Config);
    if (fAvailableOptions.contains(ooAllowUndo))
        options.set(ooAllowUndo, handler->DefaultDeleteToRecycleBin());
    SetOperationOptions(
        TZelvoOperationExtraOptions::CombineOperationOptions(fExtraOptions.get(), options));
    updateUndoLine();
    if (fAvailableOptions.contains(ooLinked) && fLinkActive)
        SetOptionBool(ooLinked, 1, true);

    // The cast gives null when the class has no options frame, and installOptionsFrame then hides
    // the extra section.
    installOptionsFrame(
        qobject_cast<QWidget *>(operationClass->GetOptionsFrame(Config, fConfiguration.get())));
    updateNonStopControls();

    if (!fBrowse->Edited()) {
        // A new folder has no destination to show, so the bar gets null, as it does when no
        // destination is set.
        const TZelvoFile *shown
            = fOperationType != otNewFolder && fDestination ? fDestination->Folder() : nullptr;
        const bool specified = fOperationExOptions.contains(ooDestinationSpecification);
        fBrowse->SetFolder(shown, specified ? fDestinationSpecification : QString());
    }
    fBrowse->SetEditorReadOnly(!fOperationExOptions.contains(ooDestinationSpecification));

    const TColor color = operationColor(type);
    apInformation->SetColor(color);
    fBrowse->SetHighlightColor(AdjustLightness(color, 35));
    fBrowse->update();
    // Deleting, changing attributes and burning hide the bar. accept tests its visibility, so it
    // checks no typed path for them.
    fBrowse->setVisible(type != otDelete && type != otAttributes && type != otBurn);

    const int imageSize = ScaleForDpi(32);
    // Picks the icon size for the scaled picture: 32 at 100%, 48 at 150%, 64 at 200%. Sizes
    // between use the smaller icon, so 40 at 125% is enlarged from the 32 one.
    const TZelvoIconSize size = imageSize > 63 ? ic64 : imageSize > 47 ? ic48 : ic32;
    Image1->clear();
    if (TZelvoIconLibrary *icons = GlobalIconLibrary())
        if (THiResIcon *icon
            = icons->GetIcon(operationClass->GetOperationText(Config, ottIconName), size);
            icon && !icon->Empty())
            Image1->setPixmap(QPixmap::fromImage(icon->Handle().scaled(
                imageSize, imageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));

    const QString folder = folderText();
    setWindowTitle(
        FormatLangArg(GetLangText(40392), operationClass->GetOperationText(Config, ottTitle)));
    QString display;
    // The text names the folder alone when the class works without selected items, the item and
    // the folder for one item, and otherwise the number of items and the folder.
    if (fOperationExOptions.contains(ooNoSourceSelection))
        display = FormatLangArg(operationClass->GetOperationText(Config, ottDialogSingle), folder);
    else if (fSource->Count() == 1)
        display = FormatLangText(operationClass->GetOperationText(Config, ottDialogSingle),
                                 {fSource->GetFiles(0)->GetName(), folder});
    else
        display = FormatLangText(operationClass->GetOperationText(Config, ottDialogMultiple),
                                 {QString::number(fSource->Count()), folder});
    apInformation->SetCaption(display);
    // accept compares the bar with this text to see whether the destination changed after the
    // class was chosen.
    fSelectedText = fBrowse->Text();
    clientPanelResize();
}

// The folder, option and filter pointers in Config are borrowed from this dialog's members. They
// have to be filled in again once those members are replaced.
void TOperationDialog::fillConfig()
{
    Config.Operation = fOperationType;
    Config.SourceFolder = fSource.get();
    Config.DestinationFolder = fDestination.get();
    Config.DestinationText = fDestinationSpecification;
    Config.ExtraOptions = fExtraOptions.get();
    // A null filter means that the box is unchecked or absent. The pointer leads into the filter
    // frame, which keeps the object while it lives; its next Filter call overwrites the contents.
    Config.Filter = GetOptionBool(ooUseFilters, 1) && FilterFrame1
                        ? const_cast<TZelvoFilter *>(&FilterFrame1->Filter())
                        : nullptr;
    Config.IncludeSubFolders = GetOptionBool(ooIncludeSubfolders, 1);
}

QString TOperationDialog::folderText() const
{
    const QString name = fSource && fSource->Folder() ? fSource->Folder()->GetName() : QString();
    // A source without a named folder gets a general text instead of an empty gap in the caption.
    return name.isEmpty() ? GetLangText(40391) : name;
}

TColor TOperationDialog::operationColor(TZelvoOperationType type) const
{
    // A colour set under the operation's name goes before the built-in table, which is indexed by
    // type.
    const QString name = QString::fromLatin1(OperationTypeNames[type]);
    TZelvoColors *colors = ZelvoColors();
    if (!name.isEmpty() && colors->IndexOfName(name) >= 0)
        return colors->GetColor(name);
    return OperationTypeColors[type];
}

// Makes the boxes match the given set. A box whose option stays available is kept with its check
// mark; one that is no longer offered is deleted, and GetOptionBool then reads it as false.
void TOperationDialog::SetAvailableOptions(TZelvoOperationOptions value)
{
    fAvailableOptions = value;
    for (int i = 0; i < ZelvoOperationOptionCount; ++i) {
        const auto option = TZelvoOperationOption(i);
        if (!value.contains(option)) {
            delete fCheckBoxes[i];
            fCheckBoxes[i] = nullptr;
            continue;
        }
        if (fCheckBoxes[i])
            continue;
        auto *box = new QCheckBox(FlowPanel1);
        box->setObjectName(QStringLiteral("cbOption%1").arg(i));
        const QString caption = GetLangText(kOptionCaptionIds[i]);
        box->setText(option == ooOnlyNewerFiles ? withNewerAccelerator(caption) : caption);
        // Qt does not show a child added to a window already on screen, so it is shown explicitly.
        box->show();
        // The clicked signal comes from the user or from click(), not from setChecked.
        // SetOperationOptions can therefore set all boxes without starting a count for each.
        connect(box, &QCheckBox::clicked, this, [this, option] { optionClicked(option); });
        fCheckBoxes[i] = box;
    }
    // Filters alone do not justify the options section, because their own section is shown and
    // filterChanged checks the hidden box.
    const bool showOptions = !value.isEmpty() && value != TZelvoOperationOptions{ooUseFilters};
    SettingsClientPanel[spOptions]->setVisible(showOptions);
    SettingsClientPanel[spFilters]->setVisible(value.contains(ooUseFilters));
    layoutOptions();
}

TZelvoOperationOptions TOperationDialog::OperationOptions() const
{
    TZelvoOperationOptions options;
    for (int i = 0; i < ZelvoOperationOptionCount; ++i)
        if (GetOptionBool(TZelvoOperationOption(i), 1))
            options.include(TZelvoOperationOption(i));
    return options;
}

void TOperationDialog::SetOperationOptions(TZelvoOperationOptions value)
{
    // Goes through all options, so those missing from the set are unchecked. Options without a box
    // are skipped inside SetOptionBool.
    for (int i = 0; i < ZelvoOperationOptionCount; ++i)
        SetOptionBool(TZelvoOperationOption(i), 1, value.contains(TZelvoOperationOption(i)));
}

// Index 0 asks whether the box is enabled, any other index whether it is checked. An option that
// is not available gives false for both.
bool TOperationDialog::GetOptionBool(TZelvoOperationOption option, int index) const
{
    const QCheckBox *box = fCheckBoxes[option];
    if (!box || !fAvailableOptions.contains(option))
        return false;
    return index == 0 ? box->isEnabled() : box->isChecked();
}

void TOperationDialog::SetOptionBool(TZelvoOperationOption option, int index, bool value)
{
    QCheckBox *box = fCheckBoxes[option];
    if (!box || !fAvailableOptions.contains(option))
        return;
    if (index == 0)
        box->setEnabled(value);
    else
        box->setChecked(value);
    // setChecked raises no clicked signal, so the controls that depend on this box are updated by
    // hand.
    if (option == ooNonStop)
        updateNonStopControls();
}

int TOperationDialog::NonStopError() const
{
    return cbErrorAction->currentIndex();
}

void TOperationDialog::SetNonStopError(int value)
{
    // Saved files can hold any number: with two entries, 7 becomes 1 and -3 becomes 0.
    cbErrorAction->setCurrentIndex(std::clamp(value, 0, cbErrorAction->count() - 1));
}

int TOperationDialog::NonStopConflict() const
{
    return cbConflictAction->currentIndex();
}

void TOperationDialog::SetNonStopConflict(int value)
{
    cbConflictAction->setCurrentIndex(std::clamp(value, 0, cbConflictAction->count() - 1));
}

bool TOperationDialog::ShowLogAfterOperations() const
{
    return cbShowLogAfterOperations->isChecked();
}

void TOperationDialog::SetShowLogAfterOperations(bool value)
{
    cbShowLogAfterOperations->setChecked(value);
}

QString TOperationDialog::DisplayTxt() const
{
    return apInformation->Caption();
}

const TZelvoFilter *TOperationDialog::Filter() const
{
    return FilterFrame1 ? &FilterFrame1->Filter() : nullptr;
}

void TOperationDialog::updateUndoLine()
{
    const bool undo = GetOptionBool(ooAllowUndo, 1) || fOperationExOptions.contains(ooSupportsUndo);
    // A delete says where the items go: to the trash only with its box checked, whatever undo
    // the class offers otherwise.
    const bool deleting = fOperationType == otDelete;
    // A delete with the undo box checked shows the trash text without the warning picture;
    // unchecked, it shows the other text with the picture. Other operations show the line and the
    // picture only when undo is missing.
    const bool toTrash = deleting && GetOptionBool(ooAllowUndo, 1);
    const QString text = !deleting ? GetLangText(kTextNoUndo)
                         : toTrash ? GetLangText(kTextToTrash)
                                   : GetLangText(kTextForGood);
    lbUndoWarning->setText(text);
    lbUndoWarning->setToolTip(text);
    imUndoWarning->setToolTip(text);
    imUndoWarning->setVisible(deleting ? !toTrash : !undo);
    lbUndoWarning->setVisible(deleting || !undo);
}

void TOperationDialog::optionClicked(TZelvoOperationOption option)
{
    // Options not named here change neither the totals nor other controls.
    if (option == ooAllowUndo)
        updateUndoLine();
    else if (option == ooIncludeSubfolders || option == ooUseFilters)
        updateTotals();
    else if (option == ooNonStop)
        updateNonStopControls();
}

void TOperationDialog::filterChanged()
{
    QCheckBox *box = fCheckBoxes[ooUseFilters];
    // Editing the filter turns the filter option on. click() is used instead of setChecked because
    // it raises clicked, which leads through optionClicked to one recount. Without a box nothing
    // happens.
    if (GetOptionBool(ooUseFilters, 1))
        updateTotals();
    else if (box)
        box->click(); // its click recounts
}

void TOperationDialog::updateNonStopControls()
{
    const QCheckBox *box = fCheckBoxes[ooNonStop];
    // isHidden is used because it also works while the dialog itself is not on screen, when
    // isVisible would be false for the box.
    const bool visible = box && !box->isHidden();
    const bool enabled = box && box->isChecked();
    for (QWidget *control : {static_cast<QWidget *>(Label1),
                             static_cast<QWidget *>(cbErrorAction),
                             static_cast<QWidget *>(Label2),
                             static_cast<QWidget *>(cbConflictAction)}) {
        control->setVisible(visible);
        control->setEnabled(enabled);
    }
    // The row of combos adds to the section's height when it appears, so the options are laid out
    // again.
    layoutOptions();
}

void TOperationDialog::layoutOptions()
{
    // Boxes flow top to bottom, then left to right.
    int x = 0;
    int y = 0;
    int row = 0;
    int columnWidth = 0;
    int height = 0;
    for (QCheckBox *box : fCheckBoxes) {
        if (!box)
            continue;
        const QSize hint = box->sizeHint();
        const QSize size(hint.width() + ScaleForDpi(10), hint.height() + 2);
        // After three boxes a new column starts to the right of the widest box so far. Five boxes
        // give columns of three and two, and height keeps the taller of them.
        if (row == kBoxesPerColumn) {
            x += columnWidth + ScaleForDpi(10);
            y = 0;
            row = 0;
            columnWidth = 0;
        }
        box->setGeometry(x, y, size.width(), size.height());
        y += size.height();
        height = std::max(height, y);
        columnWidth = std::max(columnWidth, size.width());
        ++row;
    }
    QWidget *section = SettingsClientPanel[spOptions];
    const int top = SettingsPanel[spOptions]->height() + ScaleForDpi(3);
    FlowPanel1->setGeometry(0, top, section->width(), height);
    int bottom = top + height;
    // The row of labels and combos takes space just while updateNonStopControls has it shown.
    if (!Label1->isHidden()) {
        const int comboTop = bottom + ScaleForDpi(5);
        const int half = section->width() / 2;
        const int labelWidth = std::max(Label1->sizeHint().width(), Label2->sizeHint().width());
        const int comboHeight = cbErrorAction->sizeHint().height();
        Label1->setGeometry(0, comboTop, labelWidth, comboHeight);
        // Each half holds a label and its combo. With a width of 500 and labels of 100 at 100%,
        // the first combo runs from 105 to 240, ten short of the middle, and the second from 355
        // to 500.
        cbErrorAction->setGeometry(labelWidth + ScaleForDpi(5),
                                   comboTop,
                                   half - labelWidth - ScaleForDpi(15),
                                   comboHeight);
        Label2->setGeometry(half, comboTop, labelWidth, comboHeight);
        cbConflictAction->setGeometry(half + labelWidth + ScaleForDpi(5),
                                      comboTop,
                                      section->width() - half - labelWidth - ScaleForDpi(5),
                                      comboHeight);
        bottom = comboTop + comboHeight;
    }
    // A closed section keeps the height of its header; setting the full height here would open it.
    if (SettingsPanel[spOptions]->IsOpen())
        section->setFixedHeight(bottom + ScaleForDpi(5));
}

// Places the header and content of one section and, if the section is open, fits its height to
// them. The content is positioned in a closed section too, so it is in place when opened.
void TOperationDialog::layoutSection(TSection section)
{
    QWidget *panel = SettingsClientPanel[section];
    SettingsPanel[section]->setGeometry(0, 0, panel->width(), ScaleForDpi(kRollUpHeight));
    const bool open = SettingsPanel[section]->IsOpen();
    if (section == spOptions) {
        layoutOptions();
        return;
    }
    QWidget *child = section == spFilters ? static_cast<QWidget *>(FilterFrame1) : fOptionsFrame;
    if (!child)
        return;
    const int top = SettingsPanel[section]->height() + (section == spExtra ? ScaleForDpi(5) : 0);
    // The filter frame computes its own height. An options frame gets its size hint or its minimum
    // height, whichever is larger.
    const int height = section == spFilters
                           ? FilterFrame1->ComputeHeight()
                           : std::max(child->sizeHint().height(), child->minimumHeight());
    child->setGeometry(0, top, panel->width(), height);
    // At 100% a frame of 60 gives 25 + 60 + 5 = 90: the header with its gap, the frame and a lower
    // margin.
    if (section == spExtra)
        fExtraMinHeight = top + height + ScaleForDpi(5);
    if (open)
        panel->setFixedHeight(section == spExtra ? fExtraMinHeight : top + height);
}

void TOperationDialog::installOptionsFrame(QWidget *frame)
{
    // The section becomes the parent and thereby the owner of the frame, until removeOptionsFrame
    // deletes it. The frame before must be removed first, because fOptionsFrame is overwritten
    // here.
    fExtraMinHeight = 0;
    QWidget *section = SettingsClientPanel[spExtra];
    if (!frame) {
        section->hide();
        return;
    }
    frame->setParent(section);
    frame->setFont(QApplication::font());
    fOptionsFrame = frame;
    // A frame supplies its section's title through its tool tip, as TLinkFrame does with "Link
    // options".
    SettingsPanel[spExtra]->SetCaption(frame->toolTip());
    // Needed because setParent hides a widget.
    frame->show();
    section->show();
    // The section fits the frame when open.
    section->setFixedHeight(SettingsPanel[spExtra]->height() + 2);
    // Opened first so that layoutSection measures the frame and sets the full height, then closed
    // again if the user had it closed.
    SettingsPanel[spExtra]->SetIsOpen(true);
    layoutSection(spExtra);
    if (!fExtraPanelOpen)
        SettingsPanel[spExtra]->SetIsOpen(false);
}

void TOperationDialog::removeOptionsFrame()
{
    SettingsClientPanel[spExtra]->hide();
    delete fOptionsFrame;
    fOptionsFrame = nullptr;
    // The frame may have disabled OK through DialogNotifyEvent, and once it is deleted nothing
    // else would enable the button again.
    BitBtn3->setEnabled(true);
}

void TOperationDialog::clientPanelResize()
{
    // During a selection before the window is shown, this would be repeated work; showEvent does
    // the layout once at the end.
    if (fSelecting && !isVisible())
        return;
    for (TSection section : {spOptions, spFilters, spExtra})
        if (SettingsPanel[section]->IsOpen())
            layoutSection(section);
    // Activating the layout makes the size hint below use the new section heights at once, not
    // after the next pass of the event loop.
    if (QLayout *layout = this->layout())
        layout->activate();
    // The height follows the contents exactly, while a width the user chose is kept as long as it
    // reaches the minimum.
    resize(std::max(width(), minimumWidth()), sizeHint().height());
}

void TOperationDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Comes before the resize, since showing or hiding the combos changes the height of the
    // options section.
    updateNonStopControls();
    clientPanelResize();
    if (fBrowse->isVisible() && fBrowse->isEnabled())
        fBrowse->setFocus();
    // Laid out while transparent: the user never sees it re-arrange itself.
    setWindowOpacity(1);
}

void TOperationDialog::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+N toggles the box directly. No clicked signal follows, and none is needed, as
    // optionClicked does nothing for this option. The key is consumed even when the option is not
    // offered.
    if (event->key() == Qt::Key_N && event->modifiers() == Qt::ControlModifier) {
        if (QCheckBox *box = fCheckBoxes[ooOnlyNewerFiles])
            box->setChecked(!box->isChecked());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TOperationDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < ZelvoOperationTypeCount; ++i)
            if (watched == OperationPanel[i] || watched == OperationImagePanel[i]) {
                // Returning true ends the handling of the press here, so the panel itself does not
                // see it.
                SelectOperationType(TZelvoOperationType(i));
                return true;
            }
    } else if (event->type() == QEvent::Resize) {
        // Passes the section's new width to the header and the content. Heights are left alone,
        // because layoutSection sets them.
        for (TSection section : {spOptions, spFilters, spExtra})
            if (watched == SettingsClientPanel[section]) {
                auto *panel = SettingsClientPanel[section];
                SettingsPanel[section]->resize(panel->width(), SettingsPanel[section]->height());
                if (section == spOptions)
                    FlowPanel1->resize(panel->width(), FlowPanel1->height());
                else if (QWidget *child = section == spFilters
                                              ? static_cast<QWidget *>(FilterFrame1)
                                              : fOptionsFrame)
                    child->resize(panel->width(), child->height());
            }
    }
    return QDialog::eventFilter(watched, event);
}

void TOperationDialog::DialogNotifyEvent(QObject *, int option, const QString &data)
{
    // Codes come in pairs where they switch something: 2 disables OK and 3 enables it, 5 locks the
    // path bar and 6 frees it. Code 1 confirms through accept, with all its checks, and 4 reports
    // totals. Other codes are ignored.
    switch (option) {
    case 1:
        accept();
        break;
    case 2:
    case 3:
        BitBtn3->setEnabled(option == 3);
        break;
    case 4: {
        // The data lists folders, files and bytes, while showTotals takes files first: "2, 10,
        // 4096" shows 10 files and 2 folders. Text without exactly three parts is ignored, and a
        // part that is no number counts as 0.
        const QStringList parts = data.split(u',');
        if (parts.size() != 3)
            break;
        showTotals(parts[1].trimmed().toLongLong(),
                   parts[0].trimmed().toLongLong(),
                   parts[2].trimmed().toLongLong());
        emit TotalsUpdated();
        break;
    }
    case 5:
    case 6:
        fBrowse->setEnabled(option == 6);
        break;
    default:
        break;
    }
}

// One file and no folder uses the one-file text, no file and one folder the one-folder text, and 3
// files with 2 folders the general one.
void TOperationDialog::showTotals(qint64 files, qint64 folders, qint64 bytes, const QString &suffix)
{
    // "1 file", never "1 files": a text for each of the four forms.
    const int textId = files == 1 ? (folders == 1 ? kTextOneFileOneFolder : kTextOneFile)
                                  : (folders == 1 ? kTextOneFolder : 40960);
    lbOperationSize->setText(
        FormatLangText(GetLangText(textId),
                       {QString::number(files), QString::number(folders), FormatSizeKB(bytes)})
        + suffix);
}

// Shows the size of the operation in one of three ways: from the source's own figures, from a
// worker thread that walks the tree, or from a plain loop over the selected items. TotalsUpdated
// follows once figures are shown, which for the thread happens in countDone.
void TOperationDialog::updateTotals()
{
    if (!fOperationClass || !fSource)
        return;
    // Such classes take the source as it is, so its own figures are shown, with an added text, and
    // no thread is started.
    if (fOperationExOptions.contains(ooNoTreeExpansion)) {
        showTotals(fSource->FileCount(),
                   fSource->FolderCount(),
                   fSource->TotalFileSize(),
                   u' ' + GetLangText(41178));
        emit TotalsUpdated();
        return;
    }
    // The options frame is told before any counting, with the current state of both boxes that
    // affect it.
    if (fOptionsFrame) {
        Config.IncludeSubFolders = GetOptionBool(ooIncludeSubfolders, 1);
        Config.Filter = GetOptionBool(ooUseFilters, 1)
                            ? const_cast<TZelvoFilter *>(&FilterFrame1->Filter())
                            : nullptr;
        if (auto *frame = qobject_cast<TOperationOptionsFrame *>(fOptionsFrame))
            frame->OnDialogOptionChanged(Config);
    }
    // Not counted here. An options frame was just told of the change and can report its own totals
    // through code 4 of DialogNotifyEvent.
    if (fOperationType == otSynchronize)
        return;

    lbOperationSize->setText(GetLangText(41202));
    // An older count would waste work and describe choices that no longer hold.
    endCount();
    // What was counted before no longer matches the choices.
    fExpandedSource.reset();
    // The callback keeps a copy of this number. If count 5 finishes after a click has raised the
    // number to 6, countDone ignores it.
    const int generation = ++fCountGeneration;
    const QCheckBox *subfolders = fCheckBoxes[ooIncludeSubfolders];
    // The thread runs whenever the subfolder box is enabled, checked or not, and is told its
    // state. With no box or a disabled one, the loop below counts just the top level.
    if (subfolders && subfolders->isEnabled()) {
        const TZelvoFilter *filter = GetOptionBool(ooUseFilters, 1) ? Filter() : nullptr;
        TMirelWorkerThread::TWorkDoneEvent done = [this, generation](TMirelWorkerThread *sender) {
            countDone(sender, generation);
        };
        TZelvoExpandFileThread *thread
            = fExpandThreadFactory
                  ? fExpandThreadFactory(this, *fSource, subfolders->isChecked(), filter, done)
                  : new TZelvoExpandFileThread(
                      this, *fSource, false, subfolders->isChecked(), filter, done);
        try {
            WorkerThreads().Execute(thread);
        } catch (const std::exception &error) {
            qWarning("The totals could not be counted: %s", error.what());
            // Execute failed, so the thread is given up here. The dialog stays usable without
            // totals, and CreateOperation passes on the source that was not expanded.
            thread->Release();
        }
        return;
    }
    qint64 files = 0;
    qint64 folders = 0;
    qint64 bytes = 0;
    // A folder counts as one and adds no bytes: a folder with files of 100 and 50 bytes beside it
    // gives 2 files, 1 folder and 150 bytes.
    for (int i = 0; i < fSource->Count(); ++i) {
        const TZelvoFile *item = fSource->GetFiles(i);
        if (item->IsFolder()) {
            ++folders;
        } else {
            ++files;
            bytes += item->GetSize();
        }
    }
    showTotals(files, folders, bytes);
    emit TotalsUpdated();
}

void TOperationDialog::endCount()
{
    // Before Initialize or after Finalize this dialog owns no threads, and there is nothing to
    // end.
    if (fRegisteredOwner)
        WorkerThreads().TerminateOwnerThreads(this);
}

void TOperationDialog::countDone(TMirelWorkerThread *sender, int generation)
{
    // A count for choices since changed is dropped.
    if (generation != fCountGeneration || !fSource)
        return;
    // The cast holds because updateTotals attaches this callback to no other kind of thread.
    auto *thread = static_cast<TZelvoExpandFileThread *>(sender);
    showTotals(thread->TotalFiles(), thread->TotalFolders(), thread->TotalSize());
    // Keeps the list so that the operation need not walk the tree again. Without a list the totals
    // are still shown and fExpandedSource stays empty.
    if (std::unique_ptr<TZelvoFileCollection> files = thread->ExtractFiles())
        fExpandedSource = folderOf(*fSource, *files);
    emit TotalsUpdated();
}

void TOperationDialog::loadConfiguration()
{
    // A new tree each time, so nothing is left over from an earlier request.
    fConfiguration = std::make_unique<TTreeFilerNode>();
    const QString fileName
        = fConfigurationFile.isEmpty() ? OperationsFileName() : fConfigurationFile;
    LoadOperationsFile(*fConfiguration, fileName);
    TTreeFilerNode &tree = *fConfiguration;
    SetShowLogAfterOperations(tree.ReadBool(QStringLiteral("ShowLog"), false));
    SetNonStopError(tree.ReadInteger(QStringLiteral("ErrorAction"), 0));
    SetNonStopConflict(tree.ReadInteger(QStringLiteral("ConflictAction"), 0));
    // The current state serves as the default, so a file without these keys leaves both sections
    // as they were. The extra section starts open with each request.
    fFilterPanelOpen = tree.ReadBool(QStringLiteral("FilterPanelOpen"), fFilterPanelOpen);
    fOptionsPanelOpen = tree.ReadBool(QStringLiteral("OptionsPanelOpen"), fOptionsPanelOpen);
    fExtraPanelOpen = true;
}

void TOperationDialog::saveConfiguration()
{
    // Writes into the tree that loadConfiguration read, so keys not set here go back to the file
    // as they are in the tree.
    TTreeFilerNode &tree = *fConfiguration;
    tree.WriteBool(QStringLiteral("ShowLog"), ShowLogAfterOperations());
    tree.WriteInteger(QStringLiteral("ErrorAction"), NonStopError());
    tree.WriteInteger(QStringLiteral("ConflictAction"), NonStopConflict());
    tree.WriteBool(QStringLiteral("FilterPanelOpen"), fFilterPanelOpen);
    tree.WriteBool(QStringLiteral("OptionsPanelOpen"), fOptionsPanelOpen);
    SaveOperationsFile(tree,
                       fConfigurationFile.isEmpty() ? OperationsFileName() : fConfigurationFile);
}

// Hands the folders over to the new operation, so it is meant to be called once per request;
// Initialize brings the next source. Returns null without a class or a source.
TZelvoOperation *TOperationDialog::CreateOperation(TZelvoBaseProcess *process)
{
    if (!fOperationClass || !fSource)
        return nullptr;
    TZelvoOperation *operation = fOperationClass->Create(process);
    operation->SetOperationType(fOperationType);
    operation->SetDestinationFolder(fDestination.release());
    operation->SetDestinationSpecification(fDestinationSpecification);
    TZelvoOperationOptions options = OperationOptions();
    int error = NonStopError();
    int conflict = NonStopConflict();
    if (fExtraOptions) {
        // A request marked non-stop replaces both combo choices with its own and switches the
        // option on, whatever the box says.
        if (fExtraOptions->NonStop()) {
            options.include(ooNonStop);
            error = fExtraOptions->NonStopError();
            conflict = fExtraOptions->NonStopConflict();
        }
        operation->SetSpecialOptions(fExtraOptions->SpecialOptions());
    }
    operation->SetOperationOptions(options);
    operation->SetNonStopError(TZelvoNonStopError(error));
    operation->SetNonStopConflict(TZelvoNonStopConflict(conflict));
    // Passed whether or not the filter box is checked; the options set above record the check
    // mark.
    operation->SetFilter(Filter());
    if (process)
        process->SetShowLogAfterCompletion(ShowLogAfterOperations());
    // The expanded list exists only if a count finished and nothing has changed since. An
    // operation that accepts it must not expand again, hence the false. Otherwise it gets the
    // original source, and the list is dropped.
    if (fExpandedSource && operation->AllowExpandedSource()) {
        operation->SetSourceFolder(fExpandedSource.release());
        operation->SetDoExpandFiles(false);
    } else {
        operation->SetSourceFolder(fSource.release());
        fExpandedSource.reset();
    }
    if (fOptionsFrame)
        operation->ReadOptionsFrame(fOptionsFrame, fConfiguration.get());
    // Saved after ReadOptionsFrame, which receives the same tree, so anything it writes there
    // reaches the file.
    saveConfiguration();
    return operation;
}

QString TOperationDialog::CreateOperationXML()
{
    if (!fOperationClass)
        return QString();
    // The request borrows the folders and the filter; unlike CreateOperation, this leaves them
    // with the dialog.
    TOperationXmlRequest request;
    request.OperationClass = fOperationClass->ClassName();
    request.OperationType = fOperationType;
    request.DestinationFolder = fDestination.get();
    request.DestinationSpecification = fDestinationSpecification;
    request.OperationOptions = OperationOptions();
    request.NonStopError = NonStopError();
    request.NonStopConflict = NonStopConflict();
    request.Filter = Filter();
    request.ShowLogAfterCompletion = ShowLogAfterOperations();
    request.SourceFolder = fSource.get();
    if (fOptionsFrame) {
        const TZelvoOperationClass *operationClass = fOperationClass;
        QWidget *frame = fOptionsFrame;
        // Copies the two pointers instead of capturing this. The frame has to be alive when the
        // function runs, so the XML must be built before removeOptionsFrame.
        request.WriteSettings = [operationClass, frame](TTreeFilerNode &settings) {
            operationClass->WriteOptionsToFiler(frame, settings);
        };
    }
    saveConfiguration();
    return BuildOperationXML(request);
}

void TOperationDialog::Finalize()
{
    // Counts end before the folders are released, because they were started on the source.
    // Unregistering makes the next Initialize register again.
    endCount();
    if (fRegisteredOwner) {
        WorkerThreads().UnregisterThreadOwner(this);
        fRegisteredOwner = false;
    }
    SetExtraOptions(nullptr);
    removeOptionsFrame();
    fSource.reset();
    fDestination.reset();
    fExpandedSource.reset();
    // Without a class, CreateOperation returns null and CreateOperationXML an empty text until the
    // next request.
    fOperationClass = nullptr;
}

void TOperationDialog::LoadSettings(TTreeFilerNode &settings)
{
    ApplySettings(ReadOperationDialogSettings(settings));
}

void TOperationDialog::ApplySettings(const TOperationDialogSettings &read)
{
    // Just stored: the column and the automatic confirmation follow at the next selection or
    // Execute.
    fAutoConfirmOperation = read.AutoConfirm;
    fVisibleOperation = read.Visible;
    fHideOperations = read.HideOperations;
    fGenerateWebCompatibleArchiveName = read.GenerateWebCompatibleArchiveName;
}

void TOperationDialog::Translate()
{
    SettingsPanel[spOptions]->SetCaption(GetLangText(30018));
    SettingsPanel[spFilters]->SetCaption(GetLangText(30038));
    cbShowLogAfterOperations->setText(GetLangText(40921));
    BitBtn3->setText(GetLangText(40626));
    BitBtn4->setText(GetLangText(40627));
    lbOperationSize->setText(GetLangText(40959));
    Label1->setText(GetLangText(41052));
    Label2->setText(GetLangText(41053));
    // Refilling keeps the chosen entries, since fillCombo restores the index.
    fillCombo(cbErrorAction, kErrorActionIds, int(std::size(kErrorActionIds)));
    fillCombo(cbConflictAction, kConflictActionIds, int(std::size(kConflictActionIds)));
    updateUndoLine();
    // A type whose text id is 0 gets an empty caption.
    for (int i = 0; i < ZelvoOperationTypeCount; ++i)
        OperationPanel[i]->SetCaption(
            OperationTypeTextIds[i][0] ? GetLangText(OperationTypeTextIds[i][0]) : QString());
    for (int i = 0; i < ZelvoOperationOptionCount; ++i)
        if (QCheckBox *box = fCheckBoxes[i]) {
            const QString caption = GetLangText(kOptionCaptionIds[i]);
            box->setText(i == ooOnlyNewerFiles ? withNewerAccelerator(caption) : caption);
        }
    if (FilterFrame1)
        FilterFrame1->Translate();
    // Texts in another language have other widths, so the boxes have to flow again.
    layoutOptions();
}

TOperationDialog *GlobalOperationDialog()
{
    if (!gDialog) {
        gDialog = new TOperationDialog();
        // Settings that arrived before the dialog existed are applied once and then dropped; later
        // ones go straight to the dialog.
        if (gPendingSettings) {
            gDialog->ApplySettings(*gPendingSettings);
            gPendingSettings.reset();
        }
    }
    return gDialog;
}

void FreeGlobalOperationDialog()
{
    // Comes before the delete, because it compares the handler's dialog with gDialog and the
    // handler must not keep a pointer to a deleted one.
    UnregisterOperationDialog();
    delete gDialog;
    gDialog = nullptr;
    gPendingSettings.reset();
}

void RegisterOperationDialog()
{
    GlobalOperationHandler()->SetOperationDialog(&gOnDemand);
}

void UnregisterOperationDialog()
{
    if (!GlobalOperationHandlerAssigned())
        return;
    const IZelvoOperationDialog *current = GlobalOperationHandler()->OperationDialog();
    if (current == &gOnDemand || (gDialog && current == gDialog))
        GlobalOperationHandler()->SetOperationDialog(nullptr);
}

bool OperationDialogMade()
{
    return gDialog != nullptr;
}

void LoadOperationDialogSettings(TTreeFilerNode &settings)
{
    // Read now in any case: reading adds the rows a settings tree lacks.
    const TOperationDialogSettings read = ReadOperationDialogSettings(settings);
    if (gDialog)
        gDialog->ApplySettings(read);
    else
        gPendingSettings = read;
}
