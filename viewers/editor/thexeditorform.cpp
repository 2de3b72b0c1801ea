#include "viewers/editor/thexeditorform.h"

#include "filesystem/tzelvofile.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ui/widemessagedlg.h"
#include "platform/ansicodepage.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditortabsheet.h"
#include "viewers/editor/ttextsearchsettings.h"
#include "viewers/hex/thexeditor.h"
#include "viewers/hex/thexeditordata.h"
#include "viewers/itemfetch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A descriptor of the work file of the worker's own, so that the page may go while it runs.
struct TOwnDescriptor
{
    explicit TOwnDescriptor(int fd)
        : Fd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1)
    {}
    ~TOwnDescriptor()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    int Fd;
};

// The 8-bit form of a search or replacement text: Windows-1252 when it holds every character,
// else UTF-8.
QByteArray eightBit(const QString &text)
{
    if (Platform::isAnsiRepresentable(text)) {
        QByteArray bytes;
        Platform::appendAnsi(text, bytes);
        return bytes;
    }
    return text.toUtf8();
}

// "4D 5A" as the bytes 0x4D 0x5A: each blank-separated word that reads as a hexadecimal number
// of at most 0xFF adds one byte.
QByteArray bytePattern(const QString &text)
{
    QByteArray bytes;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint value = word.toUInt(&ok, 16);
        if (ok && value <= 0xFF)
            bytes.append(char(value));
    }
    return bytes;
}

} // namespace

TTextSearchSettings &THexEditorForm::HexSearchSettings()
{
    static TTextSearchSettings settings;
    return settings;
}

THexEditorForm::THexEditorForm(QWidget *owner)
    : QWidget(owner)
{
    setWindowTitle(QStringLiteral("Editor"));
    resize(745, 508);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    HexEditor1 = new THexEditor(GetProgramTempFolder(), this);
    HexEditor1->setObjectName(QStringLiteral("HexEditor1"));
    layout->addWidget(HexEditor1);
    setFocusProxy(HexEditor1);

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    HexEditor1->setFont(font);
    THexEditorData *data = HexEditor1->Data();
    data->SetAllowInsertMode(true);
    data->SetTranslation(ttAnsi);
    data->SetBackupExtension(QStringLiteral(".bak"));
    HexEditor1->SetBytesPerLine(16);
    HexEditor1->SetBytesPerColumn(1);
    HexEditor1->SetOffsetDisplay(odHex8);
    HexEditor1->SetOffsetSeparator(':');
    HexEditor1->SetFocusFrame(true);

    TCommandsDataModule *commands = CommandsDataModule();
    pmnuEditor = new QMenu(this);
    pmnuEditor->setObjectName(QStringLiteral("pmnuEditor"));
    pmnuEditor->addAction(commands->actEditUndo);
    pmnuEditor->addAction(commands->actEditRedo);
    pmnuEditor->addSeparator();
    pmnuEditor->addAction(commands->actEditCut);
    pmnuEditor->addAction(commands->actEditCopy);
    pmnuEditor->addAction(commands->actEditPaste);
    pmnuEditor->addAction(commands->actEditDelete);
    pmnuEditor->addSeparator();
    pmnuEditor->addAction(commands->actEditSelectAll);
    HexEditor1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(HexEditor1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        pmnuEditor->popup(HexEditor1->mapToGlobal(at));
    });

    connect(data, &THexEditorData::OnStateChanged, this, &THexEditorForm::refreshState);
}

// A held untitled number stays taken: only Close and a save under a name give it back.
THexEditorForm::~THexEditorForm()
{
    fDestroying = true;
}

void THexEditorForm::refreshState()
{
    const THexEditorData *data = HexEditor1->Data();
    fHasSelection = data->SelCount() > 0;
    fIsReadOnly = data->ReadOnlyView();
    fIsEmpty = data->DataSize() == 0;
    fModified = data->Modified();
    if (fModified)
        fChangesAnswered = false;
    emit EditorStateChanged();
}

void THexEditorForm::DoActivate()
{
    ActivateEditorPage(this, fKind);
}

void THexEditorForm::FreeEditor()
{
    delete this;
}

void THexEditorForm::Close()
{
    if (fIsDownloaded && fItem)
        CommandsDataModule()->AddMRUEntry(fItem->GetZelvoPath());
    else if (!fFileName.isEmpty())
        CommandsDataModule()->AddMRUEntry(fFileName);
    releaseUntitledNumber();
    close();
}

void THexEditorForm::ExecClose()
{
    close();
}

void THexEditorForm::releaseUntitledNumber()
{
    if (fUntitledNumber == -1)
        return;
    CommandsDataModule()->ReleaseUntitledNumber(fUntitledNumber);
    fUntitledNumber = -1;
}

void THexEditorForm::setFileName(const QString &fileName)
{
    if (fileName == fFileName)
        return;
    fFileName = fileName;
    releaseUntitledNumber();
}

QString THexEditorForm::GetEditorState()
{
    const THexEditorData *data = HexEditor1->Data();
    if (data->ReadOnlyView())
        return GetLangText(40228);
    return GetLangText(data->IsInsertMode() ? 40276 : 40277);
}

QString THexEditorForm::GetFileTitle()
{
    if (!fFileName.isEmpty())
        return QFileInfo(fFileName).fileName();
    if (fUntitledNumber == -1)
        fUntitledNumber = CommandsDataModule()->GetUntitledNumber();
    return GetLangText(40278) + QString::number(fUntitledNumber);
}

bool THexEditorForm::GetModified()
{
    return HexEditor1->Data()->Modified();
}

bool THexEditorForm::CanUndo()
{
    return HexEditor1->Data()->CanUndo() && !HexEditor1->Data()->ReadOnlyView();
}

bool THexEditorForm::CanSave()
{
    return GetModified() || fFileName.isEmpty();
}

bool THexEditorForm::runJob(bool large,
                            const std::function<bool(const std::atomic_bool &cancel)> &job,
                            bool *cancelled)
{
    auto cancel = std::make_shared<std::atomic_bool>(false);
    if (!large || !fItem)
        return job(*cancel);
    const TItemTransferResult result = RunItemTransfer(
        fItem.get(), [cancel, job](TZelvoFile &) { return job(*cancel); }, nullptr, window());
    if (result == TItemTransferResult::Cancelled) {
        cancel->store(true);
        if (cancelled)
            *cancelled = true;
        return false;
    }
    return result == TItemTransferResult::Done;
}

bool THexEditorForm::OpenFile(std::unique_ptr<TZelvoFile> item,
                              bool readOnly,
                              bool isDownloaded,
                              bool verboseError)
{
    fItem = std::move(item);
    fIsDownloaded = isDownloaded;
    QString path;
    if (fItem)
        path = isDownloaded ? fItem->LocalFileName() : fItem->GetFileSystemPath();
    fViewerFile = readOnly;
    const bool readOnlyView = readOnly || !CanOpenFile(path, true);
    const auto fail = [&](const QString &reason) {
        if (verboseError) {
            QString text = QStringLiteral("Error while reading file %1").arg(path);
            if (!reason.isEmpty())
                text += QStringLiteral("\n\n") + reason;
            WideMessageDlg(text, TMsgDlgType::mtError, {mbOK}, 0, window());
        }
        return false;
    };
    if (path.isEmpty() || !CanOpenFile(path, false))
        return fail(QString());

    THexEditorData *data = HexEditor1->Data();
    if (QFileInfo::exists(path)) {
        // The copy into the work file runs on the worker; the page takes it when it is whole.
        struct TLoad
        {
            QString Path;
            QString TempFolder;
            std::unique_ptr<QTemporaryFile> Work;
            QString Error;
        };
        auto load = std::make_shared<TLoad>();
        load->Path = path;
        load->TempFolder = data->TempFolder();
        const QThread *mainThread = thread();
        bool cancelled = false;
        const bool large = QFileInfo(path).size() > kWorkerThreshold;
        const bool copied = runJob(
            large,
            [load, mainThread](const std::atomic_bool &cancel) {
                load->Work = THexEditorData::CopyToWorkFile(
                    load->TempFolder, load->Path, load->Error, &cancel);
                if (load->Work)
                    load->Work->moveToThread(const_cast<QThread *>(mainThread));
                return load->Work != nullptr;
            },
            &cancelled);
        if (cancelled)
            return false;
        if (!copied || !load->Work)
            return fail(load->Error);
        data->AdoptWorkFile(std::move(load->Work), path, readOnlyView);
    } else {
        data->SetAsText(QByteArray());
    }
    setFileName(path);
    data->SetReadOnlyView(readOnlyView);
    UpdateCaption();
    refreshState();
    return true;
}

void THexEditorForm::ExecDelete()
{
    if (!HexEditor1->Data()->ReadOnlyView())
        HexEditor1->Data()->DeleteSelection();
}

void THexEditorForm::ExecSelectAll()
{
    THexEditorData *data = HexEditor1->Data();
    if (data->DataSize() > 0)
        data->SetSelection(0, data->DataSize() - 1);
}

void THexEditorForm::ExecUndo()
{
    if (!HexEditor1->Data()->ReadOnlyView())
        HexEditor1->Data()->Undo();
}

bool THexEditorForm::ExecSave()
{
    if (!fFileName.isEmpty() || fIsDownloaded)
        return DoSave();
    return DoSaveAs();
}

bool THexEditorForm::DoSave()
{
    THexEditorData *data = HexEditor1->Data();
    struct TSave
    {
        explicit TSave(int fd)
            : Work(fd)
        {}
        TOwnDescriptor Work;
        qint64 Size = 0;
        QString FileName;
        QString Error;
    };
    auto save = std::make_shared<TSave>(data->WorkDescriptor());
    save->Size = data->DataSize();
    save->FileName = fFileName;
    bool cancelled = false;
    const bool saved = runJob(
        save->Size > kWorkerThreshold,
        [save](const std::atomic_bool &cancel) {
            return THexEditorData::WriteFileFrom(
                save->Work.Fd, save->Size, save->FileName, save->Error, &cancel);
        },
        &cancelled);
    if (!saved) {
        if (!cancelled)
            WideMessageDlg(fFileName + QStringLiteral("\n\n") + save->Error,
                           TMsgDlgType::mtError,
                           {mbOK},
                           0,
                           window());
        return false;
    }
    // Until the local copy is back in its place the page stays modified.
    if (fIsDownloaded && fItem && !UploadEditorCopy(fItem.get(), window()))
        return false;
    data->SetModified(false);
    refreshState();
    return true;
}

bool THexEditorForm::DoSaveAs()
{
    QString newName = fFileName;
    if (!CommandsDataModule()->GetSaveFileName(newName, nullptr))
        return false;
    setFileName(newName);
    UpdateCaption();
    return DoSave();
}

bool THexEditorForm::DoAskSaveChanges()
{
    if (!GetModified() || fChangesAnswered)
        return true;
    DoActivate();
    return AskSaveEditorPage(this, QFileInfo(GetFileTitle()).fileName(), fChangesAnswered, [this] {
        return ExecSave();
    });
}

void THexEditorForm::UpdateCaption()
{
    ShowEditorPageTitle(this, fKind, GetFileTitle());
}

void THexEditorForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QMetaObject::invokeMethod(this, &THexEditorForm::UpdateCaption, Qt::QueuedConnection);
    HexEditor1->setFocus();
}

void THexEditorForm::closeEvent(QCloseEvent *event)
{
    if (!fDestroying && !DoAskSaveChanges()) {
        event->ignore();
        return;
    }
    if (fKind == ekInTabsheet) {
        TEditorTabSheet::PostClosePage(this);
        event->ignore();
        return;
    }
    event->accept();
    deleteLater();
}

void THexEditorForm::ExecFindNext()
{
    if (!HexSearchSettings().SearchText.isEmpty())
        DoSearch(false);
    else
        ShowSearchDialog(false);
    fSearchFromCaret = true;
}

void THexEditorForm::ShowSearchDialog(bool replace)
{
    TTextSearchSettings &settings = HexSearchSettings();
    if (!ExecuteTextSearchDialog(this, settings, replace, false))
        return;
    fSearchFromCaret = settings.SearchFromCursor;
    if (!settings.SearchText.isEmpty()) {
        DoSearch(replace);
        fSearchFromCaret = true;
    }
}

qint64
THexEditorForm::find(const QByteArray &pattern, qint64 start, bool ignoreCase, bool backwards)
{
    THexEditorData *data = HexEditor1->Data();
    struct TFind
    {
        explicit TFind(int fd)
            : Work(fd)
        {}
        TOwnDescriptor Work;
        qint64 Size = 0;
        QByteArray Pattern;
        qint64 Found = -1;
    };
    auto search = std::make_shared<TFind>(data->WorkDescriptor());
    search->Size = data->DataSize();
    search->Pattern = pattern;
    const qint64 range = backwards ? start : search->Size - start;
    const bool done
        = runJob(range > kWorkerThreshold,
                 [search, start, ignoreCase, backwards](const std::atomic_bool &cancel) {
                     search->Found = THexEditorData::FindIn(search->Work.Fd,
                                                            search->Size,
                                                            search->Pattern,
                                                            start,
                                                            search->Size - 1,
                                                            ignoreCase,
                                                            backwards,
                                                            &cancel);
                     return true;
                 });
    return done ? search->Found : -1;
}

void THexEditorForm::DoSearch(bool replace, bool backwards)
{
    const TTextSearchSettings &settings = HexSearchSettings();
    THexEditorData *data = HexEditor1->Data();
    // A read-only view changes nothing.
    if (replace && data->ReadOnlyView())
        return;
    const QByteArray text = eightBit(settings.SearchText);
    const QByteArray bytes = bytePattern(settings.SearchText);
    const QByteArray replacement = eightBit(settings.ReplaceText);
    const bool ignoreCase = !settings.SearchCaseSensitive;
    if (text.isEmpty() && bytes.isEmpty()) {
        QApplication::beep();
        return;
    }

    // After the last match (or the replacement put there) when it is still selected, so that
    // every match is visited once; else from the selection's end.
    const bool onMatch = fLastMatch >= 0 && data->SelFirst() == fLastMatch;
    qint64 from;
    if (backwards)
        from = (data->HasSelection() ? data->SelFirst() : data->CursorByte()) - 1;
    else
        from = onMatch ? fLastMatch + fLastLength
                       : (data->HasSelection() ? data->SelLast() + 1 : data->CursorByte());

    bool found = false;
    bool ask = true;
    for (;;) {
        qint64 at = -1;
        qint64 length = 0;
        if (from >= 0 && !text.isEmpty()) {
            at = find(data->SearchPattern(text.constData(), text.size(), ignoreCase, true),
                      from,
                      ignoreCase,
                      backwards);
            length = text.size();
        }
        if (at < 0 && from >= 0 && !bytes.isEmpty()) {
            at = find(bytes, from, false, backwards);
            length = bytes.size();
        }
        if (at < 0)
            break;
        found = true;
        data->SetSelection(at, at + length - 1);
        fLastMatch = at;
        fLastLength = length;
        if (!replace)
            return;
        int answer = mrYes;
        if (ask)
            answer = WideMessageDlg(FormatLangText(GetLangText(40279), {settings.SearchText}),
                                    TMsgDlgType::mtConfirmation,
                                    {mbYes, mbNo, mbNoToAll, mbYesToAll},
                                    0,
                                    this);
        if (answer == mrYesToAll)
            ask = false;
        if (answer == mrYes || answer == mrYesToAll) {
            data->ReplaceSelection(replacement.constData(), replacement.size());
            if (!replacement.isEmpty())
                data->SetSelection(at, at + replacement.size() - 1);
            fLastLength = replacement.size();
            from = at + replacement.size();
        } else if (answer == mrNo) {
            from = at + length;
        } else {
            break;
        }
        if (from >= data->DataSize())
            break;
    }
    if (!found)
        QApplication::beep();
    refreshState();
}
