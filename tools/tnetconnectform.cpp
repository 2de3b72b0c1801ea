/*
 * Manages a saved list of network shares in two dialogs: a form that shows them by group and
 * connects or disconnects them, and a small editor for one share. ReadFromFiler turns the settings
 * into fEntries, CheckDrives finds out which shares are mounted, and RebuildList draws the tree
 * from both. fEntries owns the shares; tree items hold a share's address, which entryOf and ItemOf
 * use to get from one to the other. After a change to fEntries, RebuildList must run, because it
 * also fills fGroups, from which Shares and WriteToFiler take their order.
 */
#include "tools/tnetconnectform.h"

#include "controls/icons/thiresicon.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/tmsgdlgtype.h"
#include "foundation/ttreefilernode.h"
#include "foundation/ui/widemessagedlg.h"
#include "platform/networkshares.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

namespace {

// Shared by all forms in the process. CheckDrives has this file searched for mounts that GIO does
// not list.
QString gMountInfo = QStringLiteral("/proc/self/mountinfo");
// Holds the address of a row's TShare as a number. Group headers have no such value and read as 0.
constexpr int kShareRole = Qt::UserRole + 1;
const QString kGeneral = QStringLiteral("General");

QIcon icon(const char *name)
{
    if (THiResIcon *image = GlobalIconLibrary()->GetIcon(QString::fromLatin1(name), ic16))
        return QIcon(QPixmap::fromImage(image->Handle()));
    return {};
}

void setButtonIcon(TAeroButton *button, const char *name)
{
    button->SetImages(GlobalIconLibrary()->LargeImageList());
    button->SetImageIndex(GlobalIconLibrary()->GetImageListIndex(QString::fromLatin1(name)));
}

QString loginName()
{
    // getpwuid returns storage that a later call may overwrite, so the name is copied into a
    // QString at once. A user id without an account entry gives null, and the USER variable is
    // used instead.
    if (const passwd *pw = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

// ---- TNetConnectEdit

TNetConnectEdit::TNetConnectEdit(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("NetConnectEdit"));
    auto *grid = new QGridLayout(this);
    // label refers to the member pointer, which this helper sets. rowCount is read before the
    // widgets are added, so a call starts a new row below the earlier ones.
    const auto row = [&](QLabel *&label, QWidget *edit) {
        const int r = grid->rowCount();
        label = new QLabel(this);
        label->setBuddy(edit);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
    };
    edDescription = new QLineEdit(this);
    edShare = new QLineEdit(this);
    edUserName = new QLineEdit(this);
    edPassword = new QLineEdit(this);
    edPassword->setEchoMode(QLineEdit::Password);
    edGroup = new QLineEdit(this);
    row(Label7, edDescription);
    row(Label1, edShare);
    row(Label2, edUserName);
    row(Label3, edPassword);
    row(Label5, edGroup);
    cbReconnect = new QCheckBox(this);
    grid->addWidget(cbReconnect, grid->rowCount(), 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, grid->rowCount(), 0, 1, 2);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    edDescription->setMinimumWidth(320);
}

void TNetConnectEdit::Translate()
{
    setWindowTitle(GetLangText(41097));
    Label7->setText(GetLangText(41098));
    Label1->setText(GetLangText(41099));
    Label2->setText(GetLangText(41100));
    Label3->setText(GetLangText(40568));
    Label5->setText(GetLangText(41102));
    btnOK->setText(GetLangText(40200));
    btnCancel->setText(GetLangText(40172));
    cbReconnect->setText(GetLangText(41365));
    edShare->setPlaceholderText(GetLangText(41103));
}

bool TNetConnectEdit::Execute()
{
    // The constructor leaves labels and buttons without text, so translation has to come before
    // exec.
    Translate();
    return exec() == Accepted;
}

QString TNetConnectEdit::Description() const
{
    return edDescription->text();
}
void TNetConnectEdit::SetDescription(const QString &value)
{
    edDescription->setText(value);
}
QString TNetConnectEdit::Share() const
{
    // Blanks around a pasted path are cut, since the text is later turned into an address and
    // compared with the mounted ones. The other fields are returned as typed.
    return edShare->text().trimmed();
}
void TNetConnectEdit::SetShare(const QString &value)
{
    edShare->setText(value);
}
QString TNetConnectEdit::UserName() const
{
    return edUserName->text();
}
void TNetConnectEdit::SetUserName(const QString &value)
{
    edUserName->setText(value);
}
QString TNetConnectEdit::Password() const
{
    return edPassword->text();
}
void TNetConnectEdit::SetPassword(const QString &value)
{
    edPassword->setText(value);
}
QString TNetConnectEdit::Group() const
{
    return edGroup->text();
}
void TNetConnectEdit::SetGroup(const QString &value)
{
    edGroup->setText(value);
}
bool TNetConnectEdit::Reconnect() const
{
    return cbReconnect->isChecked();
}
void TNetConnectEdit::SetReconnect(bool value)
{
    cbReconnect->setChecked(value);
}

// ---- TNetConnectForm

TNetConnectForm::TNetConnectForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("NetConnectForm"));
    setFont(QApplication::font());
    resize(900, 460);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);

    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("Panel2"));
    column->setFixedWidth(220);
    auto *left = new QVBoxLayout(column);
    left->setContentsMargins(4, 4, 4, 4);
    // This helper and the next add to the column as they create, so the order of the calls below
    // is the order on screen.
    const auto header = [&](const QString &name) {
        auto *panel = new TAeroPanel(column);
        panel->setObjectName(name);
        panel->setFixedHeight(24);
        panel->SetAlignment(taLeftJustify);
        left->addWidget(panel);
        return panel;
    };
    const auto button = [&](const QString &name) {
        auto *b = new TAeroButton(column);
        b->setObjectName(name);
        b->setFixedHeight(40);
        left->addWidget(b);
        return b;
    };
    AeroPanel1 = header(QStringLiteral("AeroPanel1"));
    btnConnect = button(QStringLiteral("btnConnect"));
    btnConnectGroup = button(QStringLiteral("btnConnectGroup"));
    AeroPanel2 = header(QStringLiteral("AeroPanel2"));
    AeroButton2 = button(QStringLiteral("AeroButton2"));
    AeroButton3 = button(QStringLiteral("AeroButton3"));
    left->addStretch(1);
    AeroButton1 = button(QStringLiteral("AeroButton1"));
    setButtonIcon(AeroButton1, "Ok");
    setButtonIcon(AeroButton2, "New");
    setButtonIcon(AeroButton3, "Remove");
    setButtonIcon(btnConnect, "Connect");
    setButtonIcon(btnConnectGroup, "Connect");
    body->addWidget(column);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(5);
    ListView1->setRootIsDecorated(false);
    // Several rows can be selected for deletion; connecting works on the first selected one, which
    // selectedEntry returns.
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->header()->resizeSection(0, 180);
    ListView1->header()->resizeSection(1, 150);
    ListView1->header()->resizeSection(2, 140);
    ListView1->header()->resizeSection(3, 90);
    body->addWidget(ListView1, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    outer->addWidget(StatusBar1);

    PopupMenu1 = new QMenu(this);
    Edit1 = PopupMenu1->addAction(QString(), this, [this] { EditConnection(); });
    Addconnection1 = PopupMenu1->addAction(QString(), this, [this] { AddConnection(); });
    Deleteconnection1 = PopupMenu1->addAction(QString(), this, [this] { DeleteConnections(); });
    PopupMenu1->addSeparator();
    Connectgroup1 = PopupMenu1->addAction(QString(), this, [this] { ConnectGroup(true); });
    Disconnectgroup1 = PopupMenu1->addAction(QString(), this, [this] { ConnectGroup(false); });
    // For a scroll area the position is relative to the viewport, not the whole widget, so the
    // viewport must convert it; otherwise the menu would open off by the header's height.
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
    });

    connect(AeroButton1, &TAeroButton::OnClick, this, [this] { accept(); });
    connect(AeroButton2, &TAeroButton::OnClick, this, [this] { AddConnection(); });
    connect(AeroButton3, &TAeroButton::OnClick, this, [this] { DeleteConnections(); });
    // One button serves both directions by inverting the entry's last known state. ConnectItem
    // works on tree items, so the entry is led back to its row through ItemOf.
    connect(btnConnect, &TAeroButton::OnClick, this, [this] {
        if (TEntry *entry = selectedEntry())
            ConnectItem(ItemOf(entry->Share.get()), !entry->Connected, true);
    });
    // A double click on a group header finds no entry and does nothing.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (TEntry *entry = entryOf(item))
            ConnectItem(item, !entry->Connected, true);
    });
    // The selected entry decides the direction for the whole group: if it is connected, the group
    // gets disconnected.
    connect(btnConnectGroup, &TAeroButton::OnClick, this, [this] {
        if (TEntry *entry = selectedEntry())
            ConnectGroup(!entry->Connected);
    });
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] { ListView1Click(); });
    Translate();
    CheckDrives();
}

TNetConnectForm::~TNetConnectForm() = default;

// An empty name restores the system's own table. The setting lasts for the process and takes
// effect at the next CheckDrives.
void TNetConnectForm::SetMountInfoFile(const QString &file)
{
    gMountInfo = file.isEmpty() ? QStringLiteral("/proc/self/mountinfo") : file;
}

void TNetConnectForm::Translate()
{
    setWindowTitle(GetLangText(41081));
    AeroPanel1->SetCaption(QStringLiteral("Connect network"));
    AeroPanel2->SetCaption(QStringLiteral("Manage connections"));
    AeroButton1->SetCaption(GetLangText(30130));
    AeroButton2->SetCaption(GetLangText(41082));
    AeroButton3->SetCaption(GetLangText(30175));
    ListView1->setHeaderLabels({GetLangText(40479),
                                GetLangText(41031),
                                GetLangText(41032),
                                GetLangText(41033),
                                GetLangText(41034)});
    Edit1->setText(GetLangText(40579));
    Addconnection1->setText(GetLangText(41082));
    Deleteconnection1->setText(GetLangText(41083));
    Connectgroup1->setText(GetLangText(41084));
    Disconnectgroup1->setText(GetLangText(41085));
    // Button captions and the status line depend on the selection, so they are composed again in
    // the new language.
    ListView1Click();
}

QList<TShare> ReadSavedShares(TTreeFilerNode &node)
{
    QList<TShare> shares;
    // The value is used as an index, not a count, hence the inclusive loop. Gaps are skipped: with
    // nodes 0 and 2 present, i = 1 is passed over and two shares come back.
    const int last = node.GetNodesMax(QStringLiteral("Share"));
    for (int i = 0; i <= last; ++i) {
        if (!node.GetNodesExists(QStringLiteral("Share"), i))
            continue;
        TTreeFilerNode &child = *node.GetNodes(QStringLiteral("Share"), i);
        TShare share;
        share.Description = child.ReadString(QStringLiteral("Description"), QString());
        share.Share = child.ReadString(QStringLiteral("Share"), QString());
        share.User = child.ReadString(QStringLiteral("User"), QString());
        // The flag says how the text was stored, and WriteToFiler must keep writing both together.
        // A missing flag counts as plain text.
        const QString password = child.ReadString(QStringLiteral("Password"), QString());
        // Older files hold the password as typed.
        share.Password = child.ReadBool(QStringLiteral("PasswordScrambled"), false)
                             ? DecodePassword(password)
                             : password;
        share.Drive = child.ReadString(QStringLiteral("DefaultDrive"), QString());
        share.Group = child.ReadString(QStringLiteral("Group"), kGeneral);
        share.Reconnect = child.ReadBool(QStringLiteral("Reconnect"), false);
        shares.append(share);
    }
    return shares;
}

void TNetConnectForm::ReadFromFiler(TTreeFilerNode &node)
{
    fEntries.clear();
    for (const TShare &share : ReadSavedShares(node)) {
        auto entry = std::make_unique<TEntry>();
        // The share gets its own allocation, so its address stays the same when fEntries grows;
        // the tree rows depend on that.
        entry->Share = std::make_unique<TShare>(share);
        fEntries.push_back(std::move(entry));
    }
    // CheckDrives comes first because the rows show the state it finds. It draws the list as well,
    // but the second call is what selects the first share.
    CheckDrives();
    RebuildList(fEntries.empty() ? nullptr : fEntries.front()->Share.get());
}

void TNetConnectForm::WriteToFiler(TTreeFilerNode &node)
{
    // Old children go first, or a shorter list would leave the surplus ones behind to be read
    // again.
    node.RemoveChilds();
    // Numbers follow the displayed order: a share entered first in group Work and a second one in
    // General are saved as 1 and 0.
    const QList<TShare *> shares = Shares();
    for (int i = 0; i < shares.size(); ++i) {
        const TShare &share = *shares[i];
        TTreeFilerNode &child = *node.GetNodes(QStringLiteral("Share"), i);
        child.WriteString(QStringLiteral("Description"), share.Description);
        child.WriteString(QStringLiteral("Share"), share.Share);
        child.WriteString(QStringLiteral("User"), share.User);
        child.WriteString(QStringLiteral("Password"), EncodePassword(share.Password));
        child.WriteBool(QStringLiteral("PasswordScrambled"), true);
        child.WriteString(QStringLiteral("DefaultDrive"), share.Drive);
        child.WriteString(QStringLiteral("Group"), share.Group);
        child.WriteBool(QStringLiteral("Reconnect"), share.Reconnect);
    }
}

bool TNetConnectForm::Execute()
{
    // Mounts may have changed since the form was built or filled, so their state is fetched anew.
    CheckDrives();
    Translate();
    return exec() == Accepted;
}

void TNetConnectForm::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

QList<TShare *> TNetConnectForm::Shares() const
{
    // List order: by group, then as entered.
    QList<TShare *> shares;
    // A share whose group is missing from fGroups would be left out, and so would not be saved.
    // RebuildList therefore has to follow a change of group. The pointers returned still belong to
    // fEntries.
    for (const QString &group : fGroups)
        for (const auto &entry : fEntries)
            if (entry->Share->Group == group)
                shares.append(entry->Share.get());
    return shares;
}

// Rows live one level below the group headers, so both levels are walked. The result is valid
// until the next RebuildList, which deletes the items.
QTreeWidgetItem *TNetConnectForm::ItemOf(const TShare *share) const
{
    for (int g = 0; g < ListView1->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = ListView1->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->data(0, kShareRole).value<quintptr>() == quintptr(share))
                return group->child(i);
    }
    return nullptr;
}

TNetConnectForm::TEntry *TNetConnectForm::entryOf(QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    // The stored address is compared with those in fEntries and not followed. A group header reads
    // as 0 and matches nothing.
    const quintptr share = item->data(0, kShareRole).value<quintptr>();
    for (const auto &entry : fEntries)
        if (quintptr(entry->Share.get()) == share)
            return entry.get();
    return nullptr;
}

TNetConnectForm::TEntry *TNetConnectForm::selectedEntry() const
{
    const QList<QTreeWidgetItem *> selected = ListView1->selectedItems();
    // With nothing selected, the current row stands in. If that is a group header or missing, the
    // result is null, so callers must test it.
    return selected.isEmpty() ? entryOf(ListView1->currentItem()) : entryOf(selected.first());
}

// Reports what the last CheckDrives found, without asking the system again. A share that is not in
// fEntries counts as not connected.
bool TNetConnectForm::IsConnected(const TShare *share) const
{
    for (const auto &entry : fEntries)
        if (entry->Share.get() == share)
            return entry->Connected;
    return false;
}

QString TNetConnectForm::ConnectedAt(const TShare *share) const
{
    for (const auto &entry : fEntries)
        if (entry->Share.get() == share)
            return entry->Where;
    return {};
}

void TNetConnectForm::RebuildList(const TShare *select)
{
    // Group names are gathered anew, one of each, and sorted with upper case before lower case, so
    // Zoo comes ahead of alpha.
    fGroups.clear();
    for (const auto &entry : fEntries)
        if (!fGroups.contains(entry->Share->Group))
            fGroups.append(entry->Share->Group);
    fGroups.sort();
    // Clearing and selecting would otherwise fire itemSelectionChanged and run ListView1Click on a
    // half-built tree; the method is called once at the end instead.
    const QSignalBlocker blocker(ListView1);
    ListView1->clear();
    QFont bold = ListView1->font();
    bold.setBold(true);
    for (const QString &name : std::as_const(fGroups)) {
        auto *group = new QTreeWidgetItem(ListView1, {name});
        // Enabled but not selectable, so a header cannot get among the rows that DeleteConnections
        // collects.
        group->setFlags(Qt::ItemIsEnabled);
        group->setFont(0, bold);
        group->setFirstColumnSpanned(true);
        for (const auto &entry : fEntries) {
            const TShare &share = *entry->Share;
            if (share.Group != name)
                continue;
            auto *item = new QTreeWidgetItem(group);
            item->setData(0, kShareRole, QVariant::fromValue(quintptr(&share)));
            item->setText(0, share.Description);
            item->setText(1, entry->Where);
            item->setText(2, share.Share);
            item->setText(3, share.User);
            item->setText(
                4, entry->Connected ? GetLangText(41096) : QStringLiteral("(not connected)"));
            item->setIcon(0, icon(entry->Connected ? "CheckConnect" : "Connect"));
            // Compared by address, so select must point to a share owned by fEntries; a null or
            // unknown pointer leaves nothing selected.
            if (&share == select) {
                item->setSelected(true);
                ListView1->setCurrentItem(item);
            }
        }
        group->setExpanded(true);
    }
    ListView1Click();
}

void TNetConnectForm::CheckDrives()
{
    // Without the gio program the list stays empty, and the mount table alone decides.
    const QStringList mounted
        = Platform::GioProgram().isEmpty() ? QStringList() : Platform::GioMountedURIs();
    for (const auto &entry : fEntries) {
        const QString uri = Platform::ShareURI(entry->Share->Share);
        // Reset before the tests, so a share unmounted elsewhere loses its old state and place.
        entry->Connected = false;
        entry->Where.clear();
        if (mounted.contains(uri)) {
            entry->Connected = true;
            entry->Where = Platform::GioLocalPath(uri);
        } else if (const QString at = Platform::KernelMountOfShare(entry->Share->Share, gMountInfo);
                   !at.isEmpty()) {
            entry->Connected = true;
            entry->Where = at;
        }
    }
    // The selection is read before the rebuild deletes the rows. The entry itself stays valid,
    // because nothing here removes from fEntries.
    TEntry *selected = selectedEntry();
    RebuildList(selected ? selected->Share.get() : nullptr);
}

// Returns true when the mount or unmount succeeded. False covers a failure, which has been shown
// to the user, and a call with nothing to do, such as a header or a share already in the wanted
// state.
bool TNetConnectForm::ConnectItem(QTreeWidgetItem *item, bool connect, bool doCheckDrives)
{
    TEntry *entry = entryOf(item);
    if (!entry || entry->Connected == connect)
        return false;
    const TShare &share = *entry->Share;
    const QString uri = Platform::ShareURI(share.Share);
    // Qt stacks override cursors, so a return before restoreOverrideCursor would leave the wait
    // cursor on. It is restored ahead of the error message, which waits for the user.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    QString error;
    if (!connect) {
        StatusBar1->showMessage(GetLangText(41020).replace(QLatin1String("%s"), share.Description));
        // A mount that GIO lists can be undone here. One found in the mount table alone ends in
        // the error text with its path.
        if (Platform::GioMountedURIs().contains(uri))
            ok = Platform::GioUnmount(uri, error);
        else
            error = QStringLiteral("The system mounted it at %1; only the system can unmount it.")
                        .arg(entry->Where);
    } else {
        StatusBar1->showMessage(GetLangText(41022).replace(QLatin1String("%s"), share.Description));
        ok = Platform::GioMount(uri, share.User, share.Password, error);
    }
    QApplication::restoreOverrideCursor();
    if (!ok) {
        QString text = GetLangText(connect ? 41023 : 41021);
        // The first placeholder takes the share, a second one the error. The first is replaced by
        // position, since the string form of replace would fill both with the same text.
        const qsizetype first = text.indexOf(QLatin1String("%s"));
        if (first >= 0)
            text.replace(first, 2, share.Share);
        text.replace(QLatin1String("%s"), error);
        WideMessageDlgOK(text, TMsgDlgType::mtError);
    }
    StatusBar1->showMessage(GetLangText(41024));
    // CheckDrives rebuilds the tree, so item is no longer valid after it. ConnectGroup passes
    // false and checks once at the end.
    if (doCheckDrives)
        CheckDrives();
    return ok;
}

void TNetConnectForm::ConnectGroup(bool connect)
{
    TEntry *selected = selectedEntry();
    if (!selected)
        return;
    // The group name and the share's address outlast the rebuild, unlike the tree rows, which have
    // to be looked up again afterwards.
    const QString group = selected->Share->Group;
    const TShare *keep = selected->Share.get();
    for (TShare *share : Shares()) {
        // Shares already in the wanted state are passed over by ConnectItem. A failure shows its
        // message and the loop goes on with the next share.
        if (share->Group == group)
            ConnectItem(ItemOf(share), connect, false);
    }
    CheckDrives();
    if (QTreeWidgetItem *item = ItemOf(keep)) {
        ListView1->setCurrentItem(item);
        item->setSelected(true);
    }
}

void TNetConnectForm::ListView1Click()
{
    TEntry *entry = selectedEntry();
    btnConnect->setEnabled(entry);
    // An entry without a group name can be connected alone, but not as a group.
    btnConnectGroup->setEnabled(entry && !entry->Share->Group.isEmpty());
    if (!entry) {
        StatusBar1->showMessage(GetLangText(41025));
        btnConnect->SetCaption(QString());
        btnConnectGroup->SetCaption(QString());
        return;
    }
    const QString group = entry->Share->Group;
    const QString caption = GetLangText(entry->Connected ? 41027 : 41026)
                                .replace(QLatin1String("%s"), entry->Share->Description);
    StatusBar1->showMessage(caption);
    btnConnect->SetCaption(caption);
    setButtonIcon(btnConnect, entry->Connected ? "CheckConnect" : "Connect");
    setButtonIcon(btnConnectGroup, entry->Connected ? "CheckConnect" : "Connect");
    const QString verb
        = entry->Connected ? QStringLiteral("Disconnect group") : QStringLiteral("Connect group");
    // An unconnected share in General gives "Connect group General"; with an empty group the verb
    // stands alone, without a trailing blank.
    btnConnectGroup->SetCaption(group.isEmpty() ? verb : verb + u' ' + group);
}

bool TNetConnectForm::editShare(TShare &share, bool isNew)
{
    TNetConnectEdit edit(this);
    edit.SetDescription(share.Description);
    edit.SetShare(share.Share);
    edit.SetUserName(share.User);
    edit.SetPassword(share.Password);
    edit.SetGroup(share.Group);
    edit.SetReconnect(share.Reconnect);
    // On cancel the share is unchanged, as the dialog worked on its own copies. Drive is not among
    // the fields, so it keeps its value through an edit.
    if (!edit.Execute())
        return false;
    share.Description = edit.Description();
    share.Share = edit.Share();
    share.User = edit.UserName();
    share.Password = edit.Password();
    share.Group = edit.Group();
    share.Reconnect = edit.Reconnect();
    Q_UNUSED(isNew);
    return true;
}

void TNetConnectForm::AddConnection()
{
    auto share = std::make_unique<TShare>();
    share->Description = GetLangText(41093);
    share->User = loginName();
    share->Group = kGeneral;
    // Until here the share lives outside fEntries, so cancelling just drops it.
    if (!editShare(*share, true))
        return;
    auto entry = std::make_unique<TEntry>();
    entry->Share = std::move(share);
    // Moving a unique_ptr does not move the object it owns, so this address stays good when the
    // entry goes into the vector.
    const TShare *added = entry->Share.get();
    fEntries.push_back(std::move(entry));
    // The typed share may be mounted already, so its state is looked up first; the second rebuild
    // then selects the new row.
    CheckDrives();
    RebuildList(added);
}

void TNetConnectForm::EditConnection()
{
    TEntry *entry = selectedEntry();
    if (!entry || !editShare(*entry->Share, false))
        return;
    // The address or the group may have changed, so both state and grouping are worked out again.
    CheckDrives();
    RebuildList(entry->Share.get());
}

// The caption matters for a single entry; a count of 3 gives "Delete 3 network connections?", and
// 0 gives a request to select one.
QString TNetConnectForm::DeleteQuestion(int count, const QString &caption)
{
    if (count <= 0)
        return QStringLiteral("Please select a network connection to delete");
    if (count == 1)
        return QStringLiteral("Delete network connection \"%1\"?").arg(caption);
    return QStringLiteral("Delete %1 network connections?").arg(count);
}

void TNetConnectForm::DeleteConnections()
{
    QList<TEntry *> selected;
    for (QTreeWidgetItem *item : ListView1->selectedItems())
        if (TEntry *entry = entryOf(item))
            selected.append(entry);
    if (selected.isEmpty()) {
        WideMessageDlgOK(DeleteQuestion(0, QString()), TMsgDlgType::mtInformation);
        return;
    }
    const int answer
        = WideMessageDlg(DeleteQuestion(int(selected.size()), selected.first()->Share->Description),
                         TMsgDlgType::mtConfirmation,
                         {mbYes, mbNo},
                         0,
                         this);
    if (answer == mrNo)
        return;
    // Erasing frees the entry and its share but unmounts nothing: a connected share stays mounted.
    // The tree holds the old addresses until the rebuild below, which leaves nothing selected.
    std::erase_if(fEntries, [&](const std::unique_ptr<TEntry> &entry) {
        return selected.contains(entry.get());
    });
    RebuildList(nullptr);
}

// Loading must come before saving: WriteToFiler replaces the children of the node, so an unread
// form would empty it. The result of Execute is not used, so changes to the list are saved however
// the dialog is closed.
void ShowNetConnect(TTreeFilerNode &settings)
{
    TTreeFilerNode &node = *settings.GetNodeByName(QStringLiteral("NetConnect"));
    TNetConnectForm form;
    form.ReadFromFiler(node);
    form.Execute();
    form.WriteToFiler(node);
}
