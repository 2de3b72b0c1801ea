/*
 * Builds the page on which a disc burn or an erase is set up, and installs the hooks that make the
 * page and read it. Initialize starts a worker that hands the drives to SetDrives; CountSize
 * starts another whose total goes to ProjectSizeCalcDone. Both results, like a drive picked by the
 * user, end in cbDrivesChange, which rebuilds the disc information, the status and the speed list
 * from the shared fields. The outcome goes out through notify, and Values gathers the choices. The
 * image name, project size and notify handler must be set before Initialize, which already uses
 * them.
 */
#include "audio/ui/tcdrframeimapi.h"

#include "audio/burner/burnerservice.h"
#include "controls/tindicator.h"
#include "filesystem/tzelvoexpandfilethread.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "foundation/sizetexts.h"
#include "foundation/tmirelworkerthreads.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace cdrframe {

// Text ids for GetLangText. Those for the status line also serve as the status value in
// cbDrivesChange, where 0 means ready, so none of them may be 0.
constexpr int kTextUnknown = 30119;
constexpr int kTextHint = 40331;
constexpr int kTextVolume = 40332;
constexpr int kTextSpeed = 40333;
constexpr int kTextDrive = 40334;
constexpr int kTextCopies = 40336;
constexpr int kTextFastest = 40337;
constexpr int kTextImport = 40338;
constexpr int kTextErase = 40340;
constexpr int kTextUnderrun = 40344;
constexpr int kTextCloseDisc = 40345;
constexpr int kTextJolietHint = 40346;
constexpr int kTextJoliet = 40347;
constexpr int kTextTest = 40348;
constexpr int kTextEraseDrive = 40375;
constexpr int kTextHeading = 40360;
constexpr int kTextInfoCaption = 40678;
constexpr int kTextCannotWrite = 40852;
constexpr int kTextCounting = 40853;
constexpr int kTextTooBig = 40854;
constexpr int kTextNoRecorder = 40855;
constexpr int kTextReady = 40856;
constexpr int kTextNoDisc = 41188;

// Asks the burner service for the drives on a worker; the list reaches the frame on the main
// thread.
class TDriveScan : public TMirelWorkerThread
{
public:
    explicit TDriveScan(TCDRFrameIMAPI *owner)
        : TMirelWorkerThread(owner)
        , fFrame(owner)
    {}

protected:
    // Runs on the worker, so it touches only its own fields and no widget.
    void Execute() override
    {
        QStringList log;
        fDrives = TBurnerService::Instance().Drives(false, log);
    }
    void DoWorkDone() override { fFrame->SetDrives(fDrives); }

private:
    TCDRFrameIMAPI *fFrame;
    // Filled by Execute and read in DoWorkDone, once the work is over.
    TBurnerDriveList fDrives;
};

} // namespace cdrframe

// Creates the widgets with their default choices but starts no work; the page has no status until
// Initialize runs.
TCDRFrameIMAPI::TCDRFrameIMAPI(QWidget *parent)
    : TOperationOptionsFrame(parent)
{
    setObjectName(QStringLiteral("TCDRFrameIMAPI"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    // Every row keeps its height however little room the dialog gives the page.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto *driveRow = new QHBoxLayout;
    lDrive = new QLabel(this);
    cbDrives = new QComboBox(this);
    cbDrives->setObjectName(QStringLiteral("cbDrives"));
    cbDrives->setMinimumWidth(260);
    Indicator = new TIndicator(this);
    driveRow->addWidget(lDrive);
    driveRow->addWidget(cbDrives, 1);
    driveRow->addWidget(Indicator);
    layout->addLayout(driveRow);
    Label1 = new QLabel(this);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    layout->addWidget(Label1);
    auto *infoRow = new QHBoxLayout;
    lbInfoCaption = new QLabel(this);
    lbInfo = new QLabel(this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    infoRow->addWidget(lbInfoCaption);
    infoRow->addWidget(lbInfo, 1);
    // Five lines from the start: the dialog sizes the page before the drives are there.
    for (QLabel *label : {lbInfoCaption, lbInfo})
        label->setMinimumHeight(label->fontMetrics().lineSpacing() * 5);
    layout->addLayout(infoRow);

    LowerPanel = new QFrame(this);
    LowerPanel->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(LowerPanel);
    grid->setVerticalSpacing(6);
    Label3 = new QLabel(LowerPanel);
    cbSpeed = new QComboBox(LowerPanel);
    cbSpeed->setObjectName(QStringLiteral("cbSpeed"));
    Label5 = new QLabel(LowerPanel);
    NumberOfCopiesCombobox = new QComboBox(LowerPanel);
    NumberOfCopiesCombobox->addItem(QStringLiteral("1"));
    // One disc per run: the number of copies is not offered.
    Label5->hide();
    NumberOfCopiesCombobox->hide();
    EraseCDRW = new QPushButton(LowerPanel);
    Label2 = new QLabel(LowerPanel);
    eVolLabel = new QLineEdit(LowerPanel);
    eVolLabel->setMaxLength(16);
    feISOFileName = new QLineEdit(LowerPanel);
    feISOFileName->hide();
    cImportSession = new QCheckBox(LowerPanel);
    cImportSession->setChecked(true);
    cTestRecording = new QCheckBox(LowerPanel);
    cUnderrunProtection = new QCheckBox(LowerPanel);
    cUnderrunProtection->setChecked(true);
    cJoliet = new QCheckBox(LowerPanel);
    cJoliet->setChecked(true);
    cCloseDisc = new QCheckBox(LowerPanel);
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(cbSpeed, 0, 1);
    grid->addWidget(EraseCDRW, 0, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(eVolLabel, 1, 1, 1, 2);
    // Shares its cell with eVolLabel, so only one of the two may be visible; Initialize swaps them
    // when there is an image name.
    grid->addWidget(feISOFileName, 1, 1, 1, 2);
    grid->addWidget(cImportSession, 2, 0, 1, 2);
    grid->addWidget(cTestRecording, 2, 2);
    grid->addWidget(cUnderrunProtection, 3, 0, 1, 2);
    grid->addWidget(cJoliet, 3, 2);
    grid->addWidget(cCloseDisc, 4, 0, 1, 2);
    layout->addWidget(LowerPanel);
    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setFont(bold);
    // Keeps room for one line while the status is still empty, so the page does not grow when the
    // first text comes.
    Label4->setMinimumHeight(Label4->fontMetrics().lineSpacing());
    layout->addWidget(Label4);
    layout->addStretch(1);

    // The activated signal comes only from a choice by the user. SetDrives can therefore refill
    // the box without a run of cbDrivesChange for each step, and calls it once itself at the end.
    connect(cbDrives, &QComboBox::activated, this, [this] { cbDrivesChange(); });
    connect(EraseCDRW, &QPushButton::clicked, this, [this] { EraseCDRWClick(); });
    // Has to come before any worker is started with this frame as its owner; the destructor takes
    // it back.
    WorkerThreads().RegisterThreadOwner(this);
    Translate();
    RegisterTranslatable(this, true);
}

TCDRFrameIMAPI::~TCDRFrameIMAPI()
{
    // Ends the scan and the count: neither reaches the frame any more.
    WorkerThreads().UnregisterThreadOwner(this);
    UnregisterTranslatable(this);
}

// Passes a code to the dialog: 1 when erasing is asked for, 2 when the status forbids writing, 3
// when the disc is ready. Without a handler it does nothing.
void TCDRFrameIMAPI::notify(int code)
{
    if (DialogNotifyEvent)
        DialogNotifyEvent(this, code, QString());
}

void TCDRFrameIMAPI::Initialize(bool eraseCD)
{
    using namespace cdrframe;
    cbSpeed->clear();
    cbSpeed->addItem(GetLangText(kTextFastest));
    cbSpeed->setCurrentIndex(0);
    if (eraseCD) {
        lDrive->setText(GetLangText(kTextEraseDrive));
        LowerPanel->hide();
        // Makes cbDrivesChange skip the size checks, since erasing needs no project, and makes
        // Translate keep the erase caption.
        ClearClick = true;
    }
    // An image brings its own file system, so the volume label and the Joliet choice do not apply
    // to it.
    if (!feISOFileName->text().isEmpty()) {
        eVolLabel->hide();
        cJoliet->setEnabled(false);
        Label2->setText(QStringLiteral("Write ISO file:"));
        feISOFileName->show();
    }
    if (fDrives.Count() == 0 && !fScanning) {
        // Set before cbDrivesChange runs below, and it also stops a second Initialize from
        // starting another scan. SetDrives clears it.
        fScanning = true;
        Indicator->SetActive(true);
        WorkerThreads().Execute(new TDriveScan(this));
    }
    cbDrivesChange();
}

void TCDRFrameIMAPI::SetDrives(const TBurnerDriveList &drives)
{
    fScanning = false;
    Indicator->SetActive(false);
    Indicator->hide();
    fDrives = drives;
    // Entry i of the box must stay drive i of fDrives, because cbDrivesChange and Values use the
    // box's index for the list. Sorting or filtering only one of them would pick the wrong drive.
    cbDrives->clear();
    int chosen = -1;
    // Finds the first writer: for a reader followed by two writers, chosen becomes 1. With no
    // writer it stays -1 and entry 0 is shown, which cbDrivesChange then reports as no recorder.
    for (int i = 0; i < fDrives.Count(); ++i) {
        cbDrives->addItem(fDrives[i].Name());
        if (chosen < 0 && fDrives[i].Writer())
            chosen = i;
    }
    if (fDrives.Count() > 0)
        cbDrives->setCurrentIndex(chosen < 0 ? 0 : chosen);
    cbDrivesChange();
}

void TCDRFrameIMAPI::CountSize(TZelvoFolder *source)
{
    // Without a source nothing is counted and ProjectSize keeps its value.
    if (!source)
        return;
    ProjectSize = -1;
    auto *count = new TZelvoExpandFileThread(this, *source, false, true, nullptr);
    count->OnWorkDone = [this](TMirelWorkerThread *sender) {
        // The cast holds because this handler is set on the counting thread alone.
        ProjectSizeCalcDone(static_cast<TZelvoExpandFileThread *>(sender)->TotalSize());
    };
    WorkerThreads().Execute(count);
}

void TCDRFrameIMAPI::ProjectSizeCalcDone(qint64 size)
{
    ProjectSize = size;
    cbDrivesChange();
}

// Recomputes everything shown for the current drive, so it can be called again after any change of
// state. Each run also puts the speed back to the fastest entry.
void TCDRFrameIMAPI::cbDrivesChange()
{
    using namespace cdrframe;
    // The index is -1 while the box is empty, so valid guards each access to fDrives below.
    const int index = cbDrives->currentIndex();
    const bool valid = index >= 0 && index < fDrives.Count();
    qint64 freeBytes = 0;
    if (valid) {
        const TBurnerDrive &drive = fDrives[index];
        cbDrives->setToolTip(cbDrives->currentText());
        // Widened before the multiplication, as the byte count can pass 32 bits: 2295104 sectors
        // of 2048 bytes are 4700372992 bytes.
        freeBytes = qint64(drive.FreeSectors()) * 2048;
        const qint64 total = qint64(drive.TotalSectors()) * 2048;
        lbInfoCaption->setText(GetLangText(kTextInfoCaption));
        const QString project = ProjectSize >= 0
                                    ? FormatSizeMBGB(ProjectSize, freeBytes) + QStringLiteral(" / ")
                                          + FormatSizeMBGB(freeBytes, freeBytes)
                                    : GetLangText(kTextUnknown);
        // Five lines: medium, a blank one, total, free, and project size against free space. The
        // constructor reserves that height, so a change in the number of lines belongs there too.
        lbInfo->setText(BurnerMediumName(drive.Medium()) + QStringLiteral("\n\n")
                        + FormatSizeMBGB(total, total) + u'\n' + FormatSizeMBGB(freeBytes, total)
                        + u'\n' + project);
    }
    // The first reason that applies wins, so the size counts only once a writer with a usable disc
    // is found. A project exactly as large as the free space fits: with 360000 free sectors,
    // 737280000 bytes pass and one byte more is too big.
    int status = 0;
    if (!valid || !fDrives[index].Writer())
        status = kTextNoRecorder;
    else if (fDrives[index].Medium() == bmNoDisc)
        status = kTextNoDisc;
    else if (fDrives[index].MediaStatus().contains(bmsWriteProtected)
             || fDrives[index].MediaStatus().contains(bmsFinalized)
             || fDrives[index].MediaStatus().contains(bmsUnsupportedMedia))
        status = kTextCannotWrite;
    else if (ProjectSize == -1 && !ClearClick)
        status = kTextCounting;
    else if (ProjectSize > freeBytes && !ClearClick)
        status = kTextTooBig;
    if (fScanning)
        status = kTextNoRecorder;
    if (status != 0) {
        Label4->setText(GetLangText(status));
        notify(2);
    } else {
        Label4->setText(GetLangText(kTextReady));
        notify(3);
    }
    // Entry 0 stands for the fastest speed and the drive's own speeds follow in their order;
    // Values relies on this offset of one.
    cbSpeed->clear();
    cbSpeed->addItem(GetLangText(kTextFastest));
    if (valid) {
        const TBurnerDrive &drive = fDrives[index];
        for (int i = 0; i < drive.DriveSpeedCount(); ++i)
            cbSpeed->addItem(QStringLiteral("%1/s (%2x)")
                                 .arg(FormatSizeKB(drive.GetDrivespeed(i)))
                                 .arg(drive.GetDrivespeedMultiplier(i), 0, 'f', 2));
    }
    cbSpeed->setCurrentIndex(0);
    EraseCDRW->setEnabled(false);
}

void TCDRFrameIMAPI::EraseCDRWClick()
{
    // Set before notify, so that a handler calling Values at once already finds the erase request.
    ClearClick = true;
    notify(1);
}

void TCDRFrameIMAPI::Translate()
{
    using namespace cdrframe;
    setToolTip(GetLangText(kTextHint));
    // A widget on a page not yet shown does not count as visible, so the image name is checked as
    // well.
    Label2->setText(feISOFileName->isVisible() || !feISOFileName->text().isEmpty()
                        ? QStringLiteral("Write ISO file:")
                        : GetLangText(kTextVolume));
    Label3->setText(GetLangText(kTextSpeed));
    lDrive->setText(GetLangText(ClearClick ? kTextEraseDrive : kTextDrive));
    Label5->setText(GetLangText(kTextCopies));
    // The constructor calls Translate while the speed list is still empty.
    if (cbSpeed->count() > 0)
        cbSpeed->setItemText(0, GetLangText(kTextFastest));
    cImportSession->setText(GetLangText(kTextImport));
    EraseCDRW->setText(GetLangText(kTextErase));
    cUnderrunProtection->setText(GetLangText(kTextUnderrun));
    cCloseDisc->setText(GetLangText(kTextCloseDisc));
    cJoliet->setToolTip(GetLangText(kTextJolietHint));
    cJoliet->setText(GetLangText(kTextJoliet));
    cTestRecording->setText(GetLangText(kTextTest));
    Label1->setText(GetLangText(kTextHeading));
}

TCDBurnFrameValues TCDRFrameIMAPI::Values() const
{
    TCDBurnFrameValues values;
    values.DeviceID = cbDrives->currentIndex();
    // With no drive chosen, DeviceID stays -1 and DriveAddress keeps its default.
    if (values.DeviceID >= 0 && values.DeviceID < fDrives.Count())
        values.DriveAddress = fDrives[values.DeviceID].ID();
    values.ISOFileName = feISOFileName->text();
    values.UnderrunProtection = cUnderrunProtection->isChecked();
    values.CloseDisc = cCloseDisc->isChecked();
    values.Joliet = cJoliet->isChecked();
    values.ImportSession = cImportSession->isChecked();
    values.TestRecording = cTestRecording->isChecked();
    values.VolLabel = eVolLabel->text();
    // Turns the entry into an index of the drive's speeds: entry 0, the fastest, gives -1, and
    // entry 3 gives 2.
    values.Speed = cbSpeed->currentIndex() - 1;
    values.ClearClick = ClearClick;
    return values;
}

// Installs the two hooks, which hand the frame over as a plain QObject, so their caller need not
// know its class.
void RegisterCDBurnFrame()
{
    TCDBurnFrameHooks &hooks = CDBurnFrameHooks();
    hooks.MakeFrame = [](const TCDBurnFrameRequest &request) -> QObject * {
        // Created without a parent, so whoever called the hook has to take it over.
        auto *frame = new TCDRFrameIMAPI;
        frame->DialogNotifyEvent = request.DialogNotifyEvent;
        frame->feISOFileName->setText(request.ISOFileName);
        frame->ProjectSize = request.ProjectSize;
        // A count is needed only for a burn from a folder whose size is not known yet; an erase or
        // an image goes without.
        const bool count
            = request.ProjectSize < 0 && !request.EraseCD && request.ISOFileName.isEmpty();
        frame->Initialize(request.EraseCD);
        if (count)
            frame->CountSize(request.SourceFolder);
        return frame;
    };
    // Returns false and leaves values untouched when the object is null or another kind of frame.
    hooks.ReadFrame = [](QObject *object, TCDBurnFrameValues &values) {
        const auto *frame = qobject_cast<TCDRFrameIMAPI *>(object);
        if (!frame)
            return false;
        values = frame->Values();
        return true;
    };
}

void UnregisterCDBurnFrame()
{
    // Clears every hook at once, not just the two set above.
    CDBurnFrameHooks() = {};
}
