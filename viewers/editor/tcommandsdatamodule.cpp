/*
 * Keeps one table of editor actions and works from it throughout: the constructor makes a QAction
 * for each row, UpdateActions asks the row's Can about the active page, and a trigger runs the
 * row's Exec on it. The page is fetched anew for each use through the function given to
 * SetEditorWindow, so the module stores no page pointer. Save and open questions are packed into a
 * TEditorFileDialogRequest and passed to one replaceable dialog function. The recently used list
 * and the untitled numbers are plain state of the module, which itself is created on first use and
 * held in a file-level pointer.
 */
#include "viewers/editor/tcommandsdatamodule.h"

#include "foundation/languages.h"
#include "foundation/ui/promptopenfilename.h"
#include "viewers/editor/ieditor.h"

#include <QAction>
#include <QFileDialog>
#include <QKeySequence>
#include <QRegularExpression>
#include <QWidget>

namespace {

// Recently used files kept.
constexpr int kMaxMRUFiles = 5;
// The set of untitled numbers grows by this many bits.
constexpr int kUntitledStep = 32;

// The pointer to member lets the same table fill the module's action fields in the constructor and
// read them later, so a new action needs a field in the class and a row here. Can and Exec are
// plain function pointers: the lambdas in the rows must not capture anything.
struct TActionRow
{
    QAction *TCommandsDataModule::*Action;
    const char *Name;
    // Kept as an id and looked up in Translate, so the captions can be set again after a change of
    // language.
    int TextId;
    QKeySequence Shortcut;
    bool (*Can)(IEditor &editor);
    void (*Exec)(IEditor &editor);
};

// The fifteen actions: what enables each and what it runs on the active page. The results of
// saving are the page's business (it reports a failure itself).
const QList<TActionRow> &commandActionRows()
{
    using M = TCommandsDataModule;
    // The order of the rows is the order Actions returns, which the header promises to be that of
    // its fields: a new row goes to the same place as its field.
    static const QList<TActionRow> rows = {
        {&M::actFileSave,
         "actFileSave",
         40716,
         QKeySequence(Qt::CTRL | Qt::Key_S),
         [](IEditor &e) { return e.CanSave(); },
         [](IEditor &e) {
             // Written as a statement, so that the lambda returns nothing, as the type of Exec
             // demands, whatever the call gives back.
             e.ExecSave();
         }},
        {&M::actFileSaveAs,
         "actFileSaveAs",
         40717,
         QKeySequence(),
         [](IEditor &e) { return e.CanSaveAs(); },
         [](IEditor &e) {
             e.ExecSaveAs();
         }},
        {&M::actFileClose,
         "actFileClose",
         40293,
         QKeySequence(Qt::CTRL | Qt::Key_F4),
         [](IEditor &e) { return e.CanClose(); },
         [](IEditor &e) {
             // The triggered slot does not touch the page again after Exec returns, so a page may
             // go away while it closes.
             e.ExecClose();
         }},
        {&M::actFilePrint,
         "actFilePrint",
         40718,
         QKeySequence(),
         [](IEditor &e) { return e.CanPrint(); },
         [](IEditor &e) {
             e.ExecPrint();
         }},
        {&M::actEditCut,
         "actEditCut",
         40719,
         QKeySequence(Qt::CTRL | Qt::Key_X),
         [](IEditor &e) { return e.CanCut(); },
         [](IEditor &e) {
             e.ExecCut();
         }},
        {&M::actEditCopy,
         "actEditCopy",
         40720,
         QKeySequence(Qt::CTRL | Qt::Key_C),
         [](IEditor &e) { return e.CanCopy(); },
         [](IEditor &e) {
             e.ExecCopy();
         }},
        {&M::actEditPaste,
         "actEditPaste",
         40721,
         QKeySequence(Qt::CTRL | Qt::Key_V),
         [](IEditor &e) { return e.CanPaste(); },
         [](IEditor &e) {
             e.ExecPaste();
         }},
        {&M::actEditDelete,
         "actEditDelete",
         40722,
         QKeySequence(),
         [](IEditor &e) { return e.CanDelete(); },
         [](IEditor &e) {
             e.ExecDelete();
         }},
        {&M::actEditUndo,
         "actEditUndo",
         40723,
         QKeySequence(Qt::CTRL | Qt::Key_Z),
         [](IEditor &e) { return e.CanUndo(); },
         [](IEditor &e) {
             e.ExecUndo();
         }},
        {&M::actEditRedo,
         "actEditRedo",
         40724,
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
         [](IEditor &e) { return e.CanRedo(); },
         [](IEditor &e) {
             e.ExecRedo();
         }},
        {&M::actEditSelectAll,
         "actEditSelectAll",
         40725,
         QKeySequence(Qt::CTRL | Qt::Key_A),
         [](IEditor &e) { return e.CanSelectAll(); },
         [](IEditor &e) {
             e.ExecSelectAll();
         }},
        {&M::actSearchFind,
         "actSearchFind",
         40726,
         QKeySequence(Qt::CTRL | Qt::Key_F),
         [](IEditor &e) { return e.CanFind(); },
         [](IEditor &e) {
             e.ExecFind();
         }},
        {&M::actSearchFindNext,
         "actSearchFindNext",
         40727,
         QKeySequence(Qt::Key_F3),
         [](IEditor &e) { return e.CanFindNext(); },
         [](IEditor &e) {
             e.ExecFindNext();
         }},
        {&M::actSearchFindPrev,
         "actSearchFindPrev",
         40728,
         QKeySequence(Qt::SHIFT | Qt::Key_F3),
         [](IEditor &e) { return e.CanFindPrev(); },
         [](IEditor &e) {
             e.ExecFindPrev();
         }},
        {&M::actSearchReplace,
         "actSearchReplace",
         40729,
         QKeySequence(Qt::CTRL | Qt::Key_H),
         [](IEditor &e) { return e.CanReplace(); },
         [](IEditor &e) {
             e.ExecReplace();
         }},
    };
    return rows;
}

// The file name part of a path and its extension (from the last ".", empty without one).
QString nameWithoutFolder(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole text is the name.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Looks only at the name, so a dot in a folder does not count: "/a.b/readme" gives an empty text,
// "x.tar.gz" gives ".gz", and ".profile" is an extension as a whole.
QString nameExtension(const QString &path)
{
    const QString name = nameWithoutFolder(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

// The filter in Qt's form. The descriptions name their patterns already ("md files (*.md)"), and
// Qt reads the patterns from the last parentheses, so those are replaced by the real list.
QStringList qtNameFilters(const QString &filter)
{
    QStringList filters = OpenFileNameFilters(filter);
    // In "md files (*.md) (*.md)" the match covers both groups and keeps the second with its
    // leading space, which leaves "md files (*.md)". An entry that ends in a single group does not
    // match and stays as it is.
    static const QRegularExpression doubled(QStringLiteral("\\s*\\([^()]*\\)(\\s*\\([^()]*\\))$"));
    for (QString &entry : filters)
        entry.replace(doubled, QStringLiteral("\\1"));
    return filters;
}

// The dialog function used while no hook is set. It blocks until the user answers and writes
// fileName only after a confirmed choice, as TEditorFileDialog promises.
bool runEditorFileDialog(const TEditorFileDialogRequest &request, QString &fileName)
{
    QFileDialog dialog(request.Owner);
    dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The open dialog takes existing files only; the save dialog asks before it replaces one.
    dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // With an owner only its window is blocked; without one there is no window to tie the dialog
    // to, so the whole application waits.
    dialog.setWindowModality(request.Owner ? Qt::WindowModal : Qt::ApplicationModal);
    const QStringList filters = qtNameFilters(request.Filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!request.InitialFolder.isEmpty())
        dialog.setDirectory(request.InitialFolder);
    // FileName carries no folder, so the folder is set before it for the name to be proposed
    // there.
    if (!request.FileName.isEmpty())
        dialog.selectFile(request.FileName);
    // Qt appends this to a typed name that has no suffix; an empty text leaves the name as typed.
    dialog.setDefaultSuffix(request.DefaultExtension);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
}

// Returns a reference to the one stored function, so SetFileDialogHook can assign through it. Both
// dialogs read it at each call, and a hook works from the next question on.
TEditorFileDialog &editorFileDialog()
{
    static TEditorFileDialog dialog = runEditorFileDialog;
    return dialog;
}

// The module has no QObject parent, so FreeCommandsDataModule has to delete it.
TCommandsDataModule *gCommandsDataModule = nullptr;

} // namespace

TCommandsDataModule::TCommandsDataModule()
{
    setObjectName(QStringLiteral("CommandsDataModule"));
    for (const TActionRow &row : commandActionRows()) {
        QAction *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(row.Name));
        action->setShortcut(row.Shortcut);
        // Stays so until UpdateActions finds a page that allows the action; a disabled action does
        // not react to its shortcut either.
        action->setEnabled(false);
        const auto exec = row.Exec;
        // The slot holds the row's function but no page: the page is looked up at the trigger, and
        // without one nothing happens.
        connect(action, &QAction::triggered, this, [this, exec] {
            if (IEditor *editor = activeEditor())
                exec(*editor);
        });
        this->*row.Action = action;
    }
    // Comes after the loop because Translate writes to every action field and would meet null
    // pointers before it.
    RegisterTranslatable(this, true);
    CreateEditorHighlighters(this);
    BuildHighlighterList(this, &fHighlighters, false);
    ApplyEditorColors(this);
}

TCommandsDataModule::~TCommandsDataModule()
{
    // The constructor is public, so a module made apart from CommandsDataModule must not clear the
    // pointer to the shared one.
    if (gCommandsDataModule == this)
        gCommandsDataModule = nullptr;
    UnregisterTranslatable(this);
}

void TCommandsDataModule::SetEditorWindow(QWidget *window, std::function<IEditor *()> activeEditor)
{
    fEditorWindow = window;
    // Without a window the function is dropped too, so nothing it captured is kept or called
    // later.
    fActiveEditor = window ? std::move(activeEditor) : std::function<IEditor *()>();
    UpdateActions();
}

IEditor *TCommandsDataModule::activeEditor() const
{
    // fEditorWindow is a QPointer and turns null when the window is destroyed, so the function is
    // not called for a window that is gone, even before SetEditorWindow clears it.
    if (!fEditorWindow || !fActiveEditor)
        return nullptr;
    return fActiveEditor();
}

void TCommandsDataModule::UpdateActions()
{
    IEditor *editor = activeEditor();
    // Can is reached only with a page, since the test of the pointer comes first.
    for (const TActionRow &row : commandActionRows())
        (this->*row.Action)->setEnabled(editor && row.Can(*editor));
}

QList<QAction *> TCommandsDataModule::Actions() const
{
    QList<QAction *> actions;
    for (const TActionRow &row : commandActionRows())
        actions.append(this->*row.Action);
    return actions;
}

void TCommandsDataModule::Translate()
{
    for (const TActionRow &row : commandActionRows())
        (this->*row.Action)->setText(GetLangText(row.TextId));
}

void TCommandsDataModule::AddMRUEntry(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    // Removing first turns a repeated path into a move: with A B C D E, adding C gives C A B D E
    // and loses nothing, while a new F gives F A B C D and E drops out.
    RemoveMRUEntry(fileName);
    fMRUFiles.prepend(fileName);
    while (fMRUFiles.size() > kMaxMRUFiles)
        fMRUFiles.removeLast();
}

void TCommandsDataModule::RemoveMRUEntry(const QString &fileName)
{
    // Paths are case-sensitive here: "A.txt" and "a.txt" are two files.
    fMRUFiles.removeAll(fileName);
}

int TCommandsDataModule::GetMRUEntries() const
{
    return int(fMRUFiles.size());
}

QString TCommandsDataModule::GetMRUEntry(int index) const
{
    if (index < 0 || index >= fMRUFiles.size())
        return QString();
    return fMRUFiles.at(index);
}

int TCommandsDataModule::GetUntitledNumber()
{
    // Bit n stands for number n + 1, and the search takes the lowest clear bit: with 1, 2 and 3
    // taken and 2 released, the next number is 2 again.
    qsizetype bit = 0;
    while (bit < fUntitledNumbers.size() && fUntitledNumbers.testBit(bit))
        ++bit;
    // No clear bit was found, also when the set is still empty. With 32 numbers taken, bit is 32,
    // the set grows to 64 with the new bits clear, and the result is 33.
    if (bit == fUntitledNumbers.size())
        fUntitledNumbers.resize(fUntitledNumbers.size() + kUntitledStep);
    fUntitledNumbers.setBit(bit);
    return int(bit) + 1;
}

void TCommandsDataModule::ReleaseUntitledNumber(int number)
{
    // The range test keeps -1 and numbers beyond the set from touching a bit. A number must be
    // given back once only: after it has been handed out again, a second release would free it
    // under its new holder.
    if (number >= 1 && number <= fUntitledNumbers.size())
        fUntitledNumbers.clearBit(number - 1);
}

TEditorHighlighter *TCommandsDataModule::GetHighlighterForFile(const QString &fileName) const
{
    if (fileName.isEmpty())
        return nullptr;
    return HighlighterForExtension(&fHighlighters, nameExtension(fileName));
}

bool TCommandsDataModule::GetSaveFileName(QString &newName, TEditorHighlighter *highlighter)
{
    TEditorFileDialogRequest request;
    request.Save = true;
    request.Owner = fEditorWindow;
    QString extension;
    if (!newName.isEmpty()) {
        // For "/home/u/notes.md" the folder is "/home/u", the name "notes.md", the extension ".md"
        // and the default suffix "md". A bare name has no slash and leaves the folder to the
        // dialog.
        const qsizetype slash = newName.lastIndexOf(u'/');
        // The root folder keeps its slash.
        request.InitialFolder = slash > 0    ? newName.left(slash)
                                : slash == 0 ? QStringLiteral("/")
                                             : QString();
        request.FileName = nameWithoutFolder(newName);
        extension = nameExtension(newName);
        request.DefaultExtension = extension.mid(1);
    }
    QStringList filter;
    // Adds a description and its pattern as two entries, for ".md" the texts "md files (*.md)" and
    // "*.md", so that joining with "|" gives the form the request needs. A name without extension
    // gets no filter of its own.
    if (!extension.isEmpty()) {
        filter << QStringLiteral("%1 files (*%2)").arg(extension.mid(1), extension)
               << QStringLiteral("*") + extension;
    }
    filter << (highlighter ? highlighter->DefaultFilter() : GetLangText(40275));
    request.Filter = filter.join(u'|');
    // A separate variable, so that newName stays unchanged after a cancel even if a hook writes to
    // its argument.
    QString chosen;
    if (!editorFileDialog()(request, chosen))
        return false;
    newName = chosen;
    return true;
}

bool TCommandsDataModule::ExecuteOpenDialog(QString &fileName)
{
    TEditorFileDialogRequest request;
    request.Owner = fEditorWindow;
    request.Filter = QStringLiteral("All files (*.*)|*.*");
    // Here fileName goes to the dialog function directly, so its staying unchanged after a cancel
    // rests on that function.
    return editorFileDialog()(request, fileName);
}

void TCommandsDataModule::SetFileDialogHook(TEditorFileDialog hook)
{
    // Calling an empty std::function throws, so the real dialog is put back instead. The stored
    // function is shared by the whole program, not kept per module.
    editorFileDialog() = hook ? std::move(hook) : TEditorFileDialog(runEditorFileDialog);
}

TCommandsDataModule *CommandsDataModule()
{
    if (!gCommandsDataModule)
        gCommandsDataModule = new TCommandsDataModule();
    return gCommandsDataModule;
}

void FreeCommandsDataModule()
{
    // Also fine when no module was ever made, as deleting a null pointer does nothing.
    delete gCommandsDataModule;
    gCommandsDataModule = nullptr;
}
