/*
 * Shows the mounted volumes and the owner's extra entries as large icons and reports the chosen
 * one to the tool. Update rebuilds the widget items, fFiles and fCaptions together, and each item
 * carries its index into the other two. Keys, clicks and hovering arrive through event filters and
 * signals of the inner list. A separate watch on the application's focus decides whether to close
 * when the panel's list gets the focus back; it works through queued calls, so a menu or a running
 * event is finished first.
 */
#include "tools/tzelvodriveselecttoolframe.h"

#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taeropanel.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/dpiscaling.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"
#include "panel/tzelvodrivetoolbar.h"
#include "panel/tzelvopanel.h"
#include "tools/tzelvodriveselecttool.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

namespace zelvodriveselecttoolframe {

// Holds the entry's index into fFiles and fCaptions.
constexpr int kDriveEntryRole = Qt::UserRole;

// Whether root is path or a folder leading to it.
bool driveLeadsTo(const QString &root, const QString &path)
{
    if (root.isEmpty())
        return false;
    // The root directory leads to every absolute path. It needs this case because "/" already ends
    // in the separator that the test below looks for after the root.
    if (root == path || root == QLatin1String("/"))
        return path.startsWith(u'/');
    // The character after the root must be a separator: "/mnt/a" leads to "/mnt/a/x" but not to
    // "/mnt/ab".
    return path.startsWith(root) && path.size() > root.size() && path.at(root.size()) == u'/';
}

} // namespace zelvodriveselecttoolframe

using namespace zelvodriveselecttoolframe;

TZelvoDriveSelectToolFrame::TZelvoDriveSelectToolFrame(QWidget *owner)
    : QWidget(owner)
{
    setObjectName(QStringLiteral("ZelvoDriveSelectToolFrame"));
    setFont(QApplication::font());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fAeroPanel1 = new TAeroPanel(this);
    fAeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
    fAeroPanel1->SetBorderWidth(BorderWidth);
    layout->addWidget(fAeroPanel1);
    auto *inner = new QVBoxLayout(fAeroPanel1);
    inner->setContentsMargins(BorderWidth, BorderWidth, BorderWidth, BorderWidth);
    fTntListView1 = new QListWidget(fAeroPanel1);
    fTntListView1->setObjectName(QStringLiteral("TntListView1"));
    fTntListView1->setViewMode(QListView::IconMode);
    fTntListView1->setFlow(QListView::LeftToRight);
    fTntListView1->setMovement(QListView::Static);
    fTntListView1->setResizeMode(QListView::Adjust);
    fTntListView1->setWrapping(true);
    fTntListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fTntListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    const TImageList *large = GlobalIconLibrary() ? GlobalIconLibrary()->LargeImageList() : nullptr;
    const int iconSize = large ? large->Width() : 32;
    fTntListView1->setIconSize(QSize(iconSize, iconSize));
    // Three icons wide, with room for two lines of caption: an icon of 48 and a font height of 16
    // give cells of 144 by 48 + 32 + 6 = 86.
    fTntListView1->setGridSize(QSize(iconSize * 3, iconSize + 2 * fontMetrics().height() + 6));
    // Without tracking, moves with no button pressed would not arrive, and hovering could not take
    // the focus.
    fTntListView1->setMouseTracking(true);
    // Two filters are needed: keys go to the list itself, mouse events to its viewport.
    fTntListView1->installEventFilter(this);
    fTntListView1->viewport()->installEventFilter(this);
    inner->addWidget(fTntListView1);
    // Focus given to the frame lands on the list, where the keys are handled.
    setFocusProxy(fTntListView1);
    connect(fTntListView1, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (entryOf(item) >= 0)
            ChooseSelected();
    });
    // The chooser's own watch instead of a poll: the focus coming back to the list closes it.
    fFocusWatch
        = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
              focusChanged(old, now);
          });
    resize(ScaleForDpi(400), ScaleForDpi(FrameHeight));
}

TZelvoDriveSelectToolFrame::~TZelvoDriveSelectToolFrame()
{
    // The list goes after this part of the frame: its focus and signals must not reach it.
    disconnect(fFocusWatch);
    // The watched pop-up belongs to someone else and may outlive the frame.
    if (fWatchedPopup)
        fWatchedPopup->removeEventFilter(this);
    fTntListView1->disconnect(this);
    fTntListView1->viewport()->removeEventFilter(this);
    fTntListView1->removeEventFilter(this);
}

// Null for an index out of range, so the -1 of SelectedIndex can be passed in directly.
const TZelvoFile *TZelvoDriveSelectToolFrame::Entry(int index) const
{
    return index >= 0 && index < EntryCount() ? fFiles[size_t(index)].get() : nullptr;
}

QString TZelvoDriveSelectToolFrame::EntryCaption(int index) const
{
    return fCaptions.value(index);
}

// Gives -1 for no item. Items are made in addEntry only, which sets the role on each.
int TZelvoDriveSelectToolFrame::entryOf(const QListWidgetItem *item) const
{
    return item ? item->data(kDriveEntryRole).toInt() : -1;
}

int TZelvoDriveSelectToolFrame::SelectedIndex() const
{
    const QList<QListWidgetItem *> selected = fTntListView1->selectedItems();
    return selected.isEmpty() ? -1 : entryOf(selected.first());
}

void TZelvoDriveSelectToolFrame::addEntry(std::unique_ptr<TZelvoFile> item, const QString &caption)
{
    const TImageList *large = GlobalIconLibrary() ? GlobalIconLibrary()->LargeImageList() : nullptr;
    auto *entry = new QListWidgetItem(caption);
    if (large)
        entry->setIcon(large->Icon(item->GetIconIndex(false, true)));
    QString tip = item->Description();
    if (tip.isEmpty())
        tip = item->IsFileSystem() ? item->GetFileSystemPath() : item->GetName();
    entry->setToolTip(tip);
    // The count before the push below is this entry's own index: 0 for the first, 1 for the
    // second.
    entry->setData(kDriveEntryRole, EntryCount());
    fTntListView1->addItem(entry);
    fCaptions.append(caption);
    // Goes last, since the item is used above until here. Caption and file are added in the same
    // call, which keeps their indexes equal.
    fFiles.push_back(std::move(item));
}

void TZelvoDriveSelectToolFrame::Update()
{
    // Painting is held back until the list is complete and is switched on again after the target
    // search.
    fTntListView1->setUpdatesEnabled(false);
    fTntListView1->clear();
    fFiles.clear();
    fCaptions.clear();
    fTargetIndex = -1;

    TZelvoDrives &drives = ShellDriveList();
    const std::unique_ptr<TZelvoShellItem> computer = CreateMyComputerItem();
    // The folder gets only a plain pointer to the computer item. That item is declared first and
    // so is destroyed after the folder.
    TZelvoFolderPtr folder(computer ? GlobalFolders().CreateFolder(computer.get(), false, false)
                                    : nullptr);
    bool listed = false;
    try {
        // If opening fails or throws, listed stays false: the volumes are left out, but the extra
        // entries below are still added.
        listed = folder && folder->OpenFolder(TZelvoEnumerationOption{eoFoldersOnly});
    } catch (const std::exception &e) {
        qWarning("The drive chooser could not list the volumes: %s", e.what());
    }
    for (int i = 0; listed && i < folder->Count(); ++i) {
        const TZelvoFile *volume = folder->GetFiles(i);
        if (!volume || !volume->IsFileSystem())
            continue;
        const QString mountPoint = volume->GetFileSystemPath();
        const TZelvoDriveInfo *drive = drives.GetDriveByPath(mountPoint);
        // An item counts as a volume only if its path is itself the mount point; one that lies on
        // a drive mounted elsewhere is skipped.
        if (drive->MountPoint() != mountPoint)
            continue;
        addEntry(volume->Clone(), TZelvoDriveToolbar::DriveCaption(mountPoint, drive->Device()));
    }
    const TZelvoGetCustomDrive handler = fTool ? fTool->OnGetCustomDrive() : TZelvoGetCustomDrive();
    // The handler is asked for 0, 1, 2 and so on until it returns no item, so it has to end its
    // list that way. Without a handler the loop does not run.
    for (int idx = 0; handler; ++idx) {
        QString caption;
        int helpTag = 0;
        std::unique_ptr<TZelvoFile> item = handler(fTool, idx, caption, helpTag);
        if (!item)
            break;
        // A toolbar shows such an entry as an icon with a hint; a large icon needs a label.
        if (caption.isEmpty())
            caption = item->GetDisplayName();
        addEntry(std::move(item), caption);
    }

    // The target: the entry with the longest path that leads to the panel's folder.
    const TZelvoPanel *panel = fTool ? fTool->Panel() : nullptr;
    const TZelvoFile *shown = panel ? panel->FolderItem() : nullptr;
    const QString shownPath
        = shown && shown->IsFileSystem() ? shown->GetFileSystemPath() : QString();
    qsizetype longest = -1;
    for (int i = 0; !shownPath.isEmpty() && i < EntryCount(); ++i) {
        const TZelvoFile *entry = fFiles[size_t(i)].get();
        if (!entry->IsFileSystem())
            continue;
        const QString root = entry->GetFileSystemPath();
        // For "/mnt/usb/music" both "/" (length 1) and "/mnt/usb" (length 8) lead there, and the
        // longer one wins. Of two equally long paths the first is kept.
        if (driveLeadsTo(root, shownPath) && root.size() > longest) {
            longest = root.size();
            fTargetIndex = i;
        }
    }
    fTntListView1->setUpdatesEnabled(true);
    // With no target the index is -1, for which the list returns null, so nothing is selected.
    if (QListWidgetItem *target = fTntListView1->item(fTargetIndex)) {
        fTntListView1->setCurrentItem(target);
        target->setSelected(true);
    }
}

void TZelvoDriveSelectToolFrame::ChooseSelected()
{
    // ChooseDrive closes the frame, and the entries go with it, so nothing here may use them after
    // the call.
    if (const TZelvoFile *item = Entry(SelectedIndex()); item && fTool)
        fTool->ChooseDrive(item);
}

void TZelvoDriveSelectToolFrame::letterTyped(QChar letter)
{
    QList<int> matching;
    for (int i = 0; i < EntryCount(); ++i) {
        if (fCaptions[i].startsWith(letter, Qt::CaseInsensitive))
            matching.append(i);
    }
    if (matching.isEmpty())
        return;
    if (matching.size() == 1) {
        fTntListView1->setCurrentItem(fTntListView1->item(matching.first()));
        ChooseSelected();
        return;
    }
    // Several begin with it: the next of them after the current one, Return chooses.
    const int current = fTntListView1->currentRow();
    int next = matching.first();
    for (int index : std::as_const(matching)) {
        if (index > current) {
            next = index;
            break;
        }
    }
    fTntListView1->setCurrentItem(fTntListView1->item(next));
}

// True means the key is used up; false leaves it to the list, which is how the arrow keys keep
// working.
bool TZelvoDriveSelectToolFrame::listKey(const QKeyEvent &key)
{
    // Only these four modifiers count, so the keypad flag does not keep a key from being treated
    // as plain.
    const Qt::KeyboardModifiers held
        = key.modifiers()
          & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ChooseSelected();
        return true;
    case Qt::Key_Escape:
        if (fTool)
            fTool->CloseFrame(true);
        return true;
    default:
        break;
    }
    const QString text = key.text();
    if (text.size() != 1 || !text.at(0).isLetter())
        return false;
    // The list's own search by typing is not wanted: a letter chooses, Shift+letter nothing.
    if (held == Qt::NoModifier)
        letterTyped(text.at(0));
    // With Ctrl, Alt or Meta held, a letter is passed on instead of being swallowed.
    return held == Qt::NoModifier || held == Qt::ShiftModifier;
}

bool TZelvoDriveSelectToolFrame::pointerInside() const
{
    return isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
}

void TZelvoDriveSelectToolFrame::focusChanged(QWidget *old, QWidget *now)
{
    // The only move of interest is the panel's list getting the focus; a null widget means the
    // application has lost it altogether.
    if (!fTool || fTool->IsClosing() || !now || now != fTool->ListView())
        return;
    // Only a move inside the window returns to the list: the focus coming back from a pop-up or
    // with the window's activation does not.
    if (!old || old->window() != window())
        return;
    // Looked at once the event that moved it is done.
    QMetaObject::invokeMethod(
        this, [this] { focusReturned(); }, Qt::QueuedConnection);
}

void TZelvoDriveSelectToolFrame::focusReturned()
{
    // Tested again because the call was queued: by now the tool may be closing or the focus may be
    // elsewhere.
    if (!fTool || fTool->IsClosing() || QApplication::focusWidget() != fTool->ListView())
        return;
    // A menu of the list opened on the way (its header's): its command comes first (the
    // "Drives" toggle); the list is looked at again once the menu is gone.
    if (QWidget *popup = QApplication::activePopupWidget()) {
        // One pop-up is watched at a time, so the filter leaves an earlier one before it moves to
        // the new one.
        if (fWatchedPopup)
            fWatchedPopup->removeEventFilter(this);
        fWatchedPopup = popup;
        popup->installEventFilter(this);
        return;
    }
    // With the pointer over the chooser it stays open and takes the focus back; otherwise the
    // return to the list counts as leaving it.
    if (pointerInside())
        fTntListView1->setFocus(Qt::OtherFocusReason);
    else
        fTool->CloseFrame(true);
}

void TZelvoDriveSelectToolFrame::hovered()
{
    // Moves arrive in quick succession, so the focus is requested only when the list does not have
    // it yet.
    if (fTool && !fTool->IsClosing() && isVisible() && !fTntListView1->hasFocus())
        fTntListView1->setFocus(Qt::MouseFocusReason);
}

bool TZelvoDriveSelectToolFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fWatchedPopup && event->type() == QEvent::Hide) {
        // The watch is for one hiding only. The check is queued, so it runs after the pop-up has
        // finished hiding, and it sets a new watch if another menu is open by then.
        fWatchedPopup->removeEventFilter(this);
        fWatchedPopup = nullptr;
        QMetaObject::invokeMethod(
            this, [this] { focusReturned(); }, Qt::QueuedConnection);
        return false;
    }
    if (watched == fTntListView1) {
        if (event->type() == QEvent::ShortcutOverride) {
            // The window's shortcuts must not take Return, Esc or the letters.
            auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            // Shift with a letter is claimed here too, so that it reaches listKey, which swallows
            // it.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                || key->key() == Qt::Key_Escape
                || (text.size() == 1 && text.at(0).isLetter()
                    && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))) {
                // Accepting the override makes Qt send the key as an ordinary key press instead of
                // running a shortcut; listKey then handles it below.
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            return listKey(*static_cast<QKeyEvent *>(event));
        }
    } else if (watched == fTntListView1->viewport()
               && (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove)) {
        hovered();
    }
    return QWidget::eventFilter(watched, event);
}
