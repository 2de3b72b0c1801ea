/*
 * Carries a page's file through opening, reloading, saving and closing, and leaves the content
 * itself to hooks such as loadContent, writeContent and setUnmodified. Each successful step ends
 * in stateChanged, which hands the modified flag to the document and then signals the window.
 * Saving runs in a fixed order: ready the content, compare the disk, write, let the document
 * finish, and only then clear the modified flag. Closing always comes through closeEvent, which
 * asks about unsaved changes first. The notice bar is shared by messages about the disk and the
 * read-only reason, which is remembered so that it can come back.
 */
#include "viewers/editor/teditorpage.h"

#include "foundation/languages.h"
#include "foundation/ui/saverecoveryoffer.h"
#include "foundation/ui/widemessagedlg.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditordocument.h"
#include "viewers/editor/teditortabsheet.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// Builds the bar hidden and without behaviour: the page connects the buttons. The tooltip colours
// go into the bar's own palette, from which the label takes its text colour.
TEditorNoticeBar::TEditorNoticeBar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("EditorNoticeBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
    setPalette(colours);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    Text = new QLabel(this);
    Text->setObjectName(QStringLiteral("NoticeText"));
    // The text holds file names, so a name with "<b>" in it must show as it is and not as markup.
    Text->setTextFormat(Qt::PlainText);
    Text->setWordWrap(true);
    layout->addWidget(Text, 1);
    btnReload = new QPushButton(QStringLiteral("&Reload"), this);
    btnReload->setObjectName(QStringLiteral("btnReload"));
    btnKeepMine = new QPushButton(QStringLiteral("&Keep my version"), this);
    btnKeepMine->setObjectName(QStringLiteral("btnKeepMine"));
    // The keys stay in the page's control: the bar is answered by a click.
    for (QPushButton *button : {btnReload, btnKeepMine}) {
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    // An explicit hide keeps the bar out of sight when the page itself is shown, until Tell shows
    // it.
    hide();
}

void TEditorNoticeBar::Tell(const QString &text, bool reload, bool keep)
{
    Text->setText(text);
    btnReload->setVisible(reload);
    btnKeepMine->setVisible(keep);
    show();
}

TEditorPage::TEditorPage(QWidget *owner)
    : QWidget(owner)
    , fDocument(new TEditorDocument(this))
{
    fLayout = new QVBoxLayout(this);
    fLayout->setContentsMargins(0, 0, 0, 0);
    fLayout->setSpacing(0);
    fNoticeBar = new TEditorNoticeBar(this);
    // The bar enters the layout first, so whatever a page adds through PageLayout comes below it.
    fLayout->addWidget(fNoticeBar);
    connect(fDocument, &TEditorDocument::DiskChanged, this, &TEditorPage::diskChanged);
    connect(fNoticeBar->btnReload, &QPushButton::clicked, this, [this] { ReloadFile(); });
    connect(fNoticeBar->btnKeepMine, &QPushButton::clicked, this, [this] {
        fDocument->KeepMyVersion();
        // Takes the disk message away: the bar returns to the read-only reason, or hides if there
        // is none.
        tellReadOnly(fReadOnlyReason);
    });
}

TEditorPage::~TEditorPage()
{
    // From here on stateChanged does nothing, so a late change in a child object neither asks for
    // the modified flag nor emits a signal.
    fDestroying = true;
}

QMenu *TEditorPage::CreateEditMenu(QWidget *control)
{
    // The actions belong to the commands module and are only shown here, while the menu belongs to
    // the page. Enabling or renaming an action there therefore shows in this menu as well.
    TCommandsDataModule *commands = CommandsDataModule();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmnuEditor"));
    menu->addAction(commands->actEditUndo);
    menu->addAction(commands->actEditRedo);
    menu->addSeparator();
    menu->addAction(commands->actEditCut);
    menu->addAction(commands->actEditCopy);
    menu->addAction(commands->actEditPaste);
    menu->addAction(commands->actEditDelete);
    menu->addSeparator();
    menu->addAction(commands->actEditSelectAll);
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this, [menu, control](const QPoint &at) {
        menu->popup(control->mapToGlobal(at));
    });
    return menu;
}

void TEditorPage::stateChanged()
{
    if (fDestroying)
        return;
    // The document learns the flag before the signal goes out, so a listener that asks it gets the
    // new state.
    fDocument->SetModified(GetModified());
    emit EditorStateChanged();
}

bool TEditorPage::canRun(TCommand command)
{
    switch (command) {
    case TCommand::Copy:
        return fState.HasSelection;
    case TCommand::Cut:
        return fState.HasSelection && !fState.ReadOnly;
    case TCommand::Find:
    case TCommand::FindNext:
    case TCommand::FindPrev:
        return !fState.Empty;
    case TCommand::Replace:
        return !fState.ReadOnly && !fState.Empty;
    // Listed one by one instead of under a default, so that a compiler which checks switches can
    // warn when a new command is not decided here. A page whose control offers these overrides
    // canRun.
    case TCommand::Delete:
    case TCommand::Paste:
    case TCommand::Redo:
    case TCommand::SelectAll:
    case TCommand::Undo:
        break;
    }
    return false;
}

bool TEditorPage::runSearchCommand(TCommand command,
                                   const QString &searchText,
                                   const std::function<void(bool replace)> &ask,
                                   const std::function<void(bool backwards)> &search)
{
    switch (command) {
    case TCommand::Find:
    case TCommand::Replace:
        ask(command == TCommand::Replace);
        return true;
    case TCommand::FindNext:
        if (searchText.isEmpty())
            ask(false);
        else
            search(false);
        return true;
    case TCommand::FindPrev:
        // Unlike Find Next this does not turn to the dialog when searchText is empty, so search
        // has to cope with an empty text.
        search(true);
        return true;
    default:
        return false;
    }
}

void TEditorPage::stateChanged(const TControlState &state)
{
    fState = state;
    stateChanged();
}

void TEditorPage::contentChanged()
{
    fDocument->ContentChanged();
}

void TEditorPage::tellReadOnly(const QString &why)
{
    // Kept even while a disk message covers it. Callers that pass fReadOnlyReason itself use this
    // to put the bar back to its lasting state.
    fReadOnlyReason = why;
    if (why.isEmpty())
        fNoticeBar->hide();
    else
        fNoticeBar->Tell(why, false, false);
}

void TEditorPage::tellReadError(const QString &reason)
{
    WideMessageDlg(QStringLiteral("Error while reading file %1").arg(GetFileName())
                       + (reason.isEmpty() ? QString() : QStringLiteral("\n\n") + reason),
                   TMsgDlgType::mtError,
                   {mbOK},
                   0,
                   window());
}

void TEditorPage::diskChanged()
{
    const QString name = QFileInfo(GetFileName()).fileName();
    switch (fDocument->DiskChange()) {
    case TEditorDocument::TDiskChange::Changed:
        fNoticeBar->Tell(
            QStringLiteral("%1 was changed by another program.").arg(name), true, true);
        break;
    case TEditorDocument::TDiskChange::Gone:
        // No Reload button here, as there is no file under the name to read.
        fNoticeBar->Tell(
            QStringLiteral("%1 was deleted or renamed by another program.").arg(name), false, true);
        break;
    case TEditorDocument::TDiskChange::None:
        break;
    }
}

void TEditorPage::Activate()
{
    // A page in a tab is brought forward through its sheet's tab control; a page with neither kind
    // of host stays as it is.
    if (fKind == ekMDIChild) {
        raise();
        activateWindow();
    } else if (auto *sheet = qobject_cast<TEditorTabSheet *>(parentWidget())) {
        if (QTabWidget *tabs = sheet->TabControl())
            tabs->setCurrentWidget(sheet);
    }
}

void TEditorPage::UpdateCaption()
{
    const QString title = GetFileTitle();
    if (fKind == ekInTabsheet) {
        if (auto *sheet = qobject_cast<TEditorTabSheet *>(parentWidget()))
            sheet->SetCaption(title);
    } else if (fKind == ekMDIChild) {
        setWindowTitle(title + QStringLiteral(" - ") + GetLangText(40281));
    }
}

void TEditorPage::FreeEditor()
{
    // Deletes at once, without the save question or pageClosing, so the caller must not touch the
    // page afterwards.
    delete this;
}

bool TEditorPage::AskSaveChanges()
{
    // An answer already given still counts, so a window that asked before closing does not make
    // closeEvent ask again. An edit made after the answer reaches contentChanged, and the question
    // comes back.
    if (!GetModified() || fDocument->ChangesAnswered())
        return true;
    Activate();
    const int answer
        = WideMessageDlg(FormatLangText(GetLangText(40280), {QFileInfo(GetFileTitle()).fileName()}),
                         TMsgDlgType::mtConfirmation,
                         {mbYes, mbNo, mbCancel},
                         0,
                         this);
    // Yes counts as answered only if the save succeeds, No counts at once, and Cancel gives false.
    // A failed or cancelled save therefore keeps the page open.
    const bool answered = answer == mrYes ? ExecSave() : answer == mrNo;
    fDocument->SetChangesAnswered(answered);
    return answered;
}

void TEditorPage::DiscardChanges()
{
    // Has the effect of answering No in advance: the next close goes through without a question.
    fDocument->SetChangesAnswered(true);
}

void TEditorPage::Close()
{
    // The only difference from ExecClose; both go on to closeEvent, where the user can still be
    // asked.
    fDocument->RecordClose();
    close();
}

void TEditorPage::ExecClose()
{
    close();
}

QString TEditorPage::GetFileName()
{
    return fDocument->FileName();
}

QString TEditorPage::GetFileTitle()
{
    return fDocument->Title();
}

TZelvoFile *TEditorPage::GetItem()
{
    return fDocument->Item();
}

bool TEditorPage::GetIsViewerFile()
{
    return fDocument->IsViewerFile();
}

bool TEditorPage::OpenFile(std::unique_ptr<TZelvoFile> item,
                           bool readOnly,
                           bool isDownloaded,
                           bool verboseError)
{
    QString error;
    bool told = false;
    // The document takes over the item whether or not opening succeeds. When it fails, loadContent
    // is not called and error holds what Open reported.
    const bool opened = fDocument->Open(std::move(item), readOnly, isDownloaded, error);
    // A save of this file that a crash cut short left its new content aside: the user decides
    // before the page shows either.
    if (opened && !readOnly && !isDownloaded)
        OfferSaveRecovery(fDocument->FileName(), window());
    if (!opened || !loadContent(error, told)) {
        if (verboseError && !told)
            tellReadError(error);
        return false;
    }
    UpdateCaption();
    stateChanged();
    return true;
}

bool TEditorPage::ReloadFile()
{
    QString error;
    bool told = false;
    // On failure the bar stays as it was, so a Reload button shown there can be tried again.
    if (!loadContent(error, told)) {
        if (!told)
            tellReadError(error);
        return false;
    }
    // What the bar told of the disk is over.
    tellReadOnly(fReadOnlyReason);
    UpdateCaption();
    stateChanged();
    return true;
}

bool TEditorPage::CanSave()
{
    // A page without a file name can be saved even when unmodified, so that an empty new document
    // can get a file.
    return GetModified() || GetFileName().isEmpty();
}

bool TEditorPage::CanSaveAs()
{
    return !fDocument->IsDownloaded();
}

bool TEditorPage::ExecSave()
{
    if (!GetFileName().isEmpty() || fDocument->IsDownloaded())
        return DoSave();
    return DoSaveAs();
}

bool TEditorPage::DoSave()
{
    if (GetFileName().isEmpty())
        return DoSaveAs();
    // Comes before the disk check, so a page that backs out here spares the user the question
    // about the disk.
    if (!prepareSave())
        return false;
    switch (fDocument->CheckBeforeSave(window())) {
    case TEditorDocument::TSaveCheck::Write:
        break;
    case TEditorDocument::TSaveCheck::Reload:
        ReloadFile();
        // False because nothing was written: the page now holds the disk's content, and a close
        // waiting on this save must not go on.
        return false;
    case TEditorDocument::TSaveCheck::Cancel:
        return false;
    }
    const QString fileName = GetFileName();
    QString error;
    bool cancelled = false;
    fDocument->SetSaving(true);
    const bool written = writeContent(fileName, error, cancelled);
    // Cleared before the result is looked at, so the error message below already runs outside the
    // saving state.
    fDocument->SetSaving(false);
    if (!written) {
        if (!cancelled)
            WideMessageDlg(fileName + QStringLiteral("\n\n") + error,
                           TMsgDlgType::mtError,
                           {mbOK},
                           0,
                           window());
        return false;
    }
    contentWritten();
    // The bytes are on the disk, but the document's own last step failed. The page stays modified,
    // so the save can be repeated.
    if (!fDocument->Written(window()))
        return false;
    setUnmodified();
    // What the bar told of the disk is over.
    tellReadOnly(fReadOnlyReason);
    stateChanged();
    return true;
}

bool TEditorPage::DoSaveAs()
{
    if (fDocument->IsDownloaded())
        return false;
    // Goes in as the suggested name and comes back as the chosen one.
    QString newName = GetFileName();
    if (!CommandsDataModule()->GetSaveFileName(newName, saveHighlighter()))
        return false;
    fDocument->SetFileName(newName);
    UpdateCaption();
    // Runs before DoSave so that a page can adapt to the new name before its content is written.
    fileRenamed();
    return DoSave();
}

void TEditorPage::pageShown()
{
    // The page takes no focus itself; without a focus proxy nothing happens.
    if (QWidget *proxy = focusProxy())
        proxy->setFocus();
}

void TEditorPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first tab shows while the tab control is still adding it, before the tab has a caption
    // to set.
    QMetaObject::invokeMethod(this, &TEditorPage::UpdateCaption, Qt::QueuedConnection);
    pageShown();
}

void TEditorPage::closeEvent(QCloseEvent *event)
{
    // Ignoring the event is what cancels the close, and pageClosing has not run yet, so the page
    // goes on working unchanged.
    if (!fDestroying && !AskSaveChanges()) {
        event->ignore();
        return;
    }
    pageClosing();
    if (fKind == ekInTabsheet) {
        // The sheet deletes itself and the page later.
        TEditorTabSheet::PostClosePage(this);
        // Ignored although the page does close, so close() returns false for a page in a tab. That
        // result does not tell whether the user cancelled.
        event->ignore();
        return;
    }
    event->accept();
    // The page is still inside its own event handler, so it is deleted only when control is back
    // in the event loop.
    deleteLater();
}
