#include "viewers/editor/thexeditorform.h"

#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ui/widemessagedlg.h"
#include "platform/ansicodepage.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/ttextsearchsettings.h"
#include "viewers/hex/thexeditor.h"
#include "viewers/hex/thexeditordata.h"
#include "viewers/itemfetch.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMenu>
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
    : TEditorPage(owner)
{
    setWindowTitle(QStringLiteral("Editor"));
    resize(745, 508);
    HexEditor1 = new THexEditor(GetProgramTempFolder(), this);
    HexEditor1->setObjectName(QStringLiteral("HexEditor1"));
    PageLayout()->addWidget(HexEditor1, 1);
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

    pmnuEditor = CreateEditMenu(HexEditor1);

    connect(data, &THexEditorData::OnStateChanged, this, &THexEditorForm::refreshState);
}

THexEditorForm::~THexEditorForm() = default;

void THexEditorForm::refreshState()
{
    const THexEditorData *data = HexEditor1->Data();
    TControlState state;
    state.HasSelection = data->SelCount() > 0;
    state.ReadOnly = data->ReadOnlyView();
    state.Empty = data->DataSize() == 0;
    // The state also comes for a move of the cursor: an edit shows in the history or the size.
    // A full history may keep its count over an edit, so then every state counts as one.
    const std::pair<int, qint64> edits{data->UndoCount(), data->DataSize()};
    if (data->Modified() && (edits != fEdits || data->UndoCount() >= THexEditorData::kMaxUndo))
        contentChanged();
    fEdits = edits;
    stateChanged(state);
}

QString THexEditorForm::GetEditorState()
{
    const THexEditorData *data = HexEditor1->Data();
    if (data->ReadOnlyView())
        return GetLangText(40228);
    return GetLangText(data->IsInsertMode() ? 40276 : 40277);
}

bool THexEditorForm::GetModified()
{
    return HexEditor1->Data()->Modified();
}

bool THexEditorForm::canRun(TCommand command)
{
    const THexEditorData *data = HexEditor1->Data();
    switch (command) {
    case TCommand::Copy:
    case TCommand::Cut:
    case TCommand::Paste:
    case TCommand::Redo:
        return false;
    case TCommand::Delete:
        return TEditorPage::canRun(TCommand::Cut);
    case TCommand::SelectAll:
        return true;
    case TCommand::Undo:
        return data->CanUndo() && !data->ReadOnlyView();
    default:
        return TEditorPage::canRun(command);
    }
}

void THexEditorForm::run(TCommand command)
{
    if (runSearchCommand(
            command,
            HexSearchSettings().SearchText,
            [this](bool replace) { ShowSearchDialog(replace); },
            [this](bool backwards) { DoSearch(false, backwards); })) {
        if (command == TCommand::FindNext)
            fSearchFromCaret = true;
        return;
    }
    // A read-only view changes nothing.
    THexEditorData *data = HexEditor1->Data();
    if (command == TCommand::SelectAll && data->DataSize() > 0)
        data->SetSelection(0, data->DataSize() - 1);
    else if (command == TCommand::Delete && !data->ReadOnlyView())
        data->DeleteSelection();
    else if (command == TCommand::Undo && !data->ReadOnlyView())
        data->Undo();
}

bool THexEditorForm::runJob(bool large,
                            const std::function<bool(const std::atomic_bool &cancel)> &job,
                            bool *cancelled)
{
    auto cancel = std::make_shared<std::atomic_bool>(false);
    if (!large || !GetItem())
        return job(*cancel);
    const TItemTransferResult result = RunItemTransfer(
        GetItem(), [cancel, job](TZelvoFile &) { return job(*cancel); }, nullptr, window());
    if (result == TItemTransferResult::Cancelled) {
        cancel->store(true);
        if (cancelled)
            *cancelled = true;
        return false;
    }
    return result == TItemTransferResult::Done;
}

bool THexEditorForm::loadContent(QString &error, bool &told)
{
    const QString path = GetFileName();
    THexEditorData *data = HexEditor1->Data();
    const bool readOnlyView = EditorDocument()->OpensReadOnly();
    // Before the copy: a change while it runs shows at the save.
    EditorDocument()->KeepDiskState();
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
    if (cancelled) {
        told = true;
        return false;
    }
    if (!copied || !load->Work) {
        error = load->Error;
        return false;
    }
    data->AdoptWorkFile(std::move(load->Work), path, readOnlyView);
    data->SetReadOnlyView(readOnlyView);
    refreshState();
    return true;
}

bool THexEditorForm::writeContent(const QString &fileName, QString &error, bool &cancelled)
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
    save->FileName = fileName;
    const bool saved = runJob(
        save->Size > kWorkerThreshold,
        [save](const std::atomic_bool &cancel) {
            return THexEditorData::WriteFileFrom(
                save->Work.Fd, save->Size, save->FileName, save->Error, &cancel);
        },
        &cancelled);
    error = save->Error;
    return saved;
}

void THexEditorForm::setUnmodified()
{
    HexEditor1->Data()->SetModified(false);
    refreshState();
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
