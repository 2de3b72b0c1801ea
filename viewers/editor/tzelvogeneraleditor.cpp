#include "viewers/editor/tzelvogeneraleditor.h"

#include "filesystem/tzelvofile.h"
#include "foundation/contenthelpers.h"
#include "platform/rawfiles.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/tzelvoviewers.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <sys/stat.h>

namespace {

// Gives the keys back to the main window once the editor window is minimised or closed, as long
// as no other window of the program has taken them meanwhile.
class TReturnToMainWindow : public QObject
{
public:
    explicit TReturnToMainWindow(QWidget *editorWindow)
        : QObject(editorWindow)
        , fEditorWindow(editorWindow)
    {
        editorWindow->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != fEditorWindow)
            return false;
        const bool minimised
            = event->type() == QEvent::WindowStateChange && fEditorWindow->isMinimized();
        if (minimised || event->type() == QEvent::Hide)
            returnLater();
        return false;
    }

private:
    void returnLater()
    {
        const QWidget *active = QApplication::activeWindow();
        if (active && active != fEditorWindow)
            return;
        // After the window has gone: activated now, the closing window could take it back.
        QPointer<QWidget> main = GlobalViewers().MainWindow();
        QMetaObject::invokeMethod(
            qApp,
            [main] {
                if (!main || !main->isVisible() || main->isMinimized())
                    return;
                const QWidget *active = QApplication::activeWindow();
                if (active && active != main && active->isVisible() && !active->isMinimized())
                    return;
                main->raise();
                main->activateWindow();
            },
            Qt::QueuedConnection);
    }

    QPointer<QWidget> fEditorWindow;
};

// Shown raised and active (restored when minimised) with the keyboard in its page.
void showEditorWindow(TEditorHandlerForm *window)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    if (auto *page = dynamic_cast<QWidget *>(window->ActiveEditor()))
        page->setFocus(Qt::ActiveWindowFocusReason);
}

// A local item: a regular file (links followed) of at most the size the page loads, whose
// content a page can show.
bool localFileOffered(const TZelvoFile *item)
{
    const QString path = item->GetFileSystemPath();
    struct stat st = {};
    if (path.isEmpty() || ::stat(Platform::PathBytes(path).constData(), &st) != 0
        || !S_ISREG(st.st_mode) || st.st_size > TZelvoGeneralEditor::kMaxSize)
        return false;
    // The hex page takes any content; without it only text has a page.
    return TEditorHandlerForm::HasPageCreator(ooHex) || IsTextFileContent(path);
}

} // namespace

TZelvoGeneralEditor::TZelvoGeneralEditor(TZelvoFolder *folder, TZelvoFile *item)
    : TZelvoViewer(folder, item, NeedsDownload())
{}

TZelvoViewerCapabilities TZelvoGeneralEditor::CanView(const TZelvoFile *item,
                                                      TZelvoViewerCapabilities filter)
{
    if (!item)
        return {vcEditForm};
    if (!filter.Contains(vcEditForm) && !filter.Contains(vcViewForm))
        return {};
    if (item->IsFolder() || item->IsDrive() || item->IsVirtualShellItem())
        return {};
    if (item->IsFileSystem()) {
        if (!localFileOffered(item))
            return {};
    } else if (item->GetFileType() != ftFile || item->GetSize() > kMaxRemoteSize) {
        return {};
    }
    return {vcEditForm, vcViewForm};
}

QWidget *TZelvoGeneralEditor::OpenForm(bool &viewerOwnerTransferred)
{
    viewerOwnerTransferred = false;
    TEditorHandlerForm *window = EditorWindow();
    if (!Item() || !window->DoOpenFile(Item(), SelectedCapability() == vcViewForm, ooAuto, true))
        return nullptr;
    if (auto *page = dynamic_cast<QWidget *>(window->ActiveEditor()))
        page->setFocus(Qt::ActiveWindowFocusReason);
    return window;
}

TEditorHandlerForm *EditorWindow()
{
    TEditorHandlerForm *window = TEditorHandlerForm::Instance();
    if (window)
        return window;
    window = TEditorHandlerForm::GetOrCreate();
    new TReturnToMainWindow(window);
    return window;
}

void EditFileInEditor(const TZelvoFile *item, bool readOnly, TEditorOpenOption openOption)
{
    TEditorHandlerForm *window = EditorWindow();
    if (item) {
        if (window->DoOpenFile(item, readOnly, openOption, true))
            showEditorWindow(window);
        return;
    }
    showEditorWindow(window);
    if (window->EditorCount() == 0) {
        window->actFileNew->trigger();
        showEditorWindow(window);
    }
}

void RegisterGeneralEditor()
{
    GlobalViewers().RegisterViewers({&ZelvoViewerClass<TZelvoGeneralEditor>()});
}
