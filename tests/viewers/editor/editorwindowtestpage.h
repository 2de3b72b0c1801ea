#pragma once

// An editor page of the tests' own for the editor window: every IEditor call is logged as
// "<name>:<method>" (the name is the opened file's name, or "new"), and its answers are set by
// the test. Registered for some kinds with Register; each page knows the kind it was made for.
#include "filesystem/tzelvofile.h"
#include "foundation/ui/widemessagedlg.h"
#include "viewers/editor/ieditor.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/editor/teditortabsheet.h"

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>

// How AskSaveChanges answers a page with changes: Yes/No/Cancel as given, or by asking the user
// (a Yes/No/Cancel question owned by the editor window).
enum class TTestEditorPageAnswer { Yes, No, Cancel, AskUser };

// Declared ahead because the OnFind signature below names the page before its class is defined.
class TTestEditorPage;

struct TTestEditorPageConfig
{
    // What OpenFile returns. The page takes over the item and its name even when this is false.
    bool OpenResult = true;
    // Copied into a page when it is constructed, so a later change affects only pages made
    // afterwards. The other settings are read at the moment of the call.
    bool Modified = false;
    TTestEditorPageAnswer Answer = TTestEditorPageAnswer::Yes;
    // What ExecSave answers (true also clears the page's changes).
    bool SaveResult = true;
    // Called with the page when its ExecFind runs.
    std::function<void(TTestEditorPage *page)> OnFind;
};

// QWidget has to stay the first base, since moc requires the QObject side first. Q_INTERFACES is
// what lets qobject_cast find IEditor on a page.
class TTestEditorPage : public QWidget, public IEditor
{
    Q_OBJECT
    Q_INTERFACES(IEditor)

public:
    using TAnswer = TTestEditorPageAnswer;
    using TConfig = TTestEditorPageConfig;
    static inline TConfig Config;
    static inline QStringList Log;
    // Pages constructed and not yet destroyed. Reset leaves it alone, as pages may outlive a
    // reset.
    static inline int Live = 0;

    explicit TTestEditorPage(TEditorOpenOption kind, QWidget *owner)
        : QWidget(owner)
        , Kind(kind)
    {
        ++Live;
        Modified = Config.Modified;
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        Text = new QPlainTextEdit(this);
        Text->setObjectName(QStringLiteral("TestPageText"));
        layout->addWidget(Text);
        // Focus given to the page lands in the text field.
        setFocusProxy(Text);
    }
    ~TTestEditorPage() override { --Live; }

    // Fills the window's table for these kinds with test pages; the other kinds have none.
    static void Register(std::initializer_list<TEditorOpenOption> kinds)
    {
        // Every kind is emptied first, so kinds from an earlier call do not linger. The loop
        // relies on the enumerators from ooText to ooRTF being contiguous.
        for (int kind = ooText; kind <= ooRTF; ++kind)
            TEditorHandlerForm::RegisterPageCreator(TEditorOpenOption(kind), {});
        for (TEditorOpenOption kind : kinds) {
            // The kind is captured by value because the creator is called after this loop has
            // ended.
            TEditorHandlerForm::RegisterPageCreator(kind, [kind](QWidget *owner) -> QWidget * {
                return new TTestEditorPage(kind, owner);
            });
        }
    }
    static void Reset()
    {
        Config = TConfig();
        Log.clear();
    }
    // The number of calls of method logged for the page called name ("" any page).
    static int Calls(const QString &method, const QString &name = QString())
    {
        int count = 0;
        for (const QString &entry : std::as_const(Log)) {
            // Split at the last colon, since a file name may hold one but a method name does not:
            // "a:b.txt:Close" splits at 7 into "a:b.txt" and "Close".
            const qsizetype colon = entry.lastIndexOf(u':');
            if (entry.mid(colon + 1) == method && (name.isEmpty() || entry.left(colon) == name))
                ++count;
        }
        return count;
    }

    // Signals even when the value is unchanged. The page's own changes to the flag, on saving or
    // discarding, send no signal.
    void SetModified(bool modified)
    {
        Modified = modified;
        emit EditorStateChanged();
    }
    void SetCaret(const QPoint &caret, const QString &state)
    {
        Caret = caret;
        State = state;
        emit EditorStateChanged();
    }

    TEditorOpenOption Kind;
    TEditorKind ShownAs = ekBorderless;
    QString Name = QStringLiteral("new");
    // Owned by the page, and null until OpenFile runs, so the path queries test it first.
    std::unique_ptr<TZelvoFile> Item;
    bool ReadOnly = false;
    bool IsDownloaded = false;
    // Typing into Text does not set this; the flag is independent of the field's contents.
    bool Modified = false;
    QPoint Caret;
    QString State;
    QStringList Searches;
    QPlainTextEdit *Text = nullptr;

    void SetEditorKind(TEditorKind kind) override
    {
        log(QStringLiteral("SetEditorKind"));
        ShownAs = kind;
    }
    // Selects the page's tab only when its direct parent is a tab sheet with a tab control;
    // otherwise the call is just logged.
    void Activate() override
    {
        log(QStringLiteral("Activate"));
        if (auto *sheet = qobject_cast<TEditorTabSheet *>(parentWidget())) {
            if (QTabWidget *tabs = sheet->TabControl())
                tabs->setCurrentWidget(sheet);
        }
    }
    void FreeEditor() override
    {
        // Logged first, because the entry needs Name and no member may be touched after the
        // delete.
        log(QStringLiteral("FreeEditor"));
        delete this;
    }
    // True means closing may go on. Yes clears the flag without calling ExecSave, so no save is
    // logged; No leaves the flag set; Cancel returns false.
    bool AskSaveChanges() override
    {
        log(QStringLiteral("AskSaveChanges"));
        if (!Modified)
            return true;
        switch (Config.Answer) {
        case TAnswer::Yes:
            Modified = false;
            return true;
        case TAnswer::No:
            return true;
        case TAnswer::Cancel:
            return false;
        case TAnswer::AskUser:
            break;
        }
        // Brings the page in question to the front before asking, which also adds an "Activate"
        // entry to the log.
        Activate();
        const int answer = WideMessageDlg(QStringLiteral("Save changes to %1?").arg(Name),
                                          TMsgDlgType::mtConfirmation,
                                          {mbYes, mbNo, mbCancel},
                                          0,
                                          window());
        if (answer == mrYes)
            Modified = false;
        // Anything but Yes or No, including Cancel, counts as a refusal.
        return answer == mrYes || answer == mrNo;
    }
    void DiscardChanges() override
    {
        log(QStringLiteral("DiscardChanges"));
        Modified = false;
    }
    bool CanClose() override { return true; }
    void Close() override
    {
        log(QStringLiteral("Close"));
        // Only items with a file system path go into the recent list; ExecClose skips this step.
        if (Item && Item->IsFileSystem())
            CommandsDataModule()->AddMRUEntry(Item->GetFileSystemPath());
        TEditorTabSheet::PostClosePage(this);
    }
    QPoint GetCaretPos() override { return Caret; }
    QString GetEditorState() override { return State; }
    QString GetFileName() override
    {
        return Item && Item->IsFileSystem() ? Item->GetFileSystemPath() : QString();
    }
    QString GetFileTitle() override { return Name; }
    bool GetModified() override { return Modified; }
    bool OpenFile(std::unique_ptr<TZelvoFile> item,
                  bool readOnly,
                  bool isDownloaded,
                  bool verboseError) override
    {
        Q_UNUSED(verboseError);
        // Taken before the log call so that the entry carries the file's name instead of "new",
        // and before the move, which leaves item empty. The item must not be null.
        Name = item->GetName();
        log(QStringLiteral("OpenFile"));
        Item = std::move(item);
        ReadOnly = readOnly;
        IsDownloaded = isDownloaded;
        if (auto *sheet = qobject_cast<TEditorTabSheet *>(parentWidget()))
            sheet->SetCaption(Name);
        return Config.OpenResult;
    }
    TZelvoFile *GetItem() override { return Item.get(); }
    bool GetIsViewerFile() override { return ReadOnly; }
    bool CanCopy() override { return true; }
    bool CanCut() override { return true; }
    bool CanDelete() override { return true; }
    bool CanPaste() override { return true; }
    bool CanRedo() override { return true; }
    bool CanSelectAll() override { return true; }
    bool CanUndo() override { return true; }
    void ExecCopy() override { log(QStringLiteral("ExecCopy")); }
    void ExecCut() override { log(QStringLiteral("ExecCut")); }
    void ExecDelete() override { log(QStringLiteral("ExecDelete")); }
    void ExecPaste() override { log(QStringLiteral("ExecPaste")); }
    void ExecRedo() override { log(QStringLiteral("ExecRedo")); }
    void ExecSelectAll() override { log(QStringLiteral("ExecSelectAll")); }
    void ExecUndo() override { log(QStringLiteral("ExecUndo")); }
    bool CanPrint() override { return true; }
    bool CanSave() override { return true; }
    bool CanSaveAs() override { return true; }
    void ExecClose() override
    {
        log(QStringLiteral("ExecClose"));
        TEditorTabSheet::PostClosePage(this);
    }
    void ExecPrint() override { log(QStringLiteral("ExecPrint")); }
    bool ExecSave() override
    {
        log(QStringLiteral("ExecSave"));
        // A refused save keeps the changes flagged. No file is written in either case.
        if (!Config.SaveResult)
            return false;
        Modified = false;
        return true;
    }
    // Succeeds whatever SaveResult says, and leaves the modified flag as it was.
    bool ExecSaveAs() override
    {
        log(QStringLiteral("ExecSaveAs"));
        return true;
    }
    bool CanFind() override { return true; }
    bool CanFindNext() override { return true; }
    bool CanFindPrev() override { return true; }
    bool CanReplace() override { return true; }
    void ExecFind() override
    {
        log(QStringLiteral("ExecFind"));
        // Checked because calling an empty std::function throws.
        if (Config.OnFind)
            Config.OnFind(this);
    }
    void ExecFindNext() override { log(QStringLiteral("ExecFindNext")); }
    void ExecFindPrev() override { log(QStringLiteral("ExecFindPrev")); }
    void ExecReplace() override { log(QStringLiteral("ExecReplace")); }

signals:
    void EditorStateChanged();

private:
    // Uses the name at the time of the call: before OpenFile an entry reads "new:SetEditorKind".
    // Method names must stay free of colons for Calls to split entries correctly.
    void log(const QString &method) { Log << Name + u':' + method; }
};
