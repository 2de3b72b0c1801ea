/*
 * Joins a console widget running a shell to the panel it is docked under. The folder travels both
 * ways: FolderChanged hands the panel's disk folder to the console, and consoleFolderChanged opens
 * the console's directory in the panel. fCommandProcessed tells whether StartShell has run; a
 * command set before that waits in fCommand, and one set later goes to the line at once. The
 * console's signals drive the rest, from closing the frame to refreshing the panel's folder.
 */
#include "tools/console/tzelvoconsole.h"

#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/ttreefilernode.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanels.h"
#include "tools/console/tconsole.h"
#include "tools/console/tzelvoconsoletoolframe.h"

#include <QDir>

namespace zelvoconsole {

const QString kHeight = QStringLiteral("Height");

// An empty result means "no folder on the disk", null included; callers then fall back to another
// folder or leave the shell where it is.
QString diskFolderPath(const TZelvoFile *item)
{
    if (!item || !item->IsFileSystem() || !item->IsFolder())
        return {};
    return item->GetFileSystemPath();
}

} // namespace zelvoconsole

using namespace zelvoconsole;

TZelvoConsole::TZelvoConsole(TZelvoToolHost *host)
    : TZelvoTool(host)
{
    // No owner: the panel docks it; the tool frees it.
    fFrame = new TZelvoConsoleToolFrame;
    fFrame->SetTool(this);
    // The list's font and colours are copied once, here; SetColor later passes its colour to the
    // frame's bar and not to the console.
    if (QWidget *list = ListView()) {
        TConsole *console = fFrame->Console();
        console->setFont(list->font());
        QPalette palette = console->palette();
        palette.setColor(QPalette::Base, list->palette().color(QPalette::Base));
        palette.setColor(QPalette::Text, list->palette().color(QPalette::Text));
        console->setPalette(palette);
    }
    TConsole *console = fFrame->Console();
    connect(console, &TConsole::OnClose, this, [this] { consoleClosed(); });
    connect(console, &TConsole::OnDirectoryChange, this, [this] { consoleFolderChanged(); });
    connect(console, &TConsole::OnConsoleComplete, this, [this] { commandEnded(); });
    SetFrame(fFrame);
}

TZelvoConsole::~TZelvoConsole() = default;

TZelvoToolOptions TZelvoConsole::GetZelvoToolOptions()
{
    TZelvoToolOptions options = TZelvoTool::GetZelvoToolOptions();
    options += {wtoCanOpenAtStartup, wtoFocusToolOnActivate, wtoCloseOnEscape};
    return options;
}

TZelvoConsoleToolFrame *TZelvoConsole::Frame() const
{
    return fFrame.data();
}

// Null once the frame is gone, since fFrame is a QPointer; callers test the result before each
// use.
TConsole *TZelvoConsole::Console() const
{
    return fFrame ? fFrame->Console() : nullptr;
}

QWidget *TZelvoConsole::GetFrame() const
{
    return fFrame.data();
}

TToolFramePlacement TZelvoConsole::GetPlacement() const
{
    return tfpBottom;
}

bool TZelvoConsole::OpenFrame()
{
    TZelvoTool::OpenFrame();
    // The caption names the folder the shell works in, which is where it starts.
    if (fFrame)
        fFrame->SetFolderName(StartFolder());
    return true;
}

void TZelvoConsole::FolderChanged(TZelvoFolder *folder)
{
    TZelvoTool::FolderChanged(folder);
    if (!fFrame || !folder)
        return;
    // Archives, FTP sites and virtual folders leave the shell, and so the caption, where it is.
    const QString path = diskFolderPath(folder->Folder());
    if (path.isEmpty())
        return;
    fFrame->SetFolderName(path);
    fFrame->Console()->SetDirectory(path);
}

void TZelvoConsole::EnumerationFinished()
{
    TZelvoTool::EnumerationFinished();
    ++fListingCount;
}

bool TZelvoConsole::BeforeCloseFrame(bool)
{
    if (TConsole *console = Console())
        console->Close();
    return true;
}

bool TZelvoConsole::ReadFromFiler(TTreeFilerNode &filer)
{
    TZelvoTool::ReadFromFiler(filer);
    if (fFrame) {
        // The present height is the default, so a missing value changes nothing, and a stored zero
        // or negative height is ignored.
        const int height = filer.ReadInteger(kHeight, fFrame->height());
        if (height > 0)
            fFrame->resize(fFrame->width(), height);
    }
    return true;
}

bool TZelvoConsole::WriteToFiler(TTreeFilerNode &filer)
{
    TZelvoTool::WriteToFiler(filer);
    if (fFrame)
        filer.WriteInteger(kHeight, fFrame->height());
    return true;
}

void TZelvoConsole::SetColor(TColor value)
{
    TZelvoTool::SetColor(value);
    if (fFrame)
        fFrame->SetBarColor(value);
}

void TZelvoConsole::SetCommand(const QString &value)
{
    fCommand = value;
    // Before the shell runs the text is just kept, and a second call replaces the first;
    // StartShell places what is there by then.
    if (fCommandProcessed)
        placeCommand();
}

void TZelvoConsole::placeCommand()
{
    TConsole *console = Console();
    if (!console || fCommand.isEmpty())
        return;
    // Selects from the start of the input to the end, so the insertion takes the place of what was
    // typed while the prompt and earlier output stay.
    QTextCursor line = console->textCursor();
    line.setPosition(console->InputStart());
    line.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    console->setTextCursor(line);
    console->InsertAtCaret(fCommand);
    // Emptied once placed, so the same command is not put on the line twice; Command() is empty
    // from here on.
    fCommand.clear();
}

QString TZelvoConsole::ShellProgram()
{
    const QString shell = qEnvironmentVariable("SHELL");
    return shell.isEmpty() ? QStringLiteral("/bin/sh") : shell;
}

QString TZelvoConsole::StartFolder() const
{
    // The cast gives null for a missing list or one of another kind, and the home folder is used
    // then.
    auto *list = dynamic_cast<TZelvoListView *>(ListView());
    const QString path = diskFolderPath(list ? list->Model().FolderItem() : nullptr);
    return path.isEmpty() ? QDir::homePath() : path;
}

void TZelvoConsole::StartShell()
{
    TConsole *console = Console();
    if (fCommandProcessed || !console)
        return;
    // Set before the shell is run, so a repeated call returns above. The directory comes before
    // RC_Run so that the shell has its folder when it starts.
    fCommandProcessed = true;
    console->SetDirectory(StartFolder());
    console->RC_Run(ShellProgram());
    // Never run: the user checks the line and presses Return.
    placeCommand();
}

void TZelvoConsole::consoleClosed()
{
    // BeforeCloseFrame closes the console as well; the test keeps an end reported during that
    // closing from asking for a second one.
    if (!IsClosing())
        CloseFrame(false);
}

void TZelvoConsole::consoleFolderChanged()
{
    TZelvoPanel *panel = Panel();
    TConsole *console = Console();
    if (!panel || !console)
        return;
    // Also where the list cannot follow (a folder it may not read).
    if (fFrame)
        fFrame->SetFolderName(console->Directory());
    // The item stays owned here and is freed when the method returns.
    const std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPath(console->Directory());
    panel->OpenFolderItem(item.get());
}

void TZelvoConsole::commandEnded()
{
    auto *list = dynamic_cast<TZelvoListView *>(ListView());
    const TZelvoFile *folder = list ? list->Model().FolderItem() : nullptr;
    if (!folder || !GlobalContainersAssigned())
        return;
    // A copy is handed over with its ownership, because the folder item itself belongs to the
    // list's model.
    GlobalContainers()->Update(folder->Clone().release(), utRefresh, hlNone, -1, true);
}

void RegisterConsoleTool()
{
    TZelvoPanels::RegisterToolClass(ZelvoToolClass<TZelvoConsole>());
}

void UnregisterConsoleTool()
{
    TZelvoPanels::UnregisterToolClass(ZelvoToolClass<TZelvoConsole>());
}
