#include "viewers/editor/teditorhandlerform.h"

#include "foundation/ui/windowhelpers.h"

#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "foundation/ui/widemessagedlg.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorform.h"
#include "viewers/editor/teditorinifile.h"
#include "viewers/editor/teditortabsheet.h"
#include "viewers/itemfetch.h"
#include "viewers/tzelvoviewer.h"
#include "viewers/tzelvoviewers.h"
#include "viewers/windowkeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <exception>
#include <map>

namespace {

TEditorHandlerForm *gInstance = nullptr;

std::map<TEditorOpenOption, TEditorHandlerForm::TPageCreator> &pageCreators()
{
    static std::map<TEditorOpenOption, TEditorHandlerForm::TPageCreator> creators;
    return creators;
}

// Kinds whose page can be made only where something outside the program is there.
std::map<TEditorOpenOption, std::function<bool()>> &pageUsable()
{
    static std::map<TEditorOpenOption, std::function<bool()>> usable;
    return usable;
}

const QString kMain = QStringLiteral("Main");
const QString kMRUFiles = QStringLiteral("MRUFiles");
// The tab image a sheet shows now: 1 modified, 0 not, absent before the first.
const char *const kModifiedImage = "zelvoModifiedImage";

constexpr int kToolButtonSize = 20;
constexpr int kStatusWidths[4] = {84, 72, 84, 50};

QScreen *mainWindowScreen()
{
    if (const QWidget *main = GlobalViewers().MainWindow()) {
        if (QScreen *screen = main->screen())
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

bool onSomeScreen(const QRect &bounds)
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(bounds))
            return true;
    }
    return false;
}

// Whether the text page would hold the file's bytes unchanged; a file it would not load at all
// is left to it, to tell why.
bool losslessText(const QString &path)
{
    QFile file(path);
    if (file.size() > TEditorForm::kMaxFileSize || !file.open(QIODevice::ReadOnly))
        return true;
    return IsLosslessEditorText(file.readAll());
}

// The extension of the file name part of path, dot included; empty without one.
QString extensionOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

} // namespace

// ---- the table of page creators and the single instance ----

void TEditorHandlerForm::RegisterPageCreator(TEditorOpenOption kind,
                                             TPageCreator creator,
                                             std::function<bool()> usable)
{
    pageUsable().erase(kind);
    if (creator) {
        pageCreators()[kind] = std::move(creator);
        if (usable)
            pageUsable()[kind] = std::move(usable);
    } else {
        pageCreators().erase(kind);
    }
}

bool TEditorHandlerForm::HasPageCreator(TEditorOpenOption kind)
{
    if (pageCreators().count(kind) == 0)
        return false;
    const auto usable = pageUsable().find(kind);
    return usable == pageUsable().end() || usable->second();
}

TEditorHandlerForm *TEditorHandlerForm::Instance()
{
    return gInstance;
}

TEditorHandlerForm *TEditorHandlerForm::GetOrCreate()
{
    if (!gInstance)
        new TEditorHandlerForm;
    return gInstance;
}

void TEditorHandlerForm::FreeInstance()
{
    delete gInstance;
}

// ---- creation and destruction ----

TEditorHandlerForm::TEditorHandlerForm()
    : QMainWindow(nullptr, Qt::Window)
{
    gInstance = this;
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("EditorHandlerForm"));
    createControls();
    createMenus();
    if (TZelvoIconLibrary *icons = GlobalIconLibrary()) {
        pctrlMain->setIconSize(QSize(icons->SmallImageSize(), icons->SmallImageSize()));
        idxImageEdit = icons->GetImageListIndex(QStringLiteral("Edit"));
        idxImageEditModified = icons->GetImageListIndex(QStringLiteral("EditModified"));
        const auto glyph = [icons](const QString &name) {
            const int index = icons->GetImageListIndex(name);
            return index < 0 ? QIcon() : icons->SmallImageList()->Icon(index);
        };
        btnSave->setIcon(glyph(QStringLiteral("Save")));
        btnAdd->setIcon(glyph(QStringLiteral("EditNew")));
        btnClose->setIcon(glyph(QStringLiteral("Smallgrayclose")));
    }
    PlaceOnScreen(this, DefaultGeometry());
    LoadWindowState();
    ReadSettings(ZelvoSettings());
    RegisterTranslatable(this, true);
    CommandsDataModule()->SetEditorWindow(this, [this] { return ActiveEditor(); });
    // Every key of the window, whichever control has the focus, passes this filter first.
    qApp->installEventFilter(this);
    UpdateState();
}

TEditorHandlerForm::~TEditorHandlerForm()
{
    fDestroying = true;
    if (gInstance == this)
        gInstance = nullptr;
    qApp->removeEventFilter(this);
    disconnect(pctrlMain, nullptr, this, nullptr);
    // The pages are being destroyed with the window: nothing asks, but they still record their
    // files as recently used.
    CloseAllPages();
    SaveWindowState();
    UnregisterTranslatable(this);
    CommandsDataModule()->SetEditorWindow(nullptr, {});
    // The pages go before the window's own members do, and tell it nothing on the way.
    for (int i = 0; i < pctrlMain->count(); ++i) {
        if (auto *sheet = qobject_cast<TEditorTabSheet *>(pctrlMain->widget(i))) {
            disconnect(sheet, nullptr, this, nullptr);
            if (sheet->Page())
                disconnect(sheet->Page(), nullptr, this, nullptr);
        }
    }
    delete pctrlMain;
    pctrlMain = nullptr;
}

void TEditorHandlerForm::createControls()
{
    pctrlMain = new QTabWidget(this);
    pctrlMain->setObjectName(QStringLiteral("pctrlMain"));
    pctrlMain->setDocumentMode(true);
    pctrlMain->setContextMenuPolicy(Qt::CustomContextMenu);
    pctrlMain->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    setCentralWidget(pctrlMain);
    connect(pctrlMain, &QTabWidget::currentChanged, this, &TEditorHandlerForm::UpdateState);
    connect(pctrlMain, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        // The tab row only: the pages below have menus of their own.
        if (point.y() < pctrlMain->tabBar()->geometry().bottom() + 1 || pctrlMain->count() == 0)
            ShowTabPopup(point);
    });
    connect(pctrlMain->tabBar(),
            &QWidget::customContextMenuRequested,
            this,
            [this](const QPoint &point) {
                ShowTabPopup(pctrlMain->tabBar()->mapTo(pctrlMain, point));
            });

    pnlTools = new QWidget(pctrlMain);
    pnlTools->setObjectName(QStringLiteral("pnlTools"));
    auto *tools = new QHBoxLayout(pnlTools);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(0);
    const auto toolButton = [this, tools](const QString &name) {
        auto *button = new QToolButton(pnlTools);
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setFixedSize(kToolButtonSize, kToolButtonSize);
        button->setIconSize(QSize(16, 16));
        button->setFocusPolicy(Qt::NoFocus);
        tools->addWidget(button);
        return button;
    };
    btnSave = toolButton(QStringLiteral("btnSave"));
    btnAdd = toolButton(QStringLiteral("btnAdd"));
    btnClose = toolButton(QStringLiteral("btnClose"));
    pnlTools->setFixedSize(3 * kToolButtonSize, kToolButtonSize);
    pctrlMain->setCornerWidget(pnlTools, Qt::TopRightCorner);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(true);
    for (int i = 0; i < 4; ++i) {
        auto *panel = new QLabel(StatusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(kStatusWidths[i]);
        panel->setAlignment(i < 3 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        panel->setFrameShape(QFrame::StyledPanel);
        StatusBar->addWidget(panel);
        StatusPanels[size_t(i)] = panel;
    }
    setStatusBar(StatusBar);
}

void TEditorHandlerForm::createMenus()
{
    TCommandsDataModule *commands = CommandsDataModule();
    const auto action = [this](const QString &name, const QKeySequence &shortcut) {
        auto *created = new QAction(this);
        created->setObjectName(name);
        created->setShortcut(shortcut);
        return created;
    };
    actFileNew = action(QStringLiteral("actFileNew"), QKeySequence(Qt::CTRL | Qt::Key_N));
    actFileOpen = action(QStringLiteral("actFileOpen"), QKeySequence(Qt::CTRL | Qt::Key_O));
    actFileCloseAll = action(QStringLiteral("actFileCloseAll"),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F4));
    Closetab1 = action(QStringLiteral("Closetab1"), QKeySequence(Qt::CTRL | Qt::Key_W));
    actFileExit = action(QStringLiteral("actFileExit"), QKeySequence(Qt::ALT | Qt::Key_F4));
    actViewStatusbar = action(QStringLiteral("actViewStatusbar"), QKeySequence());
    actViewStatusbar->setCheckable(true);
    actViewStatusbar->setChecked(true);

    connect(actFileNew, &QAction::triggered, this, [this] {
        TEditorTabSheet *sheet = nullptr;
        if (IEditor *editor = CreateEditor(ooText, sheet))
            editor->Activate();
    });
    connect(btnAdd, &QToolButton::clicked, actFileNew, &QAction::trigger);
    connect(actFileOpen, &QAction::triggered, this, [this] {
        QString fileName;
        if (!CommandsDataModule()->ExecuteOpenDialog(fileName))
            return;
        const std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPathEx(fileName);
        DoOpenFile(item.get(), false, ooAuto, true);
    });
    connect(actFileCloseAll, &QAction::triggered, this, [this] {
        if (!QuerySaveAll())
            return;
        for (int i = EditorCount() - 1; i >= 0; --i) {
            if (IEditor *editor = GetEditor(i); editor && editor->AskSaveChanges())
                editor->Close();
        }
    });
    connect(Closetab1, &QAction::triggered, this, &TEditorHandlerForm::ClosePageOrWindow);
    connect(btnClose, &QToolButton::clicked, this, &TEditorHandlerForm::ClosePageOrWindow);
    connect(actFileExit, &QAction::triggered, this, [this] {
        fMinizeOnClose = false;
        close();
    });
    connect(actViewStatusbar, &QAction::toggled, StatusBar, &QWidget::setVisible);
    connect(btnSave, &QToolButton::clicked, commands->actFileSave, &QAction::trigger);
    connect(commands->actFileSave, &QAction::changed, btnSave, [this, commands] {
        btnSave->setEnabled(commands->actFileSave->isEnabled());
    });
    btnSave->setEnabled(commands->actFileSave->isEnabled());

    mnuFile = menuBar()->addMenu(QString());
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFile->addAction(actFileNew);
    mnuFile->addAction(actFileOpen);
    mnuRecentFiles = mnuFile->addMenu(QString());
    mnuRecentFiles->setObjectName(QStringLiteral("mnuRecentFiles"));
    for (int i = 0; i < kMRUCount; ++i) {
        QAction *item = mnuRecentFiles->addAction(QString());
        item->setObjectName(QStringLiteral("miFileMRU%1").arg(i + 1));
        connect(item, &QAction::triggered, this, [this, i] { OpenMRUFile(i); });
        fMRUItems[size_t(i)] = item;
    }
    mnuFile->addSeparator();
    mnuFile->addAction(commands->actFileSave);
    mnuFile->addAction(commands->actFileSaveAs);
    mnuFile->addAction(commands->actFileClose);
    mnuFile->addAction(actFileCloseAll);
    mnuFile->addAction(Closetab1);
    mnuFile->addSeparator();
    mnuFile->addAction(commands->actFilePrint);
    mnuFile->addSeparator();
    mnuFile->addAction(actFileExit);
    connect(mnuFile, &QMenu::aboutToShow, this, &TEditorHandlerForm::UpdateMRUMenu);
    connect(mnuRecentFiles, &QMenu::aboutToShow, this, &TEditorHandlerForm::UpdateMRUMenu);

    mnuEdit = menuBar()->addMenu(QString());
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    mnuEdit->addAction(commands->actEditUndo);
    mnuEdit->addAction(commands->actEditRedo);
    mnuEdit->addSeparator();
    mnuEdit->addAction(commands->actEditCut);
    mnuEdit->addAction(commands->actEditCopy);
    mnuEdit->addAction(commands->actEditPaste);
    mnuEdit->addAction(commands->actEditDelete);
    mnuEdit->addAction(commands->actEditSelectAll);
    mnuEdit->addSeparator();
    mnuEdit->addAction(commands->actSearchFind);
    mnuEdit->addAction(commands->actSearchFindNext);
    mnuEdit->addAction(commands->actSearchFindPrev);
    mnuEdit->addAction(commands->actSearchReplace);

    mnuView = menuBar()->addMenu(QString());
    mnuView->setObjectName(QStringLiteral("mnuView"));
    mnuView->addAction(actViewStatusbar);

    pmnuTabs = new QMenu(this);
    pmnuTabs->setObjectName(QStringLiteral("pmnuTabs"));
    Close1 = pmnuTabs->addAction(QString());
    Close1->setObjectName(QStringLiteral("Close1"));
    Closeall1 = pmnuTabs->addAction(QString());
    Closeall1->setObjectName(QStringLiteral("Closeall1"));
    Close2 = pmnuTabs->addAction(QString());
    Close2->setObjectName(QStringLiteral("Close2"));
    Locatefile1 = pmnuTabs->addAction(QString());
    Locatefile1->setObjectName(QStringLiteral("Locatefile1"));
    connect(Close1, &QAction::triggered, this, [this] { ClosePageAt(popupIndex()); });
    connect(Closeall1, &QAction::triggered, this, &TEditorHandlerForm::CloseAllPages);
    connect(Close2, &QAction::triggered, this, [this] { CloseOtherPages(popupIndex()); });
    connect(Locatefile1, &QAction::triggered, this, [this] { LocatePageAt(popupIndex()); });
}

void TEditorHandlerForm::Translate()
{
    setWindowTitle(GetLangText(40282));
    mnuFile->setTitle(GetLangText(40283));
    mnuRecentFiles->setTitle(GetLangText(40284));
    mnuEdit->setTitle(GetLangText(40285));
    mnuView->setTitle(GetLangText(40286));
    actFileNew->setText(GetLangText(40287));
    actFileOpen->setText(GetLangText(40288));
    actFileCloseAll->setText(GetLangText(40289));
    actFileExit->setText(GetLangText(40290));
    actViewStatusbar->setText(GetLangText(40291));
    Close1->setText(GetLangText(40293));
    Closeall1->setText(GetLangText(40961));
    Close2->setText(GetLangText(40962));
    Locatefile1->setText(GetLangText(40963));
    btnAdd->setToolTip(GetLangText(41190));
    btnClose->setToolTip(GetLangText(41191));
    Closetab1->setText(GetLangText(41192));
    btnSave->setText(QString());
}

// ---- pages ----

IEditor *TEditorHandlerForm::editorOfSheet(QWidget *sheet) const
{
    auto *editorSheet = qobject_cast<TEditorTabSheet *>(sheet);
    return editorSheet ? qobject_cast<IEditor *>(editorSheet->Page()) : nullptr;
}

IEditor *TEditorHandlerForm::GetEditor(int index) const
{
    return pctrlMain ? editorOfSheet(pctrlMain->widget(index)) : nullptr;
}

IEditor *TEditorHandlerForm::ActiveEditor() const
{
    return pctrlMain ? editorOfSheet(pctrlMain->currentWidget()) : nullptr;
}

int TEditorHandlerForm::EditorCount() const
{
    return pctrlMain ? pctrlMain->count() : 0;
}

bool TEditorHandlerForm::HasEditPages() const
{
    for (int i = 0; i < EditorCount(); ++i) {
        if (IEditor *editor = GetEditor(i); editor && !editor->GetIsViewerFile())
            return true;
    }
    return false;
}

IEditor *TEditorHandlerForm::CreateEditor(int kind, TEditorTabSheet *&sheet)
{
    sheet = nullptr;
    if (kind < ooText || kind > ooRTF)
        return nullptr;
    const auto creator = pageCreators().find(TEditorOpenOption(kind));
    if (creator == pageCreators().end())
        return nullptr;
    // Until it is placed the sheet is owned here: any failure frees it with the page on it.
    std::unique_ptr<TEditorTabSheet> newSheet;
    try {
        QWidget *page = creator->second(this);
        if (!page)
            return nullptr;
        newSheet = std::make_unique<TEditorTabSheet>(this);
        newSheet->hide();
        IEditor *editor = qobject_cast<IEditor *>(page);
        if (!editor) {
            delete page;
            return nullptr;
        }
        editor->SetEditorKind(ekInTabsheet);
        page->setWindowFlags(Qt::Widget);
        newSheet->SetPage(page);
        pctrlMain->addTab(newSheet.get(), QString());
        sheet = newSheet.release();
        connect(sheet, &TEditorTabSheet::PageClosed, this, &TEditorHandlerForm::UpdateState);
        // Every page tells its changes; one without the signal is refreshed on tab changes only.
        if (page->metaObject()->indexOfSignal("EditorStateChanged()") >= 0)
            connect(page, SIGNAL(EditorStateChanged()), this, SLOT(UpdateState()));
        pctrlMain->setCurrentWidget(sheet);
        page->show();
        UpdateState();
        return editor;
    } catch (const std::exception &e) {
        qWarning("An editor page could not be placed: %s", e.what());
    }
    if (sheet) {
        pctrlMain->removeTab(pctrlMain->indexOf(sheet));
        delete sheet;
        sheet = nullptr;
    }
    return nullptr;
}

TEditorOpenOption TEditorHandlerForm::ChooseKind(const QString &path,
                                                 TEditorOpenOption openOption) const
{
    if (openOption <= ooRTF)
        return openOption;
    // A kind without a page goes on to the next test.
    const auto usable = [](TEditorOpenOption kind) {
        return HasPageCreator(kind);
    };
    if (openOption == ooAuto) {
        // Compared as written: ".HTML" is no HTML file here.
        const QString extension = extensionOf(path);
        if (fRenderHTML && (extension == u".html" || extension == u".htm") && usable(ooHTML))
            return ooHTML;
        if (extension == u".xml" && usable(ooXML))
            return ooXML;
        if ((extension == u".rtf" || extension == u".doc") && usable(ooRTF))
            return ooRTF;
    }
    // A file that does not exist yet (a new name typed in the open dialog) is an empty text; a
    // text page takes a file only when it can write back every byte it read.
    const bool text = !QFileInfo::exists(path) || (IsTextFileContent(path) && losslessText(path));
    const TEditorOpenOption byContent = text ? ooText : ooHex;
    if (usable(byContent))
        return byContent;
    // The hex page shows any file; a text page never takes binary content.
    if (byContent == ooText && usable(ooHex))
        return ooHex;
    return ooAuto;
}

void TEditorHandlerForm::noEditorMessage(const TZelvoFile *item) const
{
    WideMessageDlg(FormatLangText(GetLangText(40679), {TZelvoViewer::ItemCaptionName(item)}),
                   TMsgDlgType::mtError,
                   {mbOK},
                   0,
                   const_cast<TEditorHandlerForm *>(this));
}

bool TEditorHandlerForm::DoOpenFile(const TZelvoFile *item,
                                    bool readOnly,
                                    TEditorOpenOption openOption,
                                    bool verboseError)
{
    if (!item)
        return false;
    const bool onDisk = item->IsFileSystem();
    if (onDisk) {
        const QString path = item->GetFileSystemPath();
        CommandsDataModule()->RemoveMRUEntry(path);
        for (int i = EditorCount() - 1; i >= 0; --i) {
            if (IEditor *editor = GetEditor(i); editor && editor->GetFileName() == path) {
                editor->Activate();
                return true;
            }
        }
    } else {
        // Opened again on a second local copy, the two uploads would overwrite each other.
        const QString zelvoPath = item->GetZelvoPath();
        for (int i = EditorCount() - 1; i >= 0; --i) {
            IEditor *editor = GetEditor(i);
            const TZelvoFile *open = editor ? editor->GetItem() : nullptr;
            if (open && !open->IsFileSystem() && open->GetZelvoPath() == zelvoPath) {
                editor->Activate();
                return true;
            }
        }
    }

    std::unique_ptr<TZelvoFile> copy;
    QString path;
    if (onDisk) {
        copy = item->Clone();
        path = item->GetFileSystemPath();
    } else {
        const TItemTransferResult fetched = FetchItemFile(item, path, &copy, this);
        if (fetched != TItemTransferResult::Done || path.isEmpty() || !copy) {
            if (fetched == TItemTransferResult::Failed && verboseError)
                WideMessageDlg(FetchFailedText(item), TMsgDlgType::mtError, {mbOK}, 0, this);
            return false;
        }
    }

    const TEditorOpenOption kind = ChooseKind(path, openOption);
    if (kind > ooRTF || !HasPageCreator(kind)) {
        if (verboseError)
            noEditorMessage(item);
        return false;
    }
    TEditorTabSheet *sheet = nullptr;
    IEditor *editor = CreateEditor(kind, sheet);
    if (!editor) {
        // The page could not be made (the reason is logged): the user is told, not left waiting.
        if (verboseError)
            noEditorMessage(item);
        return false;
    }
    if (editor->OpenFile(std::move(copy), readOnly, !onDisk, verboseError)) {
        editor->Activate();
        UpdateState();
        return true;
    }
    editor->FreeEditor();
    if (pctrlMain->indexOf(sheet) >= 0)
        pctrlMain->removeTab(pctrlMain->indexOf(sheet));
    delete sheet;
    UpdateState();
    return false;
}

void TEditorHandlerForm::ReadSettings(TTreeFilerNode &settings)
{
    TTreeFilerNode *node = settings.GetNodeByName(QStringLiteral("Editor"));
    fMinizeOnClose = node->ReadBool(QStringLiteral("EscapeMinimize"), true);
    fRenderHTML = node->ReadBool(QStringLiteral("RenderHTML"), true);
}

// ---- closing ----

bool TEditorHandlerForm::QuerySaveAll()
{
    QList<IEditor *> modified;
    for (int i = 0; i < EditorCount(); ++i) {
        if (IEditor *editor = GetEditor(i); editor && editor->GetModified())
            modified << editor;
    }
    if (modified.size() < 2) {
        for (int i = EditorCount() - 1; i >= 0; --i) {
            if (IEditor *editor = GetEditor(i); editor && !editor->AskSaveChanges())
                return false;
        }
        return true;
    }
    // One question for them all, in the order of the tabs.
    QStringList names;
    for (IEditor *editor : std::as_const(modified))
        names << (editor->GetFileName().isEmpty() ? editor->GetFileTitle() : editor->GetFileName());
    TEditorQuestion question;
    question.Text = QStringLiteral("Save the changes to these files?\n\n") + names.join(u'\n');
    question.Buttons = {mbYesToAll, mbNoToAll, mbCancel};
    question.Captions
        = {{mbYesToAll, QStringLiteral("&Save all")}, {mbNoToAll, QStringLiteral("&Discard all")}};
    question.Default = mbYesToAll;
    switch (AskEditorQuestion(question, this)) {
    case mrYesToAll:
        // A save that fails or is cancelled keeps the window, its page in front.
        for (IEditor *editor : std::as_const(modified)) {
            if (!editor->ExecSave()) {
                editor->Activate();
                return false;
            }
        }
        return true;
    case mrNoToAll:
        for (IEditor *editor : std::as_const(modified))
            editor->DiscardChanges();
        return true;
    default:
        return false;
    }
}

bool TEditorHandlerForm::QueryCloseForProgramEnd()
{
    bool modified = false;
    for (int i = 0; i < EditorCount() && !modified; ++i) {
        IEditor *editor = GetEditor(i);
        modified = editor && editor->GetModified();
    }
    if (modified) {
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    }
    return QuerySaveAll();
}

void TEditorHandlerForm::ClosePageOrWindow()
{
    if (EditorCount() > 1) {
        TCommandsDataModule *commands = CommandsDataModule();
        commands->UpdateActions();
        commands->actFileClose->trigger();
    } else {
        actFileExit->trigger();
    }
}

void TEditorHandlerForm::CloseAllPages()
{
    for (int i = EditorCount() - 1; i >= 0; --i) {
        if (IEditor *editor = GetEditor(i); editor && editor->CanClose())
            editor->Close();
    }
}

void TEditorHandlerForm::ClosePageAt(int index)
{
    if (IEditor *editor = GetEditor(index); editor && editor->AskSaveChanges())
        editor->Close();
}

void TEditorHandlerForm::CloseOtherPages(int index)
{
    for (int i = EditorCount() - 1; i >= 0; --i) {
        if (i == index)
            continue;
        if (IEditor *editor = GetEditor(i); editor && editor->AskSaveChanges())
            editor->Close();
    }
}

void TEditorHandlerForm::LocatePageAt(int index)
{
    IEditor *editor = GetEditor(index);
    TZelvoFile *item = editor ? editor->GetItem() : nullptr;
    if (!item)
        return;
    try {
        if (TZelvoContainers *containers = GlobalContainers())
            containers->Locate(item);
    } catch (const std::exception &e) {
        // Nothing the user asked for depends on it.
        qInfo("Locate file: %s", e.what());
    }
}

void TEditorHandlerForm::ShowTabPopup(const QPoint &point)
{
    const QTabBar *bar = pctrlMain->tabBar();
    fPopupIndex = bar->tabAt(bar->mapFrom(pctrlMain, point));
    pmnuTabs->popup(pctrlMain->mapToGlobal(point));
}

void TEditorHandlerForm::closeEvent(QCloseEvent *event)
{
    if (!fDestroying && !QuerySaveAll()) {
        event->ignore();
        return;
    }
    event->accept();
    // Forgotten at once: the next use makes a new window while this one is being deleted.
    if (gInstance == this)
        gInstance = nullptr;
}

// ---- the recently used files ----

void TEditorHandlerForm::UpdateMRUMenu()
{
    TCommandsDataModule *commands = CommandsDataModule();
    mnuRecentFiles->setEnabled(commands->GetMRUEntries() > 0);
    mnuRecentFiles->menuAction()->setEnabled(commands->GetMRUEntries() > 0);
    for (int i = 0; i < kMRUCount; ++i) {
        const QString entry = commands->GetMRUEntry(i);
        // The entry as written: "&" in a path is no accelerator here.
        fMRUItems[size_t(i)]->setText(QString(entry).replace(u'&', QStringLiteral("&&")));
        fMRUItems[size_t(i)]->setVisible(!entry.isEmpty());
    }
}

void TEditorHandlerForm::OpenMRUFile(int index)
{
    const QString entry = CommandsDataModule()->GetMRUEntry(index);
    if (entry.isEmpty())
        return;
    const std::unique_ptr<TZelvoFile> item(
        GlobalFolders().CreateFileFromZelvoPath(entry, nullptr, true));
    if (item) {
        DoOpenFile(item.get(), false, ooAuto, true);
        return;
    }
    const qsizetype slash = std::max(entry.lastIndexOf(u'/'), entry.lastIndexOf(u'\\'));
    WideMessageDlg(FormatLangText(GetLangText(41175), {entry.mid(slash + 1)}),
                   TMsgDlgType::mtError,
                   {mbOK},
                   0,
                   this);
}

// ---- the window state file ----

QString TEditorHandlerForm::StateFileName()
{
    return GetSettingsFolder() + QStringLiteral("/ZelvoEdit.ini");
}

QRect TEditorHandlerForm::DefaultGeometry()
{
    const QScreen *screen = mainWindowScreen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    return QRect(origin + kDefaultPlace, kDefaultClientSize);
}

void TEditorHandlerForm::LoadWindowState()
{
    TEditorIniFile ini;
    ini.Load(StateFileName());
    const QRect stored(ini.ReadInteger(kMain, QStringLiteral("Left"), 0),
                       ini.ReadInteger(kMain, QStringLiteral("Top"), 0),
                       ini.ReadInteger(kMain, QStringLiteral("Width"), 0),
                       ini.ReadInteger(kMain, QStringLiteral("Height"), 0));
    if (stored.width() > 0 && stored.height() > 0) {
        QRect bounds = stored;
        // A monitor that is gone leaves the window nowhere: it comes to the main window's one.
        if (!onSomeScreen(bounds))
            bounds.moveTopLeft(DefaultGeometry().topLeft());
        PlaceOnScreen(this, bounds);
    }
    fNormalBounds = QRect(pos(), size());
    if (ini.ReadBool(kMain, QStringLiteral("IsMaximized"), false))
        setWindowState(windowState() | Qt::WindowMaximized);
    const bool statusBar = ini.ReadInteger(kMain, QStringLiteral("ShowStatusbar"), 1) != 0;
    actViewStatusbar->setChecked(statusBar);
    StatusBar->setVisible(statusBar);

    TCommandsDataModule *commands = CommandsDataModule();
    for (int i = kMRUCount; i >= 1; --i) {
        const QString entry = ini.ReadString(kMRUFiles, QStringLiteral("MRUFile%1").arg(i), {});
        if (!entry.isEmpty())
            commands->AddMRUEntry(entry);
    }
}

void TEditorHandlerForm::SaveWindowState()
{
    // A hidden window gets no move or resize events: its own bounds count while it is normal.
    rememberNormalBounds();
    TEditorIniFile ini;
    ini.Load(StateFileName());
    ini.WriteInteger(kMain, QStringLiteral("Left"), fNormalBounds.left());
    ini.WriteInteger(kMain, QStringLiteral("Top"), fNormalBounds.top());
    ini.WriteInteger(kMain, QStringLiteral("Width"), fNormalBounds.width());
    ini.WriteInteger(kMain, QStringLiteral("Height"), fNormalBounds.height());
    ini.WriteBool(kMain, QStringLiteral("IsMaximized"), isMaximized());
    ini.WriteInteger(kMain, QStringLiteral("ShowStatusbar"), actViewStatusbar->isChecked() ? 1 : 0);
    TCommandsDataModule *commands = CommandsDataModule();
    for (int i = 1; i <= kMRUCount; ++i) {
        const QString key = QStringLiteral("MRUFile%1").arg(i);
        const QString entry = commands->GetMRUEntry(i - 1);
        if (entry.isEmpty())
            ini.DeleteKey(kMRUFiles, key);
        else
            ini.WriteString(kMRUFiles, key, entry);
    }
    QString error;
    if (!ini.Save(StateFileName(), &error))
        qWarning("The editor window's state was not saved: %s", qPrintable(error));
}

void TEditorHandlerForm::rememberNormalBounds()
{
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        fNormalBounds = QRect(pos(), size());
}

void TEditorHandlerForm::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    rememberNormalBounds();
}

void TEditorHandlerForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    rememberNormalBounds();
}

// ---- state and keys ----

void TEditorHandlerForm::UpdateState()
{
    if (fDestroying)
        return;
    CommandsDataModule()->UpdateActions();
    actFileCloseAll->setEnabled(EditorCount() > 0);
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    // Each tab shows whether its page has unsaved changes; set only where that differs.
    for (int i = 0; i < EditorCount(); ++i) {
        IEditor *editor = GetEditor(i);
        const int modified = editor && editor->GetModified() ? 1 : 0;
        QWidget *sheet = pctrlMain->widget(i);
        const QVariant shown = sheet->property(kModifiedImage);
        if (shown.isValid() && shown.toInt() == modified)
            continue;
        sheet->setProperty(kModifiedImage, modified);
        const int image = modified ? idxImageEditModified : idxImageEdit;
        pctrlMain->setTabIcon(i,
                              icons && image >= 0 ? icons->SmallImageList()->Icon(image) : QIcon());
    }
    IEditor *editor = ActiveEditor();
    if (!editor) {
        for (int i = 0; i < 3; ++i)
            StatusPanels[size_t(i)]->clear();
        return;
    }
    const QPoint caret = editor->GetCaretPos();
    StatusPanels[0]->setText(caret.x() > 0 && caret.y() > 0
                                 ? QString::asprintf(" %6d:%3d ", caret.y(), caret.x())
                                 : QString());
    StatusPanels[1]->setText(editor->GetModified() ? GetLangText(40294) : QString());
    StatusPanels[2]->setText(editor->GetEditorState());
}

bool TEditorHandlerForm::eventFilter(QObject *watched, QEvent *event)
{
    QKeyEvent *key = FirstKeyDelivery(this, watched, event);
    if (!key)
        return false;
    const QEvent::Type type = event->type();
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return false;
    // Claimed before a control's shortcut can take it; the press then acts.
    event->accept();
    if (type == QEvent::KeyPress) {
        if (fMinizeOnClose && HasEditPages())
            showMinimized();
        else
            ClosePageOrWindow();
    }
    return true;
}
