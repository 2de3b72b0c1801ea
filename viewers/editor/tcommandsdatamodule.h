#pragma once

#include "foundation/itranslatable.h"
#include "viewers/editor/teditorhighlighter.h"

#include <QBitArray>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class IEditor;
class QAction;
class QWidget;

// What the module's open and save dialogs show. Filter is in the form
// "<description>|<patterns>|<description>|<patterns>..." (patterns separated by ";").
struct TEditorFileDialogRequest
{
    bool Save = false;
    QWidget *Owner = nullptr; // the editor window, or nullptr without one
    QString InitialFolder;    // empty: the dialog's own choice
    QString FileName;         // the proposed file name, without folder
    QString DefaultExtension; // without the dot; empty for none
    QString Filter;
};

// Runs a file dialog: true, with the chosen path in fileName, when confirmed; false, fileName
// untouched, otherwise. The save dialog asks before it replaces an existing file.
using TEditorFileDialog
    = std::function<bool(const TEditorFileDialogRequest &request, QString &fileName)>;

// The one editor commands module: the fifteen editor actions shared by the editor window's
// menus, buttons and keys, which act on the window's active page; the highlighters of the text
// page and their lookup by extension; the recently used files (five at most, newest first); the
// numbers of untitled pages; the open and save dialogs. It lives for the whole run
// (CommandsDataModule creates it, FreeCommandsDataModule frees it at program end). Main thread
// only.
class TCommandsDataModule : public QObject, public ITranslatable
{
    Q_OBJECT

public:
    TCommandsDataModule();
    ~TCommandsDataModule() override;

    // The editor window the actions act on (it also owns the module's dialogs) and how to reach
    // its active page. The window sets both when it is created and clears them (nullptr, {})
    // when destroyed. The actions are updated at once.
    void SetEditorWindow(QWidget *window, std::function<IEditor *()> activeEditor);
    QWidget *EditorWindow() const { return fEditorWindow; }
    // Sets every action's Enabled from the active page (all disabled without window or page).
    // The window calls it when its active page or that page's state changes.
    void UpdateActions();

    // Puts a path at the head of the recently used list (an equal entry leaves; five kept at
    // most); an empty path changes nothing.
    void AddMRUEntry(const QString &fileName);
    // Removes every entry equal to the path.
    void RemoveMRUEntry(const QString &fileName);
    int GetMRUEntries() const;
    // Entry index from 0; empty when index is out of range.
    QString GetMRUEntry(int index) const;

    // The smallest free untitled number from 1 up, now taken.
    int GetUntitledNumber();
    // Frees a number handed out before; other numbers are ignored.
    void ReleaseUntitledNumber(int number);
    // The size of the set of untitled numbers in bits (0 before the first number).
    int UntitledNumberCapacity() const { return int(fUntitledNumbers.size()); }

    // The highlighter for a file by its extension (the text from the last "."), or nullptr (also
    // for an empty name).
    TEditorHighlighter *GetHighlighterForFile(const QString &fileName) const;
    const THighlighterList &Highlighters() const { return fHighlighters; }

    // The save-as question of every page: proposes newName (folder, file name, extension) and
    // offers the filters of its extension and of the highlighter (or of a text file when there
    // is none). True with the chosen path in newName when confirmed; false, newName unchanged,
    // otherwise.
    bool GetSaveFileName(QString &newName, TEditorHighlighter *highlighter);
    // The open dialog ("All files"): true with the chosen path in fileName when confirmed.
    bool ExecuteOpenDialog(QString &fileName);
    // Replaces the open and save dialogs (tests); an empty function restores the real ones.
    static void SetFileDialogHook(TEditorFileDialog hook);

    void Translate() override;

    // The actions (category File, Edit or Search).
    QAction *actFileSave = nullptr;
    QAction *actFileSaveAs = nullptr;
    QAction *actFileClose = nullptr;
    QAction *actFilePrint = nullptr;
    QAction *actEditCut = nullptr;
    QAction *actEditCopy = nullptr;
    QAction *actEditPaste = nullptr;
    QAction *actEditDelete = nullptr;
    QAction *actEditUndo = nullptr;
    QAction *actEditRedo = nullptr;
    QAction *actEditSelectAll = nullptr;
    QAction *actSearchFind = nullptr;
    QAction *actSearchFindNext = nullptr;
    QAction *actSearchFindPrev = nullptr;
    QAction *actSearchReplace = nullptr;
    // The fifteen in the order above.
    QList<QAction *> Actions() const;

private:
    IEditor *activeEditor() const;

    THighlighterList fHighlighters;
    QStringList fMRUFiles;
    QBitArray fUntitledNumbers;
    QPointer<QWidget> fEditorWindow;
    std::function<IEditor *()> fActiveEditor;
};

// The module, created on first use.
TCommandsDataModule *CommandsDataModule();
// Frees the module at program end (a later CommandsDataModule makes a new one).
void FreeCommandsDataModule();
