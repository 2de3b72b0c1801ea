// The commands a panel carries out for the user directly: the numbered selection and navigation
// commands, the numeric-pad selection keys, the action buttons, new text files and typed text.

#include "panel/tzelvopanel.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/browserlauncher.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/ui/widemessagedlg.h"
#include "panel/teasyitems.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvotool.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString TZelvoPanel::SelectToolClass = QStringLiteral("TZelvoSelectTool");
const QString TZelvoPanel::SearchToolClass = QStringLiteral("TZelvoSearchTool");
const QString TZelvoPanel::PanelSearchToolClass = QStringLiteral("TZelvoPanelSearchTool");
const QString TZelvoPanel::ConsoleToolClass = QStringLiteral("TZelvoConsole");
const QString TZelvoPanel::DriveSelectToolClass = QStringLiteral("TZelvoDriveSelectTool");

namespace {

struct TActionButtonInfo
{
    const char *icon;
    int textId;
};

// By tag 1 to 9.
constexpr TActionButtonInfo kActionButtons[TZelvoPanel::ActionButtonCount] = {
    {"Smallgraycheck2", 40494},  // select all
    {"SmallGrayClose", 40495},   // deselect all
    {"Smallgraydown", 40496},    // invert selection
    {"SmallGrayPlus", 40497},    // select group
    {"SmallGrayMinus", 40498},   // deselect group
    {"SmallGraySearch", 40048},  // search
    {"SmallGrayRefresh", 30007}, // refresh
    {"SmallGrayRight", 40047},   // show in the other panel
    {"Smallgraymax", 40996},     // type-ahead search
};

constexpr int kNewTextFileBaseTextId = 40499;
constexpr int kCannotCreateTextId = 40824;
constexpr int kNameTooLongTextId = 40914;
// Numbered names tried before giving up on a folder full of them.
constexpr int kMaxNewTextFileNumber = 100000;

// The numeric-pad keys by their virtual-key codes.
constexpr int kKeyMultiply = 106;

TZelvoPanel::TMessageHook &messageHook()
{
    static TZelvoPanel::TMessageHook hook;
    return hook;
}

TZelvoPanel::TOpenURLHook &openURLHook()
{
    static TZelvoPanel::TOpenURLHook hook;
    return hook;
}

bool openURL(const QString &url)
{
    if (const TZelvoPanel::TOpenURLHook &hook = openURLHook())
        return hook(url);
    return OpenURL(url, false);
}

// From the last dot of the last path component, the dot included; empty without one.
QString extensionOf(const QString &name)
{
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > slash ? name.mid(dot) : QString();
}

QString withoutExtension(const QString &name)
{
    return name.left(name.size() - extensionOf(name).size());
}

bool containsBlank(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Something of that name is there (a dangling link counts: a name is taken).
bool nameTaken(const QString &path)
{
    struct stat st;
    const QByteArray raw = QFile::encodeName(path);
    return !raw.isEmpty() && ::lstat(raw.constData(), &st) == 0;
}

} // namespace

// ---- selection and navigation

bool TZelvoPanel::OpenFolder(TZelvoFolder *folder, const TZelvoFile *focus)
{
    return fListView->OpenFolder(folder, focus);
}

bool TZelvoPanel::OpenFolderItem(const TZelvoFile *folderFile, const TZelvoFile *focus)
{
    return fListView->OpenFolderItem(folderFile, focus);
}

bool TZelvoPanel::OpenExecute(TZelvoFile *file)
{
    return fListView->OpenExecute(file);
}

bool TZelvoPanel::AddFile(std::unique_ptr<TZelvoFile> file, bool focus, bool rename)
{
    return fListView->AddFile(file.release(), focus, rename);
}

TZelvoFile *TZelvoPanel::focusedItemFile() const
{
    return fListView->FocusedItem() ? fListView->FocusedFile() : nullptr;
}

void TZelvoPanel::selectLikeFocused(TSelectRule fileRule, quint8 mode)
{
    const TZelvoFile *focused = focusedItemFile();
    if (!focused)
        return;
    const bool folders = focused->IsFolder();
    const QString name = focused->GetName();
    const QString extension = extensionOf(name);
    const QString base = withoutExtension(name);
    // Compared as text, not as masks: a name may hold ";", "*" or "?". Case is ignored, as the
    // file filter does.
    const auto matches = [&](const TZelvoFile &file) {
        if (folders)
            return file.IsFolder();
        const QString other = file.GetName();
        switch (fileRule) {
        case TSelectRule::AllFiles:
            return !file.IsFolder();
        case TSelectRule::SameExtension:
            return extensionOf(other).compare(extension, Qt::CaseInsensitive) == 0;
        case TSelectRule::SameName:
            return withoutExtension(other).compare(base, Qt::CaseInsensitive) == 0;
        }
        return false;
    };
    using Change = TZelvoListView::TSelectChange;
    fListView->ChangeFileSelection(mode == 2   ? Change::Toggle
                                   : mode == 1 ? Change::Select
                                               : Change::Deselect,
                                   matches);
}

void TZelvoPanel::openSelectTool(int keyCode)
{
    if (auto *tool = dynamic_cast<IZelvoSelectTool *>(OpenToolFrame(SelectToolClass, false)))
        tool->Initialize(keyCode);
}

TZelvoTool *TZelvoPanel::OpenToolFrame(const QString &className, bool closeWhenShown)
{
    const TZelvoToolClass *toolClass = FindToolClass(className);
    return toolClass ? fToolHost->OpenToolFrame(*toolClass, closeWhenShown) : nullptr;
}

void TZelvoPanel::SelectAction(int action)
{
    switch (action) {
    case 1:
        fListView->SelectAll();
        break;
    case 2:
        fListView->ClearSelection();
        break;
    case 3:
        fListView->ChangeSelection(TZelvoListView::TSelectChange::Toggle);
        break;
    case 4:
        openSelectTool(KeySelect);
        break;
    case 5:
        openSelectTool(KeyDeselect);
        break;
    case 6:
        OpenToolFrame(SearchToolClass, true);
        break;
    case 7:
        Refresh(true);
        break;
    case 8: {
        const TZelvoFile *focused = focusedItemFile();
        TZelvoPanel *neighbour = fHost ? fHost->Neighbour(this) : nullptr;
        if (!focused || !neighbour)
            return;
        std::unique_ptr<TZelvoFile> target;
        switch (focused->GetFileType()) {
        case ftUpFolder:
            if (const TZelvoFile *shown = FolderItem())
                target = shown->Clone();
            break;
        case ftFolder:
        case ftLink:
        case ftFile:
            target = focused->GetParent();
            break;
        case ftNone:
            return;
        }
        if (!target)
            return;
        // The neighbour lists late: the focus travels with the folder, or the listing would
        // replace it. The focused item may go with a relisting here, so it goes as a copy.
        const std::unique_ptr<TZelvoFile> focus = focused->Clone();
        neighbour->ListView()->OpenFolderItem(target.get(), focus.get());
        break;
    }
    case 9:
        fListView->SetQuickSearchTextMode(qmFree);
        OpenToolFrame(PanelSearchToolClass, true);
        break;
    case 100:
        selectLikeFocused(TSelectRule::SameExtension, 1);
        break;
    default:
        break;
    }
}

void TZelvoPanel::ListViewOnKeyAction(QObject *, int &key, Qt::KeyboardModifiers &shift, bool &)
{
    if (!(shift & Qt::KeypadModifier))
        return;
    int code = 0;
    if (key == Qt::Key_Asterisk)
        code = kKeyMultiply;
    else if (key == Qt::Key_Plus)
        code = KeySelect;
    else if (key == Qt::Key_Minus)
        code = KeyDeselect;
    if (code == 0)
        return;
    // Compared as a whole: only Shift, only Ctrl, or nothing held.
    const Qt::KeyboardModifiers held
        = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const quint8 mode = code == KeySelect ? 1 : 0;
    if (code == kKeyMultiply) {
        if (held == Qt::NoModifier)
            SelectAction(3);
        else if (held == Qt::ControlModifier)
            selectLikeFocused(TSelectRule::AllFiles, 2);
    } else if (held == Qt::ControlModifier) {
        selectLikeFocused(TSelectRule::SameExtension, mode);
    } else if (held == Qt::ShiftModifier) {
        selectLikeFocused(TSelectRule::SameName, mode);
    } else {
        openSelectTool(code);
    }
}

// ---- action buttons

void TZelvoPanel::CreateActionButtons()
{
    if (fActionButton[0])
        return;
    for (int i = 0; i < ActionButtonCount; ++i) {
        auto *button = new TAeroButton(fActionPanel);
        button->setObjectName(QStringLiteral("ActionButton%1").arg(i + 1));
        button->SetUseParent(true);
        button->SetImages(GlobalIconLibrary()->SmallImageList());
        button->SetImageIndex(
            GlobalIconLibrary()->GetImageListIndex(QString::fromLatin1(kActionButtons[i].icon)));
        button->setProperty("Tag", i + 1);
        connect(button, &TAeroButton::OnClick, this, [this](TAeroButton *sender) {
            ActButtonClick(sender);
        });
        fActionButton[size_t(i)] = button;
    }
    // Left to right from (1, 1); a button that does not fit the row starts the next one, and the
    // bar grows to hold its rows: captioned buttons never run past a narrow panel, which they do
    // not widen either.
    fActionPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    fActionPanel->setContentsMargins(1, 1, 1, 1);
    fActionPanel->SetFlowStyle(fsLeftRightTopBottom);
    fActionPanel->SetAutoWrap(true);
    fActionPanel->SetAutoSizeHeight(true);
    fActionPanel->SetUseFlowPanel(true);
    fActionButtonMode = 1;
    UpdateActionButtons();
}

void TZelvoPanel::UpdateActionButtons()
{
    // Each at its desired size; the bar places them.
    for (int i = 0; i < ActionButtonCount; ++i) {
        TAeroButton *button = fActionButton[size_t(i)];
        if (!button)
            continue;
        const QString text = GetLangText(kActionButtons[i].textId);
        // Called on every resize of the panel, where the texts stay as they were.
        const QString caption = fActionButtonMode == 2 ? QString() : text;
        if (button->Caption() != caption)
            button->SetCaption(caption);
        button->setToolTip(text);
        button->resize(button->sizeHint());
    }
    fActionPanel->AlignControls();
    fActionPanel->setVisible(fActionButtonMode > 0);
    UpdateToolButtons();
}

void TZelvoPanel::UpdateToolButtons()
{
    // By tag: the buttons that open a tool of a later module.
    const std::pair<int, const QString *> toolButtons[] = {{4, &SelectToolClass},
                                                           {5, &SelectToolClass},
                                                           {6, &SearchToolClass},
                                                           {9, &PanelSearchToolClass}};
    for (const auto &[tag, className] : toolButtons) {
        if (TAeroButton *button = fActionButton[size_t(tag - 1)])
            button->setEnabled(FindToolClass(*className) != nullptr);
    }
    fBrowse->SetShowSearchButton(FindToolClass(SearchToolClass) != nullptr);
}

void TZelvoPanel::ActButtonClick(QObject *sender)
{
    const QVariant tag = sender ? sender->property("Tag") : QVariant();
    if (tag.isValid())
        SelectAction(tag.toInt());
}

// ---- new text file

void TZelvoPanel::SetMessageHook(TMessageHook hook)
{
    messageHook() = std::move(hook);
}

void TZelvoPanel::ShowErrorMessage(const QString &message)
{
    if (const TMessageHook &hook = messageHook())
        hook(message);
    else
        WideMessageDlgOK(message, TMsgDlgType::mtError);
}

void TZelvoPanel::ShowInfoMessage(const QString &message, QWidget *owner)
{
    if (const TMessageHook &hook = messageHook())
        hook(message);
    else
        WideMessageDlg(
            message, TMsgDlgType::mtInformation, {mbOK}, 0, owner ? owner->window() : nullptr);
}

void TZelvoPanel::SetOpenURLHook(TOpenURLHook hook)
{
    openURLHook() = std::move(hook);
}

void TZelvoPanel::NewTextFile()
{
    TZelvoFile *folderItem = FolderItem();
    TZelvoFolder *folder = Folder();
    if (!folderItem || !folder)
        return;
    if (!folderItem->IsFileSystem() || !folder->IsFileSystem()) {
        StartOperation(otNewTextFile, nullptr, nullptr, nullptr);
        return;
    }
    QString folderPath = folderItem->GetFileSystemPath();
    if (!folderPath.endsWith(u'/'))
        folderPath += u'/';
    const QString base = folderPath + GetLangText(kNewTextFileBaseTextId);
    // Each name is created exclusively: a name taken (also by a file made meanwhile, or by a
    // link, which is never followed) moves on to the next number and is never replaced.
    QString path;
    int error = EEXIST;
    for (int number = 0; number <= kMaxNewTextFileNumber && error == EEXIST; ++number) {
        path = number == 0 ? base + QStringLiteral(".txt")
                           : base + QStringLiteral(" (%1).txt").arg(number);
        const QByteArray raw = QFile::encodeName(path);
        const int fd = ::open(raw.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            error = 0;
        } else {
            error = errno;
        }
    }
    if (error != 0) {
        ShowErrorMessage(error == ENAMETOOLONG
                             ? GetLangText(kNameTooLongTextId)
                             : GetLangText(kCannotCreateTextId) + u'\n'
                                   + QString::fromLocal8Bit(std::strerror(error)));
        return;
    }
    TZelvoFile *item = folder->CreateZelvoFile(path);
    if (item)
        fListView->AddFile(item, true, true);
    AppendFav();
}

// ---- typed text

bool TZelvoPanel::typedTextIsWebAddress(const QString &text, Qt::KeyboardModifiers shift) const
{
    if ((shift & Qt::ControlModifier) || text.contains(QStringLiteral("//"))
        || text.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        return true;
    // A mistyped "/home/me/notes.md" is no address: the path bar tells it is missing.
    if (containsBlank(text) || !typedPath(text).isEmpty())
        return false;
    const QString extension = extensionOf(text);
    if (!extension.isEmpty() && IsExtInList(extension, QStringLiteral(".com;.net;.org")))
        return true;
    if (extension.size() != 3)
        return false;
    // A two-letter extension is a country's address unless such a file is there.
    const QString folderPath = shownDiskFolder();
    return folderPath.isEmpty() || !nameTaken(folderPath + u'/' + text);
}

QString TZelvoPanel::shownDiskFolder() const
{
    const TZelvoFile *shown = FolderItem();
    if (!shown || !shown->IsFileSystem())
        return {};
    QString path = shown->GetFileSystemPath();
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString TZelvoPanel::typedPath(const QString &text) const
{
    return TypedPathTarget(text, shownDiskFolder());
}

void TZelvoPanel::OnBrowseTextAction(
    QObject *, const QString &text, Qt::KeyboardModifiers shift, bool beforeExecute, bool &handled)
{
    if (!beforeExecute) {
        if (text.trimmed().isEmpty())
            return;
        // The bar found nothing there: a mistyped path is said to be one and stays in the bar
        // for correcting, never handed to the shell.
        const QString path = typedPath(text);
        if (!path.isEmpty()) {
            ShowErrorMessage(QStringLiteral("No such folder: %1").arg(path));
            handled = true;
            return;
        }
        // Only put there: the user checks the line and runs it.
        if (auto *console
            = dynamic_cast<IZelvoConsoleTool *>(OpenToolFrame(ConsoleToolClass, false))) {
            console->SetCommandText(text);
            handled = true;
        }
        return;
    }
    if (text.isEmpty())
        return;
    if (text.startsWith(u'?')) {
        if (!FindToolClass(SearchToolClass)) {
            // No search to hand it to: the text stays for the user.
            handled = true;
            return;
        }
        // An open search tool is closed instead (when it agrees); the text then goes on.
        if (TZelvoTool *tool = OpenToolFrame(SearchToolClass, true)) {
            if (auto *search = dynamic_cast<IZelvoSearchTool *>(tool))
                search->SearchFor(text.mid(1).trimmed());
            handled = true;
            return;
        }
    }
    if (typedTextIsWebAddress(text, shift)) {
        openURL(text);
        handled = true;
    }
}
