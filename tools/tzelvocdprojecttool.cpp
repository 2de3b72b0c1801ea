/*
 * Lets a user create, open, save, record and leave a disc project from a bar of buttons under the
 * panel. The frame builds the buttons and the New menu and passes each click to its tool, which
 * acts on the folder the panel shows at that moment. Nothing of the project is stored between
 * clicks: New, Open, Save and Record each look it up again through a storage lock and do nothing
 * when the panel shows no project. The tool and the frame point at each other, so the tool has to
 * set itself in the frame before a button can work. Captions come from the language texts, and the
 * layout is computed from their widths.
 */
#include "tools/tzelvocdprojecttool.h"

#include "audio/discproject/tzelvocdburnoperations.h"
#include "audio/discproject/tzelvocdproject.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/tzelvorollup.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorageoperation.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/settingsfolder.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QStandardPaths>

namespace cdprojecttool {

// Heights before DPI scaling; the frame's minimum height comes from their sum, 25.
constexpr int kSpacerHeight = 3;
constexpr int kBarHeight = 22;
constexpr int kTextOpen = 30173;
constexpr int kTextSaveTitle = 40244;
constexpr int kTextOpenTitle = 40245;
constexpr int kTextRecordIso = 40246;
constexpr int kTextNew = 40247;
constexpr int kTextSave = 40248;
constexpr int kTextErase = 40249;
constexpr int kTextRecord = 40250;
constexpr int kTextFilter = 40585;
constexpr int kTextProject = 40013;

// One row of the New menu: the action's object name, the number of its caption text and the
// capacity.
struct TDiskSize
{
    const char *name;
    int text;
    // Needs 64 bits: the third size, 4707319808, is already above 4294967296, the range of 32
    // bits.
    qint64 bytes;
};
// The position in the table is the tag that the menu actions, DiskSizeOfTag and Translate use, so
// a row may only move together with the meaning of its tag. The units differ: the first size is
// 650 * 1024 * 1024 = 681574400, while the last four are decimal, such as 25 * 10^9.
constexpr TDiskSize kSizes[TZelvoCDProjectTool::DiskSizeCount]
    = {{"N650MB74minCDR1", 40581, 681574400LL},
       {"N703MB80minCDR1", 40582, 737280000LL},
       {"N47GB1", 40583, 4707319808LL},
       {"N85GB1", 40584, 8543666176LL},
       {"N25GBBlueraysingle1", 41193, 25000000000LL},
       {"N50GBBlueraydouble1", 41194, 50000000000LL},
       {"N100GBBlueraytripple1", 41195, 100000000000LL},
       {"N128GBBlueray1", 41196, 128000000000LL}};

// Built on the first call, so the hook can be set at any time, and returned by reference so that
// SetFileQueryHook replaces the one copy askFile reads.
TZelvoCDProjectTool::TFileQuery &fileQuery()
{
    static TZelvoCDProjectTool::TFileQuery hook;
    return hook;
}

// The disc project of a folder shown in a panel, locked for the caller; null for other folders.
TZelvoStorageLock lockProject(TZelvoFolder *folder)
{
    // The cast also yields null for a null folder, so callers may pass the panel's folder
    // unchecked.
    auto *storageFolder = dynamic_cast<TZelvoStorageFolder *>(folder);
    if (!storageFolder || !storageFolder->IsStorage(ZelvoStorageClass<TZelvoCDProject>()))
        return nullptr;
    TZelvoStorage *storage = nullptr;
    if (!storageFolder->GetAndLockStorage(ZelvoStorageClass<TZelvoCDProject>(), storage))
        return nullptr;
    // The guard takes over the lock acquired above; the project stays locked for as long as the
    // caller keeps the returned value.
    return TZelvoStorageLock(storage);
}

// "Disc projects (*.zcd)|*.zcd" in Qt's form.
QString qtFilter()
{
    // Qt reads the pattern from the parentheses in the description, so the part before the bar is
    // enough; a text without a bar is used whole.
    const QStringList parts = GetLangText(kTextFilter).split(u'|');
    return parts.isEmpty() ? QString() : parts.first();
}

// fileName goes both ways: the start folder or proposed name on entry, the chosen path when the
// result is true. A cancelled dialog leaves it as it was and gives false.
bool askFile(bool save, QString &fileName)
{
    // A hook replaces the whole method, so its name is used exactly as given, without the suffix
    // added below.
    if (fileQuery())
        return fileQuery()(save, fileName);
    const QString chosen = save ? QFileDialog::getSaveFileName(
                               nullptr, GetLangText(kTextSaveTitle), fileName, qtFilter())
                                : QFileDialog::getOpenFileName(
                                    nullptr, GetLangText(kTextOpenTitle), fileName, qtFilter());
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    // The comparison ignores case: "mix" becomes "mix.zcd", while "mix.ZCD" stays as it is.
    if (save && !fileName.endsWith(QLatin1String(".zcd"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".zcd");
    return true;
}

// The right panel for the left one and the left panel for anything else; null while there are no
// panels.
TZelvoPanel *otherPanel(TZelvoPanel *panel)
{
    TZelvoPanels *panels = GlobalPanels();
    if (!panels)
        return nullptr;
    TZelvoPanel *left = panels->LeftPanel();
    TZelvoPanel *right = panels->RightPanel();
    return left == panel ? right : left;
}

// The bar owns the button as its Qt parent. Without an icon library the button simply has no
// picture, so the bar can still be built.
TAeroButton *barButton(QWidget *bar, const QString &name, const QString &icon)
{
    auto *button = new TAeroButton(bar);
    button->setObjectName(name);
    button->SetUseParent(true);
    if (TZelvoIconLibrary *icons = GlobalIconLibrary(); icons && icons->SmallImageList()) {
        // An empty icon name stands for the library's close picture, which CloseButton relies on.
        button->SetImages(icons->SmallImageList());
        button->SetImageIndex(icon.isEmpty() ? icons->CloseWindowImageIndex()
                                             : icons->GetImageListIndex(icon));
    }
    return button;
}

} // namespace cdprojecttool

// ---- TZelvoCDProjectTool

qint64 TZelvoCDProjectTool::DiskSizeOfTag(int tag)
{
    // Tags 0 to 7 are looked up, so tag 2 gives 4707319808; any other tag gets the default size
    // instead of reading outside the table.
    return tag >= 0 && tag < DiskSizeCount ? cdprojecttool::kSizes[tag].bytes
                                           : TZelvoCDProject::DefaultDiskSize;
}

// The hook is shared by all tools of this class and stays until it is replaced; an empty function
// brings the platform's dialogs back.
void TZelvoCDProjectTool::SetFileQueryHook(TFileQuery hook)
{
    cdprojecttool::fileQuery() = std::move(hook);
}

TZelvoCDProjectTool::TZelvoCDProjectTool(TZelvoToolHost *host)
    : TZelvoTool(host)
{
    // Created without a parent; SetFrame below takes it over, and fFrame merely watches it.
    fFrame = new TZelvoCDProjectFrame;
    fFrame->Tool = this;
    SetFrame(fFrame);
}

TZelvoCDProjectTool::~TZelvoCDProjectTool() = default;

// The same test as in lockProject but without taking the lock, so it can be asked at every folder
// change. A null folder gives false.
bool TZelvoCDProjectTool::IsFolderFrame(TZelvoFolder *folder)
{
    auto *storageFolder = dynamic_cast<TZelvoStorageFolder *>(folder);
    return storageFolder && storageFolder->IsStorage(ZelvoStorageClass<TZelvoCDProject>());
}

// Null once the widget has been destroyed, because the QPointer clears itself.
QWidget *TZelvoCDProjectTool::GetFrame() const
{
    return fFrame.data();
}

// Going from one project to another keeps the bar open, which is fine because the commands look
// the project up at each click.
void TZelvoCDProjectTool::FolderChanged(TZelvoFolder *folder)
{
    TZelvoTool::FolderChanged(folder);
    if (!IsFolderFrame(folder))
        CloseFrame(true);
}

// The base keeps the value, and OpenFrame reads it back through Color(), so a colour set while
// there is no frame is not lost.
void TZelvoCDProjectTool::SetColor(TColor value)
{
    TZelvoTool::SetColor(value);
    if (fFrame)
        fFrame->SetBarColor(value);
}

bool TZelvoCDProjectTool::OpenFrame()
{
    TZelvoTool::OpenFrame();
    if (fFrame)
        fFrame->SetBarColor(Color());
    return true;
}

void TZelvoCDProjectTool::OpenProject()
{
    TZelvoPanel *panel = Panel();
    // The lock is only a test here. It is a temporary that ends with this condition, so the
    // project is not held while the file dialog is open.
    if (!panel || !cdprojecttool::lockProject(panel->Folder()))
        return;
    // The trailing separator makes the dialog start in the documents folder with no file name
    // proposed.
    QString fileName
        = AddTrailingBackslash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (!cdprojecttool::askFile(false, fileName))
        return;
    const std::unique_ptr<TZelvoFile> item = ProjectFileItem(fileName);
    panel->OpenFolderItem(item.get());
}

void TZelvoCDProjectTool::SaveProject(TZelvoCDProject &project)
{
    TZelvoPanel *panel = Panel();
    // Takes a lock of its own for the whole method, the dialog included, so the project stays held
    // even if a caller has none. The guard gives it back on every return path.
    project.BeginLock();
    const TZelvoStorageLock hold(&project);
    QString fileName = project.FileSystemPath();
    if (!cdprojecttool::askFile(true, fileName))
        return;
    QString error;
    // A failed save ends here, so the panel keeps showing the project it had. The message appears
    // only if a handler is installed.
    if (!project.SaveToFile(fileName, &error)) {
        if (StorageDialogs().ShowMessage)
            StorageDialogs().ShowMessage(error, TMsgDlgType::mtError);
        return;
    }
    // Only the default project moves the panel to the file just written; one opened from its own
    // file stays shown as it is. Without a panel the project is still saved.
    if (panel && project.Path() == TZelvoCDProject::DefaultRoot) {
        const std::unique_ptr<TZelvoFile> item = ProjectFileItem(fileName);
        panel->SetFolderItem(item.get());
    }
}

void TZelvoCDProjectTool::NewProject(int tag)
{
    TZelvoPanel *panel = Panel();
    // Checks that a project is shown and lets go of it at once; the lock that matters is the one
    // on the default project below, which may be a different project.
    if (!panel || !cdprojecttool::lockProject(panel->Folder()))
        return;
    const std::unique_ptr<TZelvoFile> item = ProjectFileItem(QString());
    // The default project is emptied in place: the panel may hold it open, and another project's
    // list file stays as it is.
    TZelvoStorageLock storage(
        GlobalFolders().Storages().GetAndLockStorage(TZelvoCDProject::DefaultRoot, true, false));
    auto *project = dynamic_cast<TZelvoCDProject *>(storage.get());
    if (!project)
        return;
    // A copy taken before Reset, which empties the project. The shared pointers keep the old
    // entries alive for the notices below.
    const std::vector<std::shared_ptr<const TZelvoCDFile>> old = project->Entries();
    QString error;
    // On failure the method leaves before the notices, so no view is told that entries are gone.
    if (!project->Reset(DiskSizeOfTag(tag), &error)) {
        if (StorageDialogs().ShowMessage)
            StorageDialogs().ShowMessage(error, TMsgDlgType::mtError);
        return;
    }
    // Each old entry is reported as deleted, so other views of the project can drop it. The notice
    // gets a clone, released to it, because the entries themselves are shared and const.
    for (const auto &entry : old)
        GlobalContainers()->UpdateEx(entry->Clone().release(), utDeleted, true);
    // Unlocked before the panel lists the project again, so the refresh or opening below does not
    // run under this lock.
    storage.reset();
    // A panel already on the default project is only refreshed; one that shows a project file is
    // taken to the default project.
    if (panel->FolderItem() && panel->FolderItem()->ZelvoPath() == TZelvoCDProject::DefaultRoot)
        panel->Refresh(false);
    else
        panel->OpenFolderItem(item.get());
}

void TZelvoCDProjectTool::RecordProject(TZelvoOperationType operation, bool erase)
{
    using namespace cdprojecttool;
    TZelvoPanel *panel = Panel();
    if (!panel)
        return;
    // Held until the method returns, so the project stays locked while its size is read, its
    // source folder is listed and the operation is started.
    const TZelvoStorageLock storage = lockProject(panel->Folder());
    auto *project = dynamic_cast<TZelvoCDProject *>(storage.get());
    if (!project)
        return;
    auto options = std::make_unique<TZelvoCDBurnerExtraOptions>();
    options->SetExclusiveOperationType(true);
    options->SetProjectSize(project->TotalSize());
    // Erasing has no operation type of its own here: the Erase button passes otBurn like Record
    // does, and this flag alone tells the two apart.
    options->SetEraseCD(erase);
    const std::unique_ptr<TZelvoFile> item = ProjectFileItem(project->Path());
    // The folder is given a clone, so it does not depend on item, which ends with this method.
    TZelvoFolderPtr source(GlobalFolders().CreateFolder(item->Clone().release(), true, false));
    if (!source)
        return;
    // Listed at once, so that the dialog names the image after the entries.
    source->OpenFolder({});
    TZelvoPanel *other = otherPanel(panel);
    // The other panel's folder is proposed as the destination. It is cloned for the request, so
    // the panel can move on meanwhile; with no other panel the destination is null.
    const TZelvoFolder *destination = other ? other->Folder() : nullptr;
    TOperationRequest request(
        operation, std::move(source), destination ? destination->Clone(true) : nullptr);
    request.sourceFolderText = GetLangText(kTextProject);
    request.SetContainer(panel->ListView());
    // The options must be complete by now, since the pointer is empty after the move.
    request.options = std::move(options);
    GlobalOperationHandler()->StartOperations(std::move(request));
}

void TZelvoCDProjectTool::CloseProject()
{
    if (TZelvoPanel *panel = Panel()) {
        // The bar is not closed here: once the panel reports the new folder, FolderChanged finds
        // that it is no project and closes the frame.
        const std::unique_ptr<TZelvoFile> root = SystemDriveRootItem();
        panel->SetFolderItem(root.get());
    }
}

// ---- TZelvoCDProjectFrame

TZelvoCDProjectFrame::TZelvoCDProjectFrame(QWidget *owner)
    : QWidget(owner)
{
    using namespace cdprojecttool;
    setObjectName(QStringLiteral("ZelvoCDProjectFrame"));
    setFont(QApplication::font());
    Spacer = new QWidget(this);
    Spacer->setObjectName(QStringLiteral("Spacer"));
    ZelvoRollUp1 = new TZelvoRollUp(this);
    ZelvoRollUp1->setObjectName(QStringLiteral("ZelvoRollUp1"));
    ZelvoRollUp1->SetAeroStyle(asGlass);
    ZelvoRollUp1->SetRollUpEnabled(false);
    btnNew = barButton(ZelvoRollUp1, QStringLiteral("btnNew"), QStringLiteral("NewFolder"));
    btnOpen = barButton(ZelvoRollUp1, QStringLiteral("btnOpen"), QStringLiteral("FolderOpen"));
    btnSave = barButton(ZelvoRollUp1, QStringLiteral("btnSave"), QStringLiteral("Save"));
    btnRecord = barButton(ZelvoRollUp1, QStringLiteral("btnRecord"), QStringLiteral("Burn"));
    btnRecordIso
        = barButton(ZelvoRollUp1, QStringLiteral("btnRecordIso"), QStringLiteral("ZipCompress"));
    btnErase = barButton(ZelvoRollUp1, QStringLiteral("btnErase"), QStringLiteral("Delete"));
    CloseButton = barButton(ZelvoRollUp1, QStringLiteral("CloseButton"), QString());
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The actions are added in tag order with empty texts; Translate fills them in and depends on
    // that order.
    for (int tag = 0; tag < TZelvoCDProjectTool::DiskSizeCount; ++tag) {
        QAction *action = PopupMenu1->addAction(QString());
        action->setObjectName(QLatin1String(kSizes[tag].name));
        action->setData(tag);
        // The tag is captured by value because the loop variable is gone when the action fires.
        // With the frame as context, the connection ends with the frame.
        connect(action, &QAction::triggered, this, [this, tag] {
            if (Tool)
                Tool->NewProject(tag);
        });
    }
    // New has no click handler of its own: choosing a size in this menu is what starts the
    // command.
    btnNew->SetDropDownMenu(PopupMenu1);
    connect(btnOpen, &TAeroButton::OnClick, this, [this] {
        if (Tool)
            Tool->OpenProject();
    });
    connect(btnSave, &TAeroButton::OnClick, this, [this] {
        if (!Tool || !Tool->Panel())
            return;
        // SaveProject wants a reference, so the project is locked here and stays locked until the
        // handler returns, after the save dialog.
        const TZelvoStorageLock storage = lockProject(Tool->Panel()->Folder());
        if (auto *project = dynamic_cast<TZelvoCDProject *>(storage.get()))
            Tool->SaveProject(*project);
    });
    connect(btnRecordIso, &TAeroButton::OnClick, this, [this] {
        if (Tool)
            Tool->RecordProject(otCreateISO, false);
    });
    connect(btnRecord, &TAeroButton::OnClick, this, [this] {
        if (Tool)
            Tool->RecordProject(otBurn, false);
    });
    connect(btnErase, &TAeroButton::OnClick, this, [this] {
        if (Tool)
            Tool->RecordProject(otBurn, true);
    });
    connect(CloseButton, &TAeroButton::OnClick, this, [this] {
        if (Tool)
            Tool->CloseProject();
    });
    resize(ScaleForDpi(500), ScaleForDpi(kSpacerHeight + kBarHeight));
    setMinimumHeight(ScaleForDpi(kSpacerHeight + kBarHeight));
    // Has to follow the creation of all buttons and the menu, since it uses each of them without a
    // check. It also does the first layout.
    Translate();
    // Comes last, so that a change of language cannot reach a half-built frame.
    RegisterTranslatable(this, true);
}

TZelvoCDProjectFrame::~TZelvoCDProjectFrame()
{
    // Pairs with the registration in the constructor; without it a later change of language would
    // call into a destroyed frame.
    UnregisterTranslatable(this);
}

void TZelvoCDProjectFrame::Translate()
{
    using namespace cdprojecttool;
    btnRecordIso->SetCaption(GetLangText(kTextRecordIso));
    btnNew->SetCaption(GetLangText(kTextNew));
    btnOpen->SetCaption(GetLangText(kTextOpen));
    btnSave->SetCaption(GetLangText(kTextSave));
    btnErase->SetCaption(GetLangText(kTextErase));
    btnRecord->SetCaption(GetLangText(kTextRecord));
    const QList<QAction *> actions = PopupMenu1->actions();
    // Both limits count: the index has to fit the menu as well as the size table.
    for (int tag = 0; tag < actions.size() && tag < TZelvoCDProjectTool::DiskSizeCount; ++tag)
        actions[tag]->setText(GetLangText(kSizes[tag].text));
    // New captions have new widths, so the buttons have to be placed again.
    layoutBar();
}

// A button added to the bar has to be added to this list and to the one in layoutBar.
void TZelvoCDProjectFrame::SetBarColor(TColor color)
{
    ZelvoRollUp1->SetColor(color);
    for (TAeroButton *button :
         {btnNew, btnOpen, btnSave, btnRecord, btnRecordIso, btnErase, CloseButton})
        button->SetColor(color);
}

void TZelvoCDProjectFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBar();
}

void TZelvoCDProjectFrame::layoutBar()
{
    using namespace cdprojecttool;
    const int w = width();
    const int bar = ScaleForDpi(kBarHeight);
    Spacer->setGeometry(0, 0, w, ScaleForDpi(kSpacerHeight));
    ZelvoRollUp1->setGeometry(0, ScaleForDpi(kSpacerHeight), w, bar);
    int left = ScaleForDpi(4);
    const QFontMetrics metrics(font());
    // Each button as wide as its picture and caption.
    for (TAeroButton *button : {btnNew, btnOpen, btnSave, btnRecord, btnRecordIso, btnErase}) {
        // The menu's arrow beside New takes room of its own.
        const int buttonWidth = metrics.horizontalAdvance(button->Caption()) + ScaleForDpi(30)
                                + (button == btnNew ? ScaleForDpi(12) : 0);
        button->setGeometry(left, 1, buttonWidth, bar - 2);
        // With no DPI scaling and a caption 40 pixels wide, New takes 40 + 30 + 12 = 82 pixels
        // from x = 4, so the next button starts at 4 + 82 + 2 = 88.
        left += buttonWidth + 2;
    }
    // Placed from the right edge, whatever the captions need: at a width of 500 and a bar of 22 it
    // starts at 476 and ends 2 pixels before the edge.
    CloseButton->setGeometry(w - bar - 2, 1, bar, bar - 2);
}

// Makes the tool class known to the panels; UnregisterCDProjectTool takes it back with the same
// class value.
void RegisterCDProjectTool()
{
    RegisterToolClass(ZelvoToolClass<TZelvoCDProjectTool>());
}

void UnregisterCDProjectTool()
{
    UnregisterToolClass(ZelvoToolClass<TZelvoCDProjectTool>());
}
