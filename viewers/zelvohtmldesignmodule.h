#pragma once

// The contract between the editor's HTML page and its design view, which lives in the web page
// module (viewers/webengine) beside the web viewer's page, so that only a page shown loads the
// browser engine. Both sides are built from this header with the same compiler.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

// What the design view tells its page. Every call comes on the main thread, outside the view's
// own calls.
struct TZelvoHtmlDesignEvents
{
    // A document is parsed and in design mode (ok false: it could not be shown); commands work
    // from here on. Its pictures may still be coming.
    std::function<void(bool ok)> Loaded;
    // The user (or a command) changed the document; never for a load, a selection or a copy.
    std::function<void()> Changed;
    // The commands of the caret's place that are on, asked with queryCommandState.
    std::function<void(const QStringList &onCommands)> States;
};

// An editable web document. The document's own scripts never run and nothing reaches the
// network (file:, data: and qrc: only); the view's scripts run apart from the page's.
class TZelvoHtmlDesign
{
public:
    enum class TAction { Cut, Copy, Paste, Undo, Redo, SelectAll };

    virtual ~TZelvoHtmlDesign() = default;

    // The view, owned by the parent given at creation; deleting it ends the design view.
    virtual QWidget *Widget() = 0;
    // The browser's text encoding for a document that names none ("windows-1252", "utf-8").
    virtual void SetDefaultEncoding(const QString &encoding) = 0;
    // Loads a file's document (relative parts resolve against it).
    virtual void Load(const QUrl &url) = 0;
    // Replaces the document with html, keeping the address of the document shown.
    virtual void SetHtml(const QString &html) = 0;
    // Between Load or SetHtml and Loaded: no document to edit.
    virtual bool IsLoaded() const = 0;
    // The document's design mode; off, the view only shows.
    virtual void SetEditable(bool editable) = 0;
    // document.execCommand(command, false, value).
    virtual void ExecCommand(const QString &command, const QString &value = QString()) = 0;
    virtual void TriggerAction(TAction action) = 0;
    // The document as "<!DOCTYPE ...>" and its outer HTML; done gets it later (empty: no
    // document). done is never called once the view is gone.
    virtual void ReadHtml(std::function<void(const QString &html)> done) = 0;
    // Finds text from the selection on; done tells whether it was found.
    virtual void FindText(const QString &text,
                          bool caseSensitive,
                          bool backwards,
                          std::function<void(bool found)> done)
        = 0;
};

// Makes the design view as a child of parent; null when it cannot.
using TZelvoCreateHtmlDesign
    = TZelvoHtmlDesign *(*)(QWidget *parent, const TZelvoHtmlDesignEvents &events);
inline constexpr const char *kZelvoCreateHtmlDesignSymbol = "ZelvoCreateHtmlDesign";
