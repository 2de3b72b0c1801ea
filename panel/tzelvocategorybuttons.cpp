/*
 * Keeps a panel of link buttons, grouped in categories, in step with an XML description of the
 * project tab's folder. LoadFromFolder picks the stored tree, ReadFromFiler builds categories and
 * buttons from it, and a worker thread rebuilds the link targets, which arrive through
 * readFileDone. Until then a button carries its stored link node, so a save in the meantime writes
 * the link back unchanged. Edits, deletions, reorders and newly dropped links call SaveToFolder,
 * which writes the whole set to the folder's "tab.xml" or else to a shared file. Thread and panel
 * share only serial numbers, so a button may go while its target is being read.
 */
#include "panel/tzelvocategorybuttons.h"

#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvodataobject.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvoreadfile.h"
#include "filesystem/tzelvoreadfilesthread.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmirelworkerthreads.h"
#include "foundation/ttreefilernode.h"
#include "panel/tinfopanel.h"
#include "panel/ttablinkeditorform.h"
#include "panel/tzelvotab.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>

#include <atomic>

namespace {

// The stored tree is Category[i] (value: the caption) over Button[j], which holds Link and
// Caption. The shared file keeps the same tree one level down, under Tabs[n], whose value is the
// folder's key. IsOwnTabFile spells the category name out in its pattern, so the two must change
// together.
const QString kCategory = QStringLiteral("Category");
const QString kButton = QStringLiteral("Button");
const QString kLink = QStringLiteral("Link");
const QString kCaption = QStringLiteral("Caption");
const QString kTabs = QStringLiteral("Tabs");

// Serials start at 1: 0 marks a button that was never read.
std::atomic<quint64> gNextReadSerial{1};

// The entry of key among the "Tabs[i]" children, compared exactly; null when none.
TTreeFilerNode *findSharedEntry(TTreeFilerNode &root, const QString &key)
{
    const int last = root.GetNodesMax(kTabs);
    for (int i = 0; i <= last; ++i) {
        // The index range may have gaps. GetNodes is also the call that makes new nodes when a set
        // is written, so existence is tested first.
        if (!root.GetNodesExists(kTabs, i))
            continue;
        TTreeFilerNode *entry = root.GetNodes(kTabs, i);
        // The comparison is case-sensitive, so two spellings of one folder's path are two keys.
        if (entry->HasValue() && entry->AsWideString() == key)
            return entry;
    }
    return nullptr;
}

// The item's own disk folder, where "tab.xml" may live; empty for items inside archives, on FTP
// sites and other places without one.
QString diskFolderOf(const TZelvoFile &item)
{
    if (!item.IsFileSystem() || !item.GetVirtualPath().isEmpty())
        return {};
    // A folder that is gone at the moment also yields an empty result, which sends a save to the
    // shared file.
    const QString path = item.GetFileSystemPath();
    return !path.isEmpty() && FolderExists(path) ? path : QString();
}

} // namespace

// ---------------------------------------------------------------------------------------------

TZelvoLinkButtonItem::TZelvoLinkButtonItem(TWideButtonCollection *collection)
    : TWideButtonItem(collection)
{}

TZelvoLinkButtonItem::~TZelvoLinkButtonItem() = default;

void TZelvoLinkButtonItem::SetZelvoFile(const TZelvoFile *item)
{
    // Works on a clone, so the caller keeps its item; null clears the target.
    SetZelvoFileAsOwner(item ? item->Clone() : nullptr);
}

// Takes the item over and replaces icon and caption with the item's own. A caller that wants
// another caption must set it afterwards, as readFileDone and OnEditLink do. With null the button
// shows "..." and the default icon, and a stored link node stays, so the link can still be saved.
void TZelvoLinkButtonItem::SetZelvoFileAsOwner(std::unique_ptr<TZelvoFile> item)
{
    fZelvoFile = std::move(item);
    SetImageIndex(ZelvoShellInfo().DefaultFileIcon());
    SetCaption(QStringLiteral("..."));
    if (!fZelvoFile)
        return;
    // A target in place: its own node is written from now on.
    fZelvoFileBackupFiler.reset();
    SetImageIndex(fZelvoFile->GetIconIndex(false, false));
    SetCaption(fZelvoFile->GetName());
}

void TZelvoLinkButtonItem::ReadFromFiler(TTreeFilerNode &filer)
{
    // Each read takes a new serial, so a delivery meant for an earlier read no longer matches the
    // button.
    fReadSerial = gNextReadSerial.fetch_add(1);
    if (filer.GetNodeExists(kLink)) {
        fZelvoFile.reset();
        // A copy is needed: the tree being read is a local of LoadFromFolder and is gone before
        // the thread has to be done.
        fZelvoFileBackupFiler = std::make_unique<TTreeFilerNode>();
        filer.GetNodeByName(kLink)->CopyTo(*fZelvoFileBackupFiler);
        SetImageIndex(ZelvoShellInfo().DefaultFileIcon());
    }
    // Without a stored caption the present one stays.
    SetCaption(filer.ReadWideString(kCaption, Caption()));
}

void TZelvoLinkButtonItem::WriteToFiler(TTreeFilerNode &filer) const
{
    TTreeFilerNode &link = *filer.GetNodeByName(kLink);
    // Old children go first, or values of an earlier target could mix with those of the new one. A
    // target in place wins over the stored node, which is written only while there is no target.
    link.RemoveChilds();
    if (fZelvoFile)
        fZelvoFile->WriteToFiler(link);
    else if (fZelvoFileBackupFiler)
        fZelvoFileBackupFiler->CopyTo(link);
    filer.WriteWideString(kCaption, Caption());
}

// Copies target and stored node deeply but not the read serial: a delivery still under way reaches
// the source button alone, while the copy can write its stored node back.
void TZelvoLinkButtonItem::AssignData(const TZelvoLinkButtonItem &source)
{
    SetCaption(source.Caption());
    SetImageIndex(source.ImageIndex());
    fZelvoFile = source.fZelvoFile ? source.fZelvoFile->Clone() : nullptr;
    fZelvoFileBackupFiler.reset();
    if (source.fZelvoFileBackupFiler) {
        fZelvoFileBackupFiler = std::make_unique<TTreeFilerNode>();
        source.fZelvoFileBackupFiler->CopyTo(*fZelvoFileBackupFiler);
    }
}

void TZelvoLinkButtonItem::Assign(const TWideButtonItem &source)
{
    TWideButtonItem::Assign(source);
    // The base class copies what every button has; target and stored node follow only when the
    // source is a link button too.
    if (const auto *link = dynamic_cast<const TZelvoLinkButtonItem *>(&source))
        AssignData(*link);
}

// ---------------------------------------------------------------------------------------------

TZelvoCategoryButtons::TZelvoCategoryButtons(QWidget *parent)
    : TWideCategoryButtons(parent)
{
    // Threads are tied to this panel as their owner; LoadFromFolder stops them and the destructor
    // cuts them off by that same owner.
    WorkerThreads().RegisterThreadOwner(this);
    fPopupMenu = new QMenu(this);
    // The actions use the point saved by contextMenuEvent, since the mouse has moved on to the
    // menu by the time one is chosen.
    fPopupMenu->addAction(GetLangText(40579), this, [this] { EditAt(fPopupPoint); });
    fPopupMenu->addAction(GetLangText(30175), this, [this] { DeleteAt(fPopupPoint); });
    setAutoFillBackground(false);
    SetButtonHeight(ScaleForDpi(ButtonHeight()));
    setAcceptDrops(true);

    // The editor works on a copy of caption and target, so a cancelled dialog leaves the button as
    // it was. The caption is set last because setting a target overwrites it.
    OnEditLink = [this](TZelvoLinkButtonItem *button) {
        TTabLinkEditorForm editor(this);
        QString caption = button->Caption();
        std::unique_ptr<TZelvoFile> target
            = button->ZelvoFile() ? button->ZelvoFile()->Clone() : nullptr;
        if (!editor.Execute(caption, target))
            return false;
        if (target)
            button->SetZelvoFileAsOwner(std::move(target));
        button->SetCaption(caption);
        return true;
    };
    OnEditCategoryCaption = [this](QString &caption) {
        bool ok = false;
        const QString text = QInputDialog::getText(
            this, GetLangText(40510), GetLangText(40511), QLineEdit::Normal, caption, &ok);
        // A cancelled dialog returns an empty text, so only ok decides; an empty text that was
        // confirmed is taken.
        if (ok)
            caption = text;
        return ok;
    };
}

TZelvoCategoryButtons::~TZelvoCategoryButtons()
{
    // A rebuild still running delivers to nobody from here on.
    WorkerThreads().UnregisterThreadOwner(this);
}

TInfoPanel *TZelvoCategoryButtons::InfoPanel() const
{
    return fInfoPanel;
}

void TZelvoCategoryButtons::SetInfoPanel(TInfoPanel *value)
{
    fInfoPanel = value;
}

TZelvoTab *TZelvoCategoryButtons::ProjectTab() const
{
    return fProjectTab;
}

void TZelvoCategoryButtons::SetProjectTab(TZelvoTab *tab)
{
    fProjectTab = tab;
}

TWideButtonCategory *TZelvoCategoryButtons::CreateButtonCategory(TWideButtonCategories *categories)
{
    return new TZelvoButtonCategory(categories);
}

// The static_casts from TWideButtonItem in this class rest on this factory: an item of another
// type here would break them.
TWideButtonItem *TZelvoCategoryButtons::CreateButtonItem(TWideButtonCollection *collection)
{
    return new TZelvoLinkButtonItem(collection);
}

QString TZelvoCategoryButtons::TabFileName(const QString &folderPath)
{
    return AddTrailingBackslash(folderPath) + QStringLiteral("tab.xml");
}

QString TZelvoCategoryButtons::SharedFileName()
{
    return GetSettingsFile(QStringLiteral("TabLinks"), QStringLiteral(".xml"));
}

// Decides whether a "tab.xml" may be read as a link set and overwritten by one. A missing file
// counts as own, because writing it destroys nothing.
bool TZelvoCategoryButtons::IsOwnTabFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well;
    // such a link then fails the isFile() test and is left alone.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!info.isFile())
        return false;
    TTreeFilerNode tree;
    // What does not parse cannot be recognised, so it counts as someone else's.
    if (!tree.LoadFromXML(fileName))
        return false;
    // "Category[0]" and "Category[12]" match; "Category" and "Category[x]" do not. One other name
    // among the top nodes rejects the file, while a tree without nodes passes, as a set whose last
    // category was deleted must.
    static const QRegularExpression ownName(QStringLiteral("^Category\\[\\d+\\]$"));
    for (int i = 0; i < tree.NodeCount(); ++i) {
        if (!ownName.match(tree.GetNodeByIndex(i)->Name()).hasMatch())
            return false;
    }
    // Our root holds no text of its own.
    return !tree.HasValue();
}

// Replaces the panel's contents by the stored set of the tab's folder; without a tab or an item
// the panel ends up empty.
void TZelvoCategoryButtons::LoadFromFolder()
{
    TWideButtonCategories *categories = Categories();
    categories->BeginUpdate();
    // Rebuilds of the previous set deliver to no button (their serials are gone); stop them.
    WorkerThreads().TerminateOwnerThreads(this);
    categories->Clear();
    TZelvoTab *tab = ProjectTab();
    if (tab && tab->Item()) {
        const TZelvoFile *item = tab->Item();
        const QString key = item->ZelvoPath();
        TTreeFilerNode shared;
        shared.LoadFromXML(SharedFileName());
        // A shared entry exists only while the folder could not take "tab.xml" at the last save
        // (a successful save there removes it), so it is the newer of the two.
        if (TTreeFilerNode *entry = findSharedEntry(shared, key)) {
            ReadFromFiler(*entry, item);
        } else {
            const QString folder = diskFolderOf(*item);
            const QString tabFile = folder.isEmpty() ? QString() : TabFileName(folder);
            TTreeFilerNode own;
            // When there is no disk folder, or its file is missing or not ours, the tree stays
            // empty. It is still passed on, so that the info panel gets its folder.
            if (!tabFile.isEmpty() && QFileInfo(tabFile).isFile() && IsOwnTabFile(tabFile))
                own.LoadFromXML(tabFile);
            ReadFromFiler(own, item);
        }
    }
    categories->EndUpdate();
    Relayout();
    viewport()->update();
}

// Appends to the categories already present, so the caller clears them first. Buttons appear at
// once with caption and default icon; their targets follow from the thread.
void TZelvoCategoryButtons::ReadFromFiler(TTreeFilerNode &filer, const TZelvoFile *folder)
{
    if (folder && fInfoPanel)
        fInfoPanel->StartImageLoad(folder);

    // Made before it is known whether any link needs it; it is released again below when nothing
    // was queued.
    auto *thread = new TZelvoReadFilesThread(this);
    int queued = 0;
    const int lastCategory = filer.GetNodesMax(kCategory);
    for (int i = 0; i <= lastCategory; ++i) {
        if (!filer.GetNodesExists(kCategory, i))
            continue;
        TTreeFilerNode &categoryNode = *filer.GetNodes(kCategory, i);
        TWideButtonCategory *category = Categories()->Add();
        category->SetColor(fHighColor);
        category->SetCaption(categoryNode.HasValue() ? categoryNode.AsWideString() : QString());
        const int lastButton = categoryNode.GetNodesMax(kButton);
        for (int j = 0; j <= lastButton; ++j) {
            if (!categoryNode.GetNodesExists(kButton, j))
                continue;
            TTreeFilerNode &buttonNode = *categoryNode.GetNodes(kButton, j);
            auto *button = static_cast<TZelvoLinkButtonItem *>(category->Items()->Add());
            // A failure costs only this button: it is taken out again and the loop goes on with
            // the next one.
            try {
                button->ReadFromFiler(buttonNode);
            } catch (const std::exception &error) {
                qWarning("Link button not read: %s", error.what());
                delete button;
                QMessageBox::warning(
                    this,
                    QString(),
                    QStringLiteral("Error reading button %1,").arg(buttonNode.Name()));
                continue;
            }
            // A button stored without a link node has nothing to rebuild and is not queued.
            if (button->BackupNode()) {
                // The serial stands for the button: it is never dereferenced by the job.
                thread->Add(reinterpret_cast<void *>(quintptr(button->ReadSerial())),
                            *button->BackupNode());
                ++queued;
            }
        }
    }
    if (queued == 0) {
        thread->Release();
        return;
    }
    // Set before Execute, since results may come as soon as the thread runs.
    thread->OnReadFile = [this](TZelvoReadFilesThread *, TZelvoReadFile *readFile) {
        readFileDone(readFile);
    };
    try {
        WorkerThreads().Execute(thread);
    } catch (const std::exception &error) {
        qWarning("Link targets not rebuilt: %s", error.what());
        // The thread did not start, so it is released here. The buttons keep their stored nodes,
        // and their links can still be saved.
        thread->Release();
    }
}

// Finds the button by its number in the current set. Null is a normal result: the button was
// deleted or the set was reloaded while the thread worked.
TZelvoLinkButtonItem *TZelvoCategoryButtons::buttonBySerial(quint64 serial) const
{
    for (int i = 0; i < Categories()->Count(); ++i) {
        TWideButtonCollection *items = Categories()->Items(i)->Items();
        for (int j = 0; j < items->Count(); ++j) {
            auto *button = static_cast<TZelvoLinkButtonItem *>(items->Items(j));
            if (button->ReadSerial() == serial)
                return button;
        }
    }
    return nullptr;
}

void TZelvoCategoryButtons::readFileDone(TZelvoReadFile *readFile)
{
    // Owner() is the serial that ReadFromFiler packed into a pointer, so it is turned back into a
    // number and looked up.
    TZelvoLinkButtonItem *button = buttonBySerial(quint64(quintptr(readFile->Owner())));
    if (!button || button->ZelvoFile())
        return;
    // The stored caption stays: the user may have named the link.
    const QString caption = button->Caption();
    // Setting the target replaces the caption, hence the copy taken before and put back after. If
    // the file comes out null, the stored node survives and is what the next save writes.
    button->SetZelvoFileAsOwner(readFile->ExtractFile());
    button->SetCaption(caption);
}

// Counts the buttons that have a stored node but no target. That includes links whose rebuild
// failed or never started, so the number need not fall to 0.
int TZelvoCategoryButtons::PendingReads() const
{
    int pending = 0;
    for (int i = 0; i < Categories()->Count(); ++i) {
        TWideButtonCollection *items = Categories()->Items(i)->Items();
        for (int j = 0; j < items->Count(); ++j) {
            const auto *button = static_cast<TZelvoLinkButtonItem *>(items->Items(j));
            if (!button->ZelvoFile() && button->BackupNode())
                ++pending;
        }
    }
    return pending;
}

// Numbers categories and buttons from 0 without gaps and removes nothing beyond them. The target
// must therefore be free of children: with two categories written over an old three, Category[2]
// would remain. SaveToFolder passes a new tree, saveSharedEntry empties the entry first.
void TZelvoCategoryButtons::WriteToFiler(TTreeFilerNode &filer) const
{
    for (int i = 0; i < Categories()->Count(); ++i) {
        TWideButtonCategory *category = Categories()->Items(i);
        TTreeFilerNode &categoryNode = *filer.GetNodes(kCategory, i);
        categoryNode.SetAsWideString(category->Caption());
        TWideButtonCollection *items = category->Items();
        for (int j = 0; j < items->Count(); ++j) {
            static_cast<TZelvoLinkButtonItem *>(items->Items(j))
                ->WriteToFiler(*categoryNode.GetNodes(kButton, j));
        }
    }
}

// Tries the folder's own file first and the shared file second. False means that there was no tab
// item or that the shared file could not take the set either.
bool TZelvoCategoryButtons::SaveToFolder()
{
    TZelvoTab *tab = ProjectTab();
    if (!tab || !tab->Item())
        return false;
    const QString key = tab->Item()->ZelvoPath();
    const QString folder = diskFolderOf(*tab->Item());
    if (!folder.isEmpty()) {
        const QString tabFile = TabFileName(folder);
        // Someone else's "tab.xml" is left as it is; the set goes to the shared file.
        if (IsOwnTabFile(tabFile)) {
            TTreeFilerNode tree;
            WriteToFiler(tree);
            if (tree.SaveToXML(tabFile)) {
                // The folder's file is the set now; an older shared entry would hide it.
                TTreeFilerNode shared;
                const QString sharedFile = SharedFileName();
                // Without a shared file there is no entry to remove, and none is created just for
                // that.
                if (QFileInfo::exists(sharedFile) && shared.LoadFromXML(sharedFile)) {
                    if (TTreeFilerNode *entry = findSharedEntry(shared, key)) {
                        entry->Remove();
                        if (!shared.SaveToXML(sharedFile))
                            qWarning("The shared link file could not be saved");
                    }
                }
                return true;
            }
        }
    }
    // Reached when the item has no disk folder, when its "tab.xml" is not ours, and when writing
    // that file failed.
    return saveSharedEntry(key);
}

bool TZelvoCategoryButtons::saveSharedEntry(const QString &key)
{
    const QString sharedFile = SharedFileName();
    TTreeFilerNode shared;
    // A missing file is fine: the tree starts empty and the file is made by the save below.
    if (QFileInfo::exists(sharedFile) && !shared.LoadFromXML(sharedFile)) {
        // A damaged shared file is not overwritten with one entry: the other sets would be lost.
        qWarning("The shared link file %s is damaged; links not saved", qUtf8Printable(sharedFile));
        return false;
    }
    TTreeFilerNode *entry = findSharedEntry(shared, key);
    if (entry) {
        // Only the children go; the entry's value is the key by which it is found again.
        entry->RemoveChilds();
    } else {
        // A new entry goes one past the highest index, so it cannot land on another folder's set:
        // with Tabs[4] as the last, it becomes Tabs[5].
        entry = shared.GetNodes(kTabs, shared.GetNodesMax(kTabs) + 1);
        entry->SetAsWideString(key);
    }
    WriteToFiler(*entry);
    if (!shared.SaveToXML(sharedFile)) {
        qWarning("The shared link file %s could not be saved", qUtf8Printable(sharedFile));
        return false;
    }
    return true;
}

// Replaces this panel's set by deep copies of the source's categories and buttons. Nothing is
// saved and no thread is started here.
void TZelvoCategoryButtons::AssignData(const TZelvoCategoryButtons &source)
{
    Categories()->BeginUpdate();
    Categories()->Clear();
    for (int i = 0; i < source.Categories()->Count(); ++i) {
        TWideButtonCategory *from = source.Categories()->Items(i);
        TWideButtonCategory *to = Categories()->Add();
        to->SetCaption(from->Caption());
        to->SetColor(from->Color());
        for (int j = 0; j < from->Items()->Count(); ++j) {
            auto *button = static_cast<TZelvoLinkButtonItem *>(to->Items()->Add());
            button->AssignData(*static_cast<TZelvoLinkButtonItem *>(from->Items()->Items(j)));
        }
    }
    Categories()->EndUpdate();
    Relayout();
}

// Files dropped on a button are handed to OnButtonDrop and add no links. Elsewhere each file
// becomes a new link in the category under the point, or in a new category when there is none.
void TZelvoCategoryButtons::DropFiles(TZelvoFolder *files, const QPoint &point)
{
    if (!files || files->Count() == 0)
        return;
    if (auto *button = static_cast<TZelvoLinkButtonItem *>(GetButtonAt(point.x(), point.y()))) {
        if (OnButtonDrop)
            OnButtonDrop(button, button->ZelvoFile(), files);
        return;
    }
    TWideButtonCategory *category = GetCategoryAt(point.x(), point.y());
    if (!category) {
        category = Categories()->Add();
        category->SetColor(fHighColor);
        category->SetCaption(GetLangText(40506));
    }
    for (int i = 0; i < files->Count(); ++i) {
        auto *button = static_cast<TZelvoLinkButtonItem *>(category->Items()->Add());
        // The button gets a clone, because dropEvent frees the dropped list when it returns.
        button->SetZelvoFile(files->GetFiles(i));
    }
    SaveToFolder();
    Relayout();
    viewport()->update();
}

void TZelvoCategoryButtons::EditAt(const QPoint &point)
{
    if (auto *button = static_cast<TZelvoLinkButtonItem *>(GetButtonAt(point.x(), point.y()))) {
        // A link whose target has not arrived cannot be edited, so the editor does not compete
        // with a delivery under way.
        if (button->ZelvoFile() && OnEditLink && OnEditLink(button)) {
            SaveToFolder();
            viewport()->update();
        }
        // Returns after a cancelled edit too; otherwise a click on a button would go on to the
        // category behind it.
        return;
    }
    TWideButtonCategory *category = GetCategoryAt(point.x(), point.y());
    if (!category || !OnEditCategoryCaption)
        return;
    // Only the header edits the caption, not the space between its buttons.
    const QRect header = GetCategoryRect(category);
    if (!header.contains(point))
        return;
    // Edited as a copy, so a refusal leaves the category's caption alone.
    QString caption = category->Caption();
    if (OnEditCategoryCaption(caption)) {
        category->SetCaption(caption);
        SaveToFolder();
    }
}

void TZelvoCategoryButtons::DeleteAt(const QPoint &point)
{
    // The button is looked for first: it lies inside a category, and the other order would delete
    // the whole category instead.
    if (TWideButtonItem *button = GetButtonAt(point.x(), point.y())) {
        delete button;
    } else if (TWideButtonCategory *category = GetCategoryAt(point.x(), point.y())) {
        delete category;
    } else {
        return;
    }
    SaveToFolder();
    Relayout();
    viewport()->update();
}

void TZelvoCategoryButtons::DoReorderButton(TWideButtonItem *button,
                                            TWideButtonCategory *targetCategory,
                                            TWideButtonItem *targetButton)
{
    // The base class moves the button first; saving before that would store the old order.
    TWideCategoryButtons::DoReorderButton(button, targetCategory, targetButton);
    SaveToFolder();
}

void TZelvoCategoryButtons::DoReorderCategory(TWideButtonCategory *sourceCategory,
                                              TWideButtonCategory *targetCategory)
{
    // As with buttons, the move comes before the save.
    TWideCategoryButtons::DoReorderCategory(sourceCategory, targetCategory);
    SaveToFolder();
}

void TZelvoCategoryButtons::contextMenuEvent(QContextMenuEvent *event)
{
    // Viewport events reach here in the viewport's coordinates.
    fPopupPoint = event->pos();
    // popup() returns at once and the action fires later, which is why the point is kept in a
    // member.
    fPopupMenu->popup(event->globalPos());
    event->accept();
}

void TZelvoCategoryButtons::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag that began in this panel is a reorder and belongs to the base class; files from
    // elsewhere are accepted as a copy.
    if (event->source() != this && DataObjectHasFiles(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    TWideCategoryButtons::dragEnterEvent(event);
}

void TZelvoCategoryButtons::dragMoveEvent(QDragMoveEvent *event)
{
    // Qt asks again on each move, so the same test is repeated; otherwise the base class would
    // decide about foreign files.
    if (event->source() != this && DataObjectHasFiles(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    TWideCategoryButtons::dragMoveEvent(event);
}

void TZelvoCategoryButtons::dropEvent(QDropEvent *event)
{
    if (event->source() == this) {
        TWideCategoryButtons::dropEvent(event);
        return;
    }
    // Null means that no file list could be made from the data, so the drop is refused and the
    // source does not take it as done.
    TZelvoFolderPtr files(FilesFromDataObject(event->mimeData()));
    if (!files) {
        event->ignore();
        return;
    }
    // Only links are made, so the source must see a copy: after a reported move it might remove
    // its files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    DropFiles(files.get(), event->position().toPoint());
}
