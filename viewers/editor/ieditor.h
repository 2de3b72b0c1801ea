#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QtGlobal>

#include <memory>

class TZelvoFile;

// How the editor window opens an item. The first five name a page kind (their ordinal is the
// kind number of TEditorHandlerForm::CreateEditor); ooAuto and ooAutoText let the window choose.
enum TEditorOpenOption : quint8 { ooText, ooHex, ooHTML, ooXML, ooRTF, ooAuto, ooAutoText };

// How a page is shown. The window only sets ekInTabsheet; a page not in a tab frees itself when
// it closes, an ekMDIChild page comes to the front when activated.
enum TEditorKind : quint8 { ekBorderless, ekInTabsheet, ekMDIChild };

// The contract of every editor page, the only thing the editor window and the commands module
// know of a page. A page is a QWidget that also derives from IEditor and declares
// Q_INTERFACES(IEditor), so that qobject_cast<IEditor *>(widget) finds it. It emits the signal
// `void EditorStateChanged()` whenever its caret, modified flag, state text or any Can* answer
// changes: the window refreshes its actions and status bar on it (no polling).
//
// A page in a tab (ekInTabsheet) never deletes itself when it closes: it calls
// TEditorTabSheet::PostClosePage(this), and its sheet deletes itself and the page later.
// Main thread only.
class IEditor
{
public:
    virtual ~IEditor() = default;

    virtual void SetEditorKind(TEditorKind kind) = 0;
    // Makes the page current: in a tab, its sheet becomes the tab control's current page.
    virtual void Activate() = 0;
    // Deletes the page at once, without questions.
    virtual void FreeEditor() = 0;
    // With unsaved changes: activates itself and asks (Yes saves and answers whether that
    // worked, No answers true, Cancel false). Without changes: true.
    virtual bool AskSaveChanges() = 0;
    // The user dropped the unsaved changes in the window's one question about several pages:
    // AskSaveChanges answers true without asking until the next change.
    virtual void DiscardChanges() = 0;
    virtual bool CanClose() = 0;
    // The user's close after the page's own book-keeping (the recently used list, the untitled
    // number).
    virtual void Close() = 0;
    // x the column, y the line, both from 1; (0, 0) when there is no caret.
    virtual QPoint GetCaretPos() = 0;
    virtual QString GetEditorState() = 0;
    // The full path of the edited file; empty for an untitled page.
    virtual QString GetFileName() = 0;
    virtual QString GetFileTitle() = 0;
    virtual bool GetModified() = 0;
    // Loads the file; the page owns item from here on, also when loading fails. readOnly: opened
    // for viewing; isDownloaded: item is not on the disk and its fetched local copy is edited.
    virtual bool
    OpenFile(std::unique_ptr<TZelvoFile> item, bool readOnly, bool isDownloaded, bool verboseError)
        = 0;
    // The item the page holds (still the page's); null when untitled.
    virtual TZelvoFile *GetItem() = 0;
    // The readOnly flag given to OpenFile.
    virtual bool GetIsViewerFile() = 0;
    virtual bool CanCopy() = 0;
    virtual bool CanCut() = 0;
    virtual bool CanDelete() = 0;
    virtual bool CanPaste() = 0;
    virtual bool CanRedo() = 0;
    virtual bool CanSelectAll() = 0;
    virtual bool CanUndo() = 0;
    virtual void ExecCopy() = 0;
    virtual void ExecCut() = 0;
    virtual void ExecDelete() = 0;
    virtual void ExecPaste() = 0;
    virtual void ExecRedo() = 0;
    virtual void ExecSelectAll() = 0;
    virtual void ExecUndo() = 0;
    virtual bool CanPrint() = 0;
    virtual bool CanSave() = 0;
    virtual bool CanSaveAs() = 0;
    // Closes the page without the book-keeping of Close.
    virtual void ExecClose() = 0;
    virtual void ExecPrint() = 0;
    virtual bool ExecSave() = 0;
    virtual bool ExecSaveAs() = 0;
    virtual bool CanFind() = 0;
    virtual bool CanFindNext() = 0;
    virtual bool CanFindPrev() = 0;
    virtual bool CanReplace() = 0;
    virtual void ExecFind() = 0;
    virtual void ExecFindNext() = 0;
    virtual void ExecFindPrev() = 0;
    virtual void ExecReplace() = 0;
};

#define IEditor_iid "org.zelvo.IEditor/1BBE16A0-E6AF-11DC-95FF-0800200C9A61"
Q_DECLARE_INTERFACE(IEditor, IEditor_iid)
