/*
 * Implements a path bar that shows a folder as breadcrumbs, as an editable path or as a
 * quick-access search, the line edit with folder completion used for typing, and an adapter that
 * puts the bar into the operation dialog. Crumb clicks, tree choices and typed paths go through
 * SetFolder, which rebuilds the bar, and then DoItemClick, which tells the owner; quick-access
 * hits go straight to the owner. fSettingText separates text set by code from typing, and fEdited
 * makes Folder resolve what was typed. Folder listings run in the thread pool and are posted back
 * to the main thread.
 */
#include "panel/tzelvobrowse.h"

#include "controls/aeropaint.h"
#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/tdropdownframe.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "operations/ui/toperationpathbar.h"
#include "panel/tfavlocatedropdownframe.h"
#include "panel/tfavstardropdownframe.h"
#include "panel/tpopupexplorerdropdownex.h"
#include "panel/tzelvodropdownwnd.h"
#include "panel/zelvoopenwithmenu.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {

// Kept as a function-local static, so it is constructed on first use. It stays empty until
// SetClock stores something, and browseNow tests for that.
std::function<qint64()> &browseClock()
{
    static std::function<qint64()> clock;
    return clock;
}

// Milliseconds for the double tap of Shift and for the reopen guard of the folder tree. Without an
// installed clock the count starts at the first call, so only the difference between two readings
// means anything.
qint64 browseNow()
{
    if (browseClock())
        return browseClock()();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

// The marker text that keeps the editor's text as it is.
const QString kKeepText = QString(QChar(0x00FF));

// The texts of the menu of a breadcrumb's folder.
constexpr int kTextCopyPath = 40577;
constexpr int kTextOpen = 42530;
// What a screen reader says for the buttons that show only a picture.
constexpr int kTextQuickAccessButton = 45380;
constexpr int kTextEditSwitchButton = 45381;
constexpr int kTextFolderTreeButton = 45382;
constexpr int kTextSearchButton = 45383;
constexpr int kTextFavouritesButton = 45384;
constexpr int kTextStarButton = 45385;

// Gives -1 when there is no icon library; callers hand that on to SetImageIndex as it is.
int iconIndex(const char *name)
{
    TZelvoIconLibrary *library = GlobalIconLibrary();
    return library ? library->GetImageListIndex(QString::fromLatin1(name)) : -1;
}

// An item without a name shows its path, and one with neither shows "/", so no crumb ends up with
// an empty caption.
QString crumbCaption(const TZelvoFile &item)
{
    const QString name = item.GetName();
    if (!name.isEmpty())
        return name;
    const QString path = item.ZelvoPath();
    return path.isEmpty() ? QStringLiteral("/") : path;
}

// The folder part of a path, without a trailing "/" except at the root.
QString folderPart(const QString &path)
{
    // "/home/docs" gives "/home", "/etc" gives "/" and "name" gives an empty string.
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

// Turns typed text into the path it stands for, or returns an empty string when the text should
// stay a command. With the base folder /srv, "../x" becomes /x, "docs/y" becomes /srv/docs/y if
// /srv/docs is a folder, and a bare "docs" gives an empty string.
QString TypedPathTarget(const QString &text, const QString &baseFolder)
{
    if (text.startsWith(u'/'))
        return text;
    // mid(1) drops the tilde, so "~" alone gives the home folder and "~/a/../b" gives b inside it.
    if (text == u"~" || text.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(QDir::homePath() + text.mid(1));
    // Text such as "~name" comes back unchanged. It has no leading slash, so enterPressed does not
    // try it as a path and passes it to the owner.
    if (text.startsWith(u'~'))
        return text;
    const bool dotted = text == u"." || text == u".." || text.startsWith(QLatin1String("./"))
                        || text.startsWith(QLatin1String("../"));
    // With no base folder there is nothing to join to: dotted text is returned as typed, other
    // relative text as an empty string.
    if (baseFolder.isEmpty())
        return dotted ? text : QString();
    const QString absolute = QDir::cleanPath(baseFolder + u'/' + text);
    if (dotted)
        return absolute;
    // "ls docs/" or "make -C src/x" start with no folder of that name: they stay commands.
    const qsizetype slash = text.indexOf(u'/');
    // Just the first segment has to exist as a folder. With src present, "src/new/file" resolves
    // even if new is not there yet; enterPressed checks the whole path later.
    if (slash > 0 && QFileInfo(QDir::cleanPath(baseFolder + u'/' + text.left(slash))).isDir())
        return absolute;
    return {};
}

// ---------------------------------------------------------------------------------------------
// TAutoCompleteEdit

TAutoCompleteEdit::TAutoCompleteEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    // textEdited reports the user's edits but not setText, so taking a suggestion does not reopen
    // the list. listFor may still be waiting for a new listing here; showSuggestions then filters
    // the names at hand and runs again when the listing arrives.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        listFor(text);
        showSuggestions();
    });
}

bool TAutoCompleteEdit::SuggestionsShown() const
{
    return fList && fList->isVisible();
}

void TAutoCompleteEdit::HideSuggestions()
{
    if (fList)
        fList->hide();
}

// Filters the last listing by the current text and shows or hides the list to match. The names are
// whole paths because they are compared with the whole text: "/ho" fits "/home" but not "/opt". A
// name equal to the text is left out, since it has nothing more to complete.
void TAutoCompleteEdit::showSuggestions()
{
    const QString text = this->text();
    QStringList fitting;
    if (!text.isEmpty() && !isReadOnly()) {
        for (const QString &name : std::as_const(fNames)) {
            if (name.startsWith(text) && name != text)
                fitting << name;
        }
    }
    // Focus and visibility are tested as well, because a listing can arrive after the user has
    // left the edit.
    if (fitting.isEmpty() || !hasFocus() || !isVisible()) {
        HideSuggestions();
        return;
    }
    if (!fList) {
        // A tool tip window of the edit's own: shown without activation, it never has the focus
        // nor grabs the keyboard, so no key is lost to it and the edit keeps its focus; a modal
        // dialog around the edit leaves it usable.
        fList = new QListWidget(this);
        fList->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        fList->setAttribute(Qt::WA_ShowWithoutActivating);
        fList->setFocusPolicy(Qt::NoFocus);
        fList->setObjectName(QStringLiteral("Suggestions"));
        connect(fList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
            takeSuggestion(item->text());
        });
    }
    fList->clear();
    fList->addItems(fitting);
    // At most 8 rows show at once. With 12 names, rows 20 pixels high and a frame of 1 pixel, the
    // list becomes 8 * 20 + 2 = 162 pixels high and the other names are reached by scrolling.
    const int rows = std::min(int(fitting.size()), 8);
    const int rowHeight = std::max(1, fList->sizeHintForRow(0));
    fList->resize(std::max(width(), 200), rows * rowHeight + 2 * fList->frameWidth());
    fList->move(mapToGlobal(QPoint(0, height())));
    fList->show();
}

// setText does not emit textEdited, so listFor is called by hand. The path has no trailing slash:
// taking "/home/docs" asks for /home, and the folders inside docs are listed once a slash is
// typed.
void TAutoCompleteEdit::takeSuggestion(const QString &path)
{
    HideSuggestions();
    setText(path);
    setCursorPosition(int(path.size()));
    listFor(path);
}

void TAutoCompleteEdit::focusOutEvent(QFocusEvent *event)
{
    // A menu or drop-down over the edit leaves the typing where it is.
    if (event->reason() != Qt::PopupFocusReason)
        HideSuggestions();
    QLineEdit::focusOutEvent(event);
}

void TAutoCompleteEdit::hideEvent(QHideEvent *event)
{
    // The list is a window of its own, so it does not disappear along with the edit unless it is
    // hidden here.
    HideSuggestions();
    QLineEdit::hideEvent(event);
}

// Fetches the sub-folders of the folder part of the text in the background. Only absolute text is
// completed; relative text and text starting with "~" return at once. fListedFolder is set before
// the job starts and holds the folder asked for last, which is how the result later finds out
// whether it is still wanted.
void TAutoCompleteEdit::listFor(const QString &text)
{
    const qsizetype slash = text.lastIndexOf(u'/');
    if (slash < 0 || !text.startsWith(u'/'))
        return;
    const QString folder = slash == 0 ? QStringLiteral("/") : text.left(slash);
    // Typing on within one folder starts no second listing: "/usr/l" and "/usr/lo" both need /usr.
    // The folder is read again only after another one has been asked for.
    if (folder == fListedFolder)
        return;
    fListedFolder = folder;
    // A folder on a dead mount may take long to list: never on the main thread.
    QPointer<TAutoCompleteEdit> self(this);
    // The worker carries the QPointer along but does not look at it. The edit may be destroyed
    // while the listing runs, so the pointer is tested on the main thread.
    QThreadPool::globalInstance()->start([self, folder] {
        QStringList paths;
        const QStringList names
            = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        paths.reserve(names.size());
        for (const QString &name : names)
            paths << (folder.endsWith(u'/') ? folder + name : folder + u'/' + name);
        // Posted to the application object instead of the edit, which may be gone by now. The
        // queued call runs in the application's thread, where widgets may be touched.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, folder, paths] {
                // A listing overtaken by a later one is dropped.
                if (!self || self->fListedFolder != folder)
                    return;
                self->fNames = paths;
                self->showSuggestions();
                emit self->CompletionListed();
            },
            Qt::QueuedConnection);
    });
}

void TAutoCompleteEdit::keyPressEvent(QKeyEvent *event)
{
    // Pasting by key takes the same route as insertFromClipboard, so that its test for copied
    // files applies.
    if (event->matches(QKeySequence::Paste)) {
        insertFromClipboard();
        event->accept();
        return;
    }
    const int key = event->key();
    if (SuggestionsShown() && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        const int count = fList->count();
        int row = fList->currentRow();
        // The walk wraps at both ends. With 5 rows and none current (row -1), Down goes to row 0
        // and Up to row 4; from row 4, Down returns to row 0.
        row = key == Qt::Key_Down ? (row + 1 < count ? row + 1 : 0)
                                  : (row > 0 ? row - 1 : count - 1);
        fList->setCurrentRow(row);
        // The name goes into the edit as the user walks; the list stays as it was filtered.
        setText(fList->item(row)->text());
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TAutoCompleteEdit::insertFromClipboard()
{
    if (isReadOnly())
        return;
    // Files copied in a file manager arrive as a list of local addresses: those are not text.
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (data && data->hasUrls() && !data->urls().isEmpty()) {
        // A single address that is not a local file is enough for the clipboard's text to be
        // pasted as usual.
        bool allLocal = true;
        for (const QUrl &url : data->urls())
            allLocal = allLocal && url.isLocalFile();
        if (allLocal)
            return;
    }
    paste();
}

// ---------------------------------------------------------------------------------------------
// TZelvoBrowse

void TZelvoBrowse::SetClock(std::function<qint64()> clock)
{
    // The clock is shared by all path bars. Setting an empty function brings the built-in timer
    // back.
    browseClock() = std::move(clock);
}

// The two edits exist before the body runs, the buttons follow further down. ArrangeButtons and
// placeEdits return early while the button they test for is missing, so a layout request in
// between does no harm.
TZelvoBrowse::TZelvoBrowse(QWidget *parent)
    : TZelvoCustomBrowse(parent)
    , fEdit(new TAutoCompleteEdit(this))
    , fQuickAccessEdit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("PathBar"));
    SetAvailableEffects({cdeCopy, cdeMove});
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(fClientButtonHeight + 2);
    resize(300, std::max(22, fClientButtonHeight + 2));

    for (QLineEdit *edit : {static_cast<QLineEdit *>(fEdit), fQuickAccessEdit}) {
        edit->setFrame(false);
        edit->hide();
        // Out of the tab order: Tab in a panel goes from list to list; the edits are reached by
        // their own keys and the mouse.
        edit->setFocusPolicy(Qt::ClickFocus);
        // The bar sees focus changes and keys of both edits in its eventFilter, ahead of the edits
        // themselves.
        edit->installEventFilter(this);
        // textChanged also fires for setText. Code that fills an edit without meaning it as typing
        // has to set fSettingText around the call. The completion list does not, so a suggestion
        // taken counts as an edit.
        connect(edit, &QLineEdit::textChanged, this, &TZelvoBrowse::editChanged);
    }
    fHintLabel = new QLabel(fQuickAccessEdit);
    fHintLabel->setText(GetLangText(41376));
    QPalette hint = fHintLabel->palette();
    hint.setColor(QPalette::WindowText, hint.color(QPalette::Disabled, QPalette::Text));
    fHintLabel->setPalette(hint);
    fHintLabel->move(0, 0);
    fHintLabel->hide();
    fHintLabel->installEventFilter(this);

    fQuickAccessButton = makeSpecialButton(QStringLiteral("QuickAccess"));
    fCrumEditSwitchButton = makeSpecialButton(QStringLiteral("PathFinder"));
    fDropDownButton = makeSpecialButton(QString());
    fFavButton = makeSpecialButton(QStringLiteral("QuickAccessEmpty"));
    fSearchButton = makeSpecialButton(QStringLiteral("Find"));
    fEditButton = new TZelvoBrowseButton(this, TZelvoBrowseButtonStyle::bsEdit);
    fEditButton->setParent(this);
    fEditButton->hide();
    // Has to come after the five buttons are made, because it writes to each of them without a
    // test for null.
    nameSpecialButtons();

    fMenu = new QMenu(this);
    // The action reads fZelvoFile when it is triggered, so this one menu serves whichever folder
    // is shown at that moment.
    fMenu->addAction(GetLangText(kTextCopyPath), this, [this] {
        if (fZelvoFile)
            QApplication::clipboard()->setText(fZelvoFile->GetZelvoPath());
    });
    SetHighColor(DefaultHighColor);
}

TZelvoBrowse::~TZelvoBrowse()
{
    // Done while the members still exist: the closing callback of the drop-down reaches the bar
    // through a QPointer, which is still valid here, and writes fDropDownFrameShown.
    closeResultList();
    // The crumbs were handed over as unique_ptr although they are also child widgets of the bar.
    // Deleting a child takes it out of its parent, so Qt does not delete it again with the
    // remaining children.
    fButtons.clear();
}

// Makes one of the fixed buttons. It is a child of the bar but is not inserted among the crumbs,
// so ShowModeControls leaves it visible when it hides them. An empty icon name leaves the picture
// unset.
TZelvoBrowseButton *TZelvoBrowse::makeSpecialButton(const QString &icon)
{
    auto *button = new TZelvoBrowseButton(this, TZelvoBrowseButtonStyle::bsBrowseSpecial);
    button->setParent(this);
    if (!icon.isEmpty()) {
        TZelvoIconLibrary *library = GlobalIconLibrary();
        button->SetImageIndex(library ? library->GetImageListIndex(icon) : -1);
    }
    button->SetOnButtonClick([this](TZelvoBrowseButton *b) { specialButtonClick(b); });
    button->show();
    return button;
}

bool TZelvoBrowse::KeepHighlighted() const
{
    return fEdit->hasFocus();
}

void TZelvoBrowse::SetHighColor(TColor value)
{
    TZelvoCustomBrowse::SetHighColor(value);
    if (!fEdit)
        return;
    const QColor back = QColor::fromRgb(ColorToQRgb(ColorToRGB(value)));
    const QColor text = QColor::fromRgb(ColorToQRgb(ContrastTextColor(value)));
    for (QLineEdit *edit : {static_cast<QLineEdit *>(fEdit), fQuickAccessEdit}) {
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, back);
        p.setColor(QPalette::Text, text);
        edit->setPalette(p);
    }
    if (fEditButton)
        fEditButton->update();
}

// ---- showing a folder

void TZelvoBrowse::SetFolder(TZelvoFile *aFolder,
                             const QString &aSpecification,
                             bool transferOwner,
                             bool clearEditState)
{
    // Ownership is taken before anything else, so that a transferred item is freed on the early
    // return below too. Without transferOwner the item stays the caller's and the bar keeps a
    // clone.
    std::unique_ptr<TZelvoFile> owned(transferOwner ? aFolder : nullptr);
    // Quick access ends first and the mode before it returns. CreateButtons would otherwise turn
    // quick access into editor mode, even if the bar had shown breadcrumbs.
    if (fMode == TZelvoBrowseMode::bmQuickAccess)
        SwitchMode(fOldBrowseMode, nullptr, false);
    if (aFolder) {
        // This return also skips the new specification and the clearing of the edit flags. Callers
        // that need the specification set in any case call SetSpecification afterwards.
        if (fZelvoFile && fZelvoFile->EqualItemAbsolute(aFolder, false))
            return; // the same folder again: the typing stays
        fZelvoFile = owned ? std::move(owned) : aFolder->Clone();
        fSpecification = aSpecification;
        // Breadcrumbs have no place for a specification, so a non-empty one forces the editor.
        if (!fSpecification.isEmpty())
            fMode = TZelvoBrowseMode::bmEditor;
        CreateButtons();
        updateStar();
    } else {
        fZelvoFile.reset();
        // No rebuild yet, because the specification that CreateButtons is to show is stored on the
        // next line.
        SwitchMode(TZelvoBrowseMode::bmEditor, nullptr, false);
        fSpecification = aSpecification;
        CreateButtons();
    }
    // With fEdited cleared, Folder returns the stored item instead of resolving the editor's text;
    // with fChanged cleared, leaving the editor reports nothing.
    if (clearEditState) {
        fEdited = false;
        fChanged = false;
    }
}

// Returns the folder shown, after resolving typed text if there is some. Text that names nothing
// leaves the old folder in place. fEdited stays set, so a further call resolves again and may
// replace the item: the pointer belongs to the bar and should not be kept across calls.
TZelvoFile *TZelvoBrowse::Folder()
{
    if (fEdited) {
        if (std::unique_ptr<TZelvoFile> typed = resolveTyped(Text(), true))
            fZelvoFile = std::move(typed);
    }
    return fZelvoFile.get();
}

// Gives null for empty text without asking the folders. Existence is not tested here; enterPressed
// does that itself on the result.
std::unique_ptr<TZelvoFile> TZelvoBrowse::resolveTyped(const QString &text, bool fastCheck) const
{
    if (text.isEmpty())
        return nullptr;
    return std::unique_ptr<TZelvoFile>(
        GlobalFolders().CreateFileFromZelvoPath(text, nullptr, fastCheck));
}

// Quotes are removed wherever they stand in the text. enterPressed reads the editor directly
// instead and strips just one quote at either end.
QString TZelvoBrowse::Text() const
{
    QString text = fEdit->text();
    text.remove(u'"');
    return text;
}

QString TZelvoBrowse::editorTextFor() const
{
    if (!fZelvoFile)
        return fSpecification;
    const QString path = fZelvoFile->ZelvoPath();
    if (fSpecification.isEmpty())
        return path;
    return (path.endsWith(u'/') ? path : path + u'/') + fSpecification;
}

void TZelvoBrowse::SetSpecification(const QString &value)
{
    fSpecification = value;
    // The rebuild is needed just for the change of mode. The text is written on the last line in
    // either case and replaces whatever was typed.
    if (!value.isEmpty() && fMode != TZelvoBrowseMode::bmEditor)
        SwitchMode(TZelvoBrowseMode::bmEditor, nullptr, true);
    SetEditorText(editorTextFor());
}

// The edit is given the state even when the bar's own flag stays the same. A real change also
// switches the mode: read-only shows breadcrumbs, writable shows the editor. A user that wants an
// editor in both cases has to switch back afterwards, as TBrowseOperationPathBar does.
void TZelvoBrowse::SetEditorReadOnly(bool value)
{
    fEdit->setReadOnly(value);
    if (value == fEditorReadOnly)
        return;
    fEditorReadOnly = value;
    SwitchMode(value ? TZelvoBrowseMode::bmBreadCrumbs : TZelvoBrowseMode::bmEditor, nullptr, true);
}

void TZelvoBrowse::SetEditorTabStop(bool value)
{
    fEdit->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

void TZelvoBrowse::SetAllowURL(bool value)
{
    fAllowURL = value;
    if (value)
        fEdit->SetURL(true);
}

void TZelvoBrowse::SetShowSearchButton(bool value)
{
    if (value == fShowSearchButton)
        return;
    fShowSearchButton = value;
    ArrangeButtons();
}

// One button serves two purposes: it opens the favourites, or it is the star of the shown folder.
// Its picture and its spoken name change together here, and updateStar leaves the picture alone
// while it stands for the favourites.
void TZelvoBrowse::SetUseFavouriteButton(bool value)
{
    fUseFavouriteButton = value;
    fFavButton->SetImageIndex(iconIndex(value ? "Favorite" : "QuickAccessEmpty"));
    nameSpecialButtons();
}

void TZelvoBrowse::nameSpecialButtons()
{
    fQuickAccessButton->setAccessibleName(GetLangText(kTextQuickAccessButton));
    fCrumEditSwitchButton->setAccessibleName(GetLangText(kTextEditSwitchButton));
    fDropDownButton->setAccessibleName(GetLangText(kTextFolderTreeButton));
    fSearchButton->setAccessibleName(GetLangText(kTextSearchButton));
    fFavButton->setAccessibleName(
        GetLangText(fUseFavouriteButton ? kTextFavouritesButton : kTextStarButton));
}

void TZelvoBrowse::updateStar()
{
    if (fUseFavouriteButton || !fZelvoFile)
        return;
    const bool starred = GlobalFavs().Starred(fZelvoFile->ZelvoPath()) > 0;
    fFavButton->SetImageIndex(iconIndex(starred ? "QuickAccessFull" : "QuickAccessEmpty"));
}

// Writes the text without marking it as typed. Given kKeepText, it leaves the text alone and just
// moves the cursor.
void TZelvoBrowse::SetEditorText(const QString &text)
{
    if (text != kKeepText) {
        fSettingText = true;
        fEdit->setText(text);
        fSettingText = false;
    }
    // Ending behind the last character drops any selection and brings the end of a long path, its
    // deepest folder, into view.
    fEdit->setCursorPosition(0);
    fEdit->setCursorPosition(int(fEdit->text().size()));
}

// Rebuilds what the bar shows for fZelvoFile, with three outcomes. Without a browsable item the
// editor holds the bare specification beside a folder icon. Outside breadcrumb mode the editor
// gets the path and the item's icon. In breadcrumb mode a button is made for the folder and for
// each of its parents.
void TZelvoBrowse::CreateButtons()
{
    // The row is half built until EndUpdate. ShowModeControls and ArrangeButtons both hold back
    // while fUpdateCount is above zero, so no layout is computed from it.
    BeginUpdate();
    ShowModeControls();
    Clear();
    // With fIncludeFiles set, any item may be shown, and whether it can be browsed is not asked.
    const bool browsable = fZelvoFile && (fIncludeFiles || fZelvoFile->IsBrowsable(true));
    if (!browsable) {
        fEditButton->TakeItem(nullptr);
        fEditButton->SetImageLists(nullptr, nullptr);
        // Nothing to show yet (a dialog's bar before its folder comes): a plain folder.
        fEditButton->SetImageIndex(iconIndex("Folder"));
        SetEditorText(fSpecification);
    } else if (fMode != TZelvoBrowseMode::bmBreadCrumbs) {
        if (fMode == TZelvoBrowseMode::bmQuickAccess)
            fMode = TZelvoBrowseMode::bmEditor;
        fEditButton->AssignItem(fZelvoFile.get());
        fEditButton->SetImageLists(nullptr, nullptr);
        fEditButton->SetImageIndex(fZelvoFile->Icon());
        fEditButton->SetOverlayIndex(fZelvoFile->IconOverlay());
        SetEditorText(editorTextFor());
    } else {
        // The shown folder's sub-folder arrow waits for the listing: a slow folder keeps it.
        std::unique_ptr<TZelvoFile> item = fZelvoFile->Clone();
        bool hasSub = true;
        bool deepest = true;
        // Walks from the shown folder up to the root and inserts each crumb at index 0, so the row
        // ends up root first: for /home/docs the inserts are docs, home and then "/". The parent
        // has to be fetched before TakeItem moves the item into its button.
        while (item) {
            std::unique_ptr<TZelvoFile> parent
                = item->HasParent() ? item->GetParent() : std::unique_ptr<TZelvoFile>();
            auto button = std::make_unique<TZelvoBrowseButton>(this);
            button->SetImageIndex(item->Icon());
            button->SetOverlayIndex(item->IconOverlay());
            // Existence is asked for the deepest folder alone; its parents are taken to exist,
            // which saves a check for each level.
            button->SetExists(deepest ? item->GetFileExists() : true);
            button->SetCaption(crumbCaption(*item));
            button->setToolTip(item->GetName());
            button->SetSubFolderArrow(button->Exists() && hasSub ? TSubFolderArrowType::atRight
                                                                 : TSubFolderArrowType::atNone);
            button->SetCollapsed(item->IsDesktop() || item->IsMyComputer()
                                 || item->IsNetworkNeighborhood());
            button->TakeItem(std::move(item));
            button->SetOnContextMenu(
                [this](TZelvoBrowseButton *crumb, const QPoint &at) { showCrumbMenu(crumb, at); });
            button->setParent(this);
            // A widget added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            button->setVisible(fMode == TZelvoBrowseMode::bmBreadCrumbs);
            InsertButton(0, std::move(button));
            item = std::move(parent);
            deepest = false;
        }
        // The root crumb gets its final flag here. ArrangeButtons decides again about collapsing
        // the crumbs from index 1 on and leaves this one as it is.
        if (ButtonCount() > 0)
            GetButtons(0)->SetCollapsed(GetButtons(0)->ZelvoItem()->IsDesktop());
    }
    EndUpdate();
    StartImageLoading();
}

// ---- modes

void TZelvoBrowse::SwitchMode(TZelvoBrowseMode mode, TZelvoFile *item, bool rebuild)
{
    fMode = mode;
    // Quick access is a temporary state, so it is not recorded: fOldBrowseMode keeps the mode to
    // return to when it ends.
    if (mode != TZelvoBrowseMode::bmQuickAccess)
        fOldBrowseMode = mode;
    fHintLabel->hide();
    // With rebuild, the bar takes ownership of item and a null item keeps the current folder.
    // Without rebuild item is not looked at, so callers pass null there.
    if (rebuild) {
        if (item)
            fZelvoFile.reset(item);
        CreateButtons();
    } else {
        ShowModeControls();
        if (mode == TZelvoBrowseMode::bmBreadCrumbs) {
            fEdit->hide();
            fQuickAccessEdit->hide();
        } else if (mode == TZelvoBrowseMode::bmQuickAccess && fQuickAccessEdit->text().isEmpty()) {
            fHintLabel->show();
        }
    }
}

// Shows the controls that belong to fMode and hides the others, without touching the folder or the
// text. CreateButtons calls it before it makes new crumbs, SwitchMode when no rebuild is wanted.
void TZelvoBrowse::ShowModeControls()
{
    const bool crumbs = fMode == TZelvoBrowseMode::bmBreadCrumbs;
    switch (fMode) {
    case TZelvoBrowseMode::bmBreadCrumbs:
        fEdit->hide();
        fQuickAccessEdit->hide();
        fEditButton->hide();
        break;
    case TZelvoBrowseMode::bmEditor:
        fQuickAccessEdit->hide();
        fEditButton->show();
        // Raised before the edit, which lies inside this button's rectangle and has to end up on
        // top of it.
        fEditButton->raise();
        fEdit->show();
        fEdit->raise();
        fEdit->selectAll();
        break;
    case TZelvoBrowseMode::bmQuickAccess:
        fEdit->hide();
        fEditButton->hide();
        fQuickAccessEdit->show();
        fQuickAccessEdit->raise();
        fQuickAccessEdit->selectAll();
        break;
    }
    for (const auto &button : fButtons)
        button->setVisible(crumbs);
    if (fUpdateCount <= 0)
        ArrangeButtons();
}

void TZelvoBrowse::StartQuickAccess()
{
    SwitchMode(TZelvoBrowseMode::bmQuickAccess, nullptr, false);
    // Cleared silently, because a reported change would open the result list before anything is
    // typed. SwitchMode decided about the hint while old text may still have been there, so the
    // hint is shown again below.
    fSettingText = true;
    fQuickAccessEdit->clear();
    fSettingText = false;
    fHintLabel->show();
    fQuickAccessEdit->setFocus();
}

// Opens the editor with the given text as if the user had typed it. The switch is made without a
// rebuild, which would write the folder's path into the editor.
void TZelvoBrowse::FocusAndEdit(const QString &value)
{
    SwitchMode(TZelvoBrowseMode::bmEditor, nullptr, false);
    fSettingText = true;
    fEdit->setText(value);
    fSettingText = false;
    SetFocus();
    // The text was written silently, so the flags are set by hand: Folder will resolve the text
    // and leaving the editor will report it.
    fEdited = true;
    fChanged = true;
    // Gaining the focus selected the whole text in eventFilter. Without this the next key would
    // replace the given text instead of continuing it.
    fEdit->deselect();
    fEdit->setCursorPosition(int(value.size()));
}

void TZelvoBrowse::SetFocus()
{
    if (fEdit->isVisible())
        fEdit->setFocus();
    else if (fQuickAccessEdit->isVisible())
        fQuickAccessEdit->setFocus();
    else
        setFocus();
}

void TZelvoBrowse::SetEnabled(bool value)
{
    setEnabled(value);
}

void TZelvoBrowse::Translate()
{
    if (!fMenu->actions().isEmpty())
        fMenu->actions().first()->setText(GetLangText(kTextCopyPath));
    fHintLabel->setText(GetLangText(41376));
    nameSpecialButtons();
}

// Folder() is evaluated for the call, so typed text is resolved before the owner is told. The item
// passed stays the property of the bar.
void TZelvoBrowse::DoItemClick()
{
    if (OnItemClick)
        OnItemClick(this, Folder());
}

void TZelvoBrowse::DoTextAction(const QString &text,
                                Qt::KeyboardModifiers shift,
                                bool beforeExecute,
                                bool &handled)
{
    if (OnTextAction)
        OnTextAction(this, text, shift, beforeExecute, handled);
}

// ---- layout

void TZelvoBrowse::resizeEvent(QResizeEvent *event)
{
    TZelvoCustomBrowse::resizeEvent(event);
    placeEdits();
}

void TZelvoBrowse::showEvent(QShowEvent *event)
{
    TZelvoCustomBrowse::showEvent(event);
    if (NeedsArrange)
        ArrangeButtons();
    placeEdits();
}

void TZelvoBrowse::placeEdits()
{
    if (!fEditButton)
        return;
    const int h = QFontMetrics(font()).height();
    // Centres a line of text in the button height. With a height of 22 and a font height of 15 the
    // offset is (22 - 15) / 2 = 3; a font as tall as the button or taller gives 0 instead of a
    // negative offset.
    const int offset
        = std::clamp((fClientButtonHeight - h) / 2, 0, std::max(0, fClientButtonHeight - h - 1));
    const QRect frame = fEditButton->geometry();
    const TImageList *list = fEditButton->GetImageList();
    const int imageWidth = list ? list->Width() : 16;
    // The edit starts to the right of the icon and ends 5 pixels before the frame does. For a
    // frame at 50 that is 300 wide, with a 16-pixel icon, it starts at 75 and is 270 wide, so it
    // ends at 345 of 350.
    fEdit->setGeometry(
        frame.left() + imageWidth + 9, frame.top() + offset, frame.width() - imageWidth - 14, h);
    fQuickAccessEdit->setGeometry(frame.left() + 5, frame.top() + offset, frame.width() - 10, h);
    // An untouched path keeps its end in view after a resize. Once the user has typed, the cursor
    // stays where it is.
    if (!fEdited)
        SetEditorText(kKeepText);
}

// Lays out the fixed buttons, the editor's frame and the crumbs, in that order, because the later
// ones take their room from the earlier. Without a parent widget the work is postponed:
// NeedsArrange makes showEvent do it.
void TZelvoBrowse::ArrangeButtons()
{
    if (fUpdateCount > 0 || !fQuickAccessButton)
        return;
    if (!parentWidget()) {
        NeedsArrange = true;
        return;
    }
    NeedsArrange = false;
    const int w = fSmallImageWidth + 4;
    const int top = 1;
    const int h = std::max(1, height() - 2);
    const int barWidth = width();

    fSearchButton->setVisible(fShowSearchButton);
    // In a bar 400 wide with 16-pixel icons w is 20: search sits at 379, the star at 358 and the
    // tree arrow at 337. Without the search button the tree arrow moves to 379 and the star stays
    // at 358.
    fSearchButton->setGeometry(barWidth - w - 1, top, w, h);
    fFavButton->setGeometry(barWidth - w - w - 2, top, w, h);
    if (fShowSearchButton)
        fDropDownButton->setGeometry(fSearchButton->x() - w - w - 2, top, w, h);
    else
        fDropDownButton->setGeometry(barWidth - w - 1, top, w, h);
    if (!fShowSearchButton)
        fFavButton->setGeometry(fDropDownButton->x() - w - 1, top, w, h);
    fQuickAccessButton->setGeometry(1, top, w, h);
    fCrumEditSwitchButton->setGeometry(w + 1, top, w, h);

    // In the same example the crumbs get 304 pixels, or 284 with the search button. They start at
    // 41, so the row ends at 345 or 325, a little short of the buttons on the right.
    int room = barWidth - w - w - w - 16 - w;
    if (fShowSearchButton)
        room -= w;
    const int left = fCrumEditSwitchButton->x() + fCrumEditSwitchButton->width();
    const int rightEnd = std::min(fDropDownButton->x(), fFavButton->x());
    // This rectangle is set in all modes, even while the button is hidden, because placeEdits
    // derives the position of both edits from it.
    fEditButton->setGeometry(left, top, std::max(0, rightEnd - left), h);

    // Collapse from the deepest crumb up while the row is too wide; the root keeps its flag.
    const int s = fSmallButtonWidth + TZelvoBrowseButton::ArrowZone;
    // Starts as if each crumb had its smallest width s; each crumb that is opened adds the
    // difference. With s = 30, four crumbs and a room of 200, used starts at 119. A deepest crumb
    // with a natural width of 80 brings it to 169. The next would add 40 and stays collapsed, yet
    // one above it that adds 20 still fits.
    int used = s * ButtonCount() - 1;
    for (int i = ButtonCount() - 1; i >= 1; --i) {
        TZelvoBrowseButton *button = GetButtons(i);
        // Opened first, so that GetNaturalWidth measures the crumb with its caption.
        button->SetCollapsed(false);
        const int extra = button->GetNaturalWidth() - s;
        if (used + extra > room)
            button->SetCollapsed(true);
        else
            used += extra;
    }
    int total = 0;
    for (int i = ButtonCount() - 1; i >= 0; --i) {
        TZelvoBrowseButton *button = GetButtons(i);
        button->SetButtonWidth(button->GetNaturalWidth());
        total += button->ButtonWidth();
    }
    // If the row is still too wide, the start moves left by the excess. With left = 41, a room of
    // 304 and a total of 350, x becomes -5 and the row still ends at 345.
    int x = left;
    if (total > room)
        x += room - total; // the deepest folder stays in view
    for (int i = 0; i < ButtonCount(); ++i) {
        TZelvoBrowseButton *button = GetButtons(i);
        button->setGeometry(x, top, button->ButtonWidth(), h);
        x += button->ButtonWidth();
    }
    // The fixed buttons go on top, so that a row which starts too far left passes beneath them.
    fDropDownButton->raise();
    fSearchButton->raise();
    fFavButton->raise();
    fCrumEditSwitchButton->raise();
    fQuickAccessButton->raise();
    // isVisibleTo answers as if the bar itself were shown, so this also works during a layout
    // before the window appears.
    if (fEditButton->isVisibleTo(this)) {
        fEditButton->raise();
        fEdit->raise();
        fQuickAccessEdit->raise();
    }
    placeEdits();
}

void TZelvoBrowse::paintEvent(QPaintEvent *)
{
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends this painter before the image is drawn onto the widget.
        QPainter canvas(&image);
        if (AeroTheme() == 2)
            PaintAeroBox(canvas, rect(), asNone, adTopBottom, fHighColor, 0, true);
        else
            PaintAeroBox(canvas, rect(), asGlass, adTopBottom, fHighColor, 0, false);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

// ---- clicks

void TZelvoBrowse::mouseReleaseEvent(QMouseEvent *event)
{
    TZelvoCustomBrowse::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && fMode == TZelvoBrowseMode::bmBreadCrumbs
        && !fEditorReadOnly) {
        // The rebuild is needed for the text: CreateButtons does not write to the editor while it
        // makes breadcrumbs, so the editor may still hold an older path.
        SwitchMode(TZelvoBrowseMode::bmEditor, nullptr, true);
        SetFocus();
    }
}

void TZelvoBrowse::contextMenuEvent(QContextMenuEvent *event)
{
    fMenu->popup(event->globalPos());
}

// Builds the menu for one crumb, or returns null for a crumb without an item. The menu is a child
// of the bar and is not shown here; showCrumbMenu shows it and arranges its deletion.
QMenu *TZelvoBrowse::CreateCrumbMenu(const TZelvoBrowseButton *crumb)
{
    if (!crumb || !crumb->ZelvoItem())
        return nullptr;
    // The actions hold their own copy: the crumbs are rebuilt whenever the bar shows a folder.
    const std::shared_ptr<TZelvoFile> folder(crumb->ZelvoItem()->Clone());
    auto *menu = new QMenu(this);
    QAction *open = menu->addAction(GetLangText(kTextOpen));
    open->setObjectName(QStringLiteral("Open"));
    connect(open, &QAction::triggered, this, [this, folder] {
        // Cloned once more, because SetFolder takes its item over while the shared copy has to
        // remain for the other action.
        SetFolder(folder->Clone().release(), QString(), true, true);
        DoItemClick();
    });

    AddOpenWithMenu(menu, *folder);

    menu->addSeparator();
    QAction *copy = menu->addAction(GetLangText(kTextCopyPath));
    copy->setObjectName(QStringLiteral("CopyPath"));
    connect(copy, &QAction::triggered, this, [folder] {
        QApplication::clipboard()->setText(folder->GetZelvoPath());
    });
    return menu;
}

void TZelvoBrowse::showCrumbMenu(TZelvoBrowseButton *crumb, const QPoint &globalPos)
{
    QMenu *menu = CreateCrumbMenu(crumb);
    if (!menu)
        return;
    // As a child of the bar the menu would otherwise stay until the bar is destroyed, one more for
    // each right click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void TZelvoBrowse::ButtonItemClick(TZelvoBrowseButton *button)
{
    if (!button || !button->ZelvoItem())
        return;
    CloseDropDown();
    // Cloned first, because SetFolder clears the crumbs, and with them the clicked button and its
    // item.
    std::unique_ptr<TZelvoFile> item = button->ZelvoItem()->Clone();
    SetFolder(item.release(), QString(), true, true);
    DoItemClick();
}

void TZelvoBrowse::EntryClick(TZelvoBrowseButton *entry)
{
    if (!entry || !entry->ZelvoItem())
        return;
    // The clone is made before the drop-down closes, since the entry and its item may go with it.
    std::unique_ptr<TZelvoFile> item = entry->ZelvoItem()->Clone();
    SetFolder(item.release(), QString(), true, true);
    CloseDropDown();
    DoItemClick();
}

void TZelvoBrowse::FavoriteChosen(TZelvoFile *item)
{
    SetFolder(item->Clone().release(), QString(), true, true);
    DoItemClick();
}

void TZelvoBrowse::specialButtonClick(TZelvoBrowseButton *button)
{
    if (button == fCrumEditSwitchButton) {
        // Resolved before the switch, because the rebuild replaces the editor's text. Text that
        // names nothing gives null, and SwitchMode then keeps the current folder; otherwise it
        // takes over the released item.
        std::unique_ptr<TZelvoFile> typed = fEdited ? resolveTyped(Text(), true) : nullptr;
        const TZelvoBrowseMode next = fMode == TZelvoBrowseMode::bmEditor
                                          ? TZelvoBrowseMode::bmBreadCrumbs
                                          : TZelvoBrowseMode::bmEditor;
        SwitchMode(next, typed.release(), true);
    } else if (button == fQuickAccessButton) {
        StartQuickAccess();
    } else if (button == fDropDownButton) {
        DropDownButtonClick();
    } else if (button == fSearchButton) {
        if (OnSearchClick)
            OnSearchClick(this);
    } else if (button == fFavButton) {
        if (fUseFavouriteButton)
            ShowFavorites(button);
        else
            starClick();
    }
}

TFavStarDropDownFrame *TZelvoBrowse::StarFrame() const
{
    return fStarFrame.data();
}

// Puts the shown folder into the quick-access index and opens a frame under the star button to
// edit the entry. While such a frame exists another click does nothing.
void TZelvoBrowse::starClick()
{
    if (!fZelvoFile || fStarFrame)
        return;
    TZelvoFavItem *entry = GlobalFavs().Append(*fZelvoFile);
    if (!entry)
        return;
    auto *frame = new TFavStarDropDownFrame(this);
    frame->hide();
    frame->SetItem(entry);
    frame->Init();
    fStarFrame = frame;
    // The entry is looked up again by its path on close: the index may have dropped it meanwhile.
    const QString path = entry->ZelvoPath();
    QPointer<TZelvoBrowse> self(this);
    TDropDownFrame::ExecuteEx(
        fFavButton,
        [self, path](QWidget *closed, bool cancelled) {
            auto *stars = qobject_cast<TFavStarDropDownFrame *>(closed);
            TZelvoFavItem *item = GlobalFavs().Item(path);
            // The frame is given the entry found just now, or null if it is gone, so that it does
            // not go on with the pointer it was opened with.
            if (stars && stars->Item() != item)
                stars->SetItem(item);
            // A cancelled frame leaves the entry as it was. The star's picture is brought up to
            // date in both cases, provided the bar still exists.
            if (!cancelled && stars && item)
                stars->UpdateItem();
            if (self) {
                self->fFavButton->SetImageIndex(iconIndex(
                    item && item->Starred() > 0 ? "QuickAccessFull" : "QuickAccessEmpty"));
            }
        },
        frame,
        TDropDownFrameOptions(ddFreeOnClose) | ddFocusFrame | ddCloseOnReturnPressed);
    // Refused (within the reopen guard of another drop-down's close): nothing holds the frame.
    if (!TDropDownFrame::DropDownOf(frame)) {
        fStarFrame = nullptr;
        delete frame;
    }
}

void TZelvoBrowse::DropDownButtonClick()
{
    // Clicks that come within TreeReopenGuardMs after the tree rolled up are ignored, so that the
    // click which closed the tree does not open it again at once.
    if (browseNow() - fLastRollUp < TreeReopenGuardMs)
        return;
    if (!fPopupExplorerDropDown)
        fPopupExplorerDropDown = new TPopupExplorerDropDownEx(this);
    fPopupExplorerDropDown->SetTarget(fZelvoFile.get());
    fPopupExplorerDropDown->RollDown(this, this, QPoint(0, 0));
}

void TZelvoBrowse::TreeFolderChosen(std::unique_ptr<TZelvoFile> item)
{
    if (!item)
        return;
    SetFolder(item.release(), QString(), true, true);
    DoItemClick();
}

void TZelvoBrowse::TreeRolledUp()
{
    fLastRollUp = browseNow();
}

// ---- edits

bool TZelvoBrowse::eventFilter(QObject *watched, QEvent *event)
{
    // The hint lies over the quick-access edit and would catch the click meant for it, so the
    // press is turned into a change of focus and consumed.
    if (watched == fHintLabel && event->type() == QEvent::MouseButtonPress) {
        SetFocus();
        return true;
    }
    if (watched != fEdit && watched != fQuickAccessEdit)
        return TZelvoCustomBrowse::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn: {
        // The focus coming back from a pop-up or another window finds the typing as it was:
        // only a user who turns to the editor gets its text selected.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (watched == fEdit && reason != Qt::PopupFocusReason
            && reason != Qt::ActiveWindowFocusReason) {
            // After the click that focused it; a key comes first only by the keyboard.
            if (reason == Qt::MouseFocusReason)
                QTimer::singleShot(0, fEdit, [this] { fEdit->selectAll(); });
            else
                fEdit->selectAll();
        }
        SetHighlighted(true);
        break;
    }
    case QEvent::Enter:
        SetHighlighted(true);
        break;
    case QEvent::FocusOut:
        // A pop-up opening over the edit (its own result list, a menu) is no leaving.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            editExit(static_cast<QWidget *>(watched), static_cast<QFocusEvent *>(event)->reason());
        break;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // True stops the key here and the edit does not see it. False lets it go on, which is how
        // ordinary characters reach the edit.
        if (watched == fEdit ? editorKey(key) : quickAccessKey(key))
            return true;
        // Enter and Escape are swallowed; so is the grave accent when it leaves the bar.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
            || key->key() == Qt::Key_Escape)
            return true;
        break;
    }
    default:
        break;
    }
    return TZelvoCustomBrowse::eventFilter(watched, event);
}

// Runs for both edits. fEdited tells Folder to resolve the text, while fChanged marks a change the
// owner has not heard of yet. editExit clears fChanged when it reports the change and leaves
// fEdited set.
void TZelvoBrowse::editChanged()
{
    if (fSettingText)
        return;
    fEdited = true;
    fChanged = true;
    if (fMode == TZelvoBrowseMode::bmQuickAccess)
        updateQuickAccessList();
}

void TZelvoBrowse::editExit(QWidget *edit, Qt::FocusReason reason)
{
    // A focus moving into the result list keeps quick access.
    if (fDropDownFrame && fDropDownFrame->isAncestorOf(QApplication::focusWidget()))
        return;
    // The path editor that hides as quick access starts hands its focus on: that ends nothing.
    if (edit == fQuickAccessEdit) {
        closeResultList();
        // Nor does the window losing the keyboard for a while (the desktop grabs it while the
        // global key that opened quick access is down): the edit has it again when it comes back.
        if (fMode == TZelvoBrowseMode::bmQuickAccess && reason != Qt::ActiveWindowFocusReason)
            SwitchMode(fOldBrowseMode, nullptr, false);
    }
    // The owner hears of the typing once, when the editor is left, and not for each key. The flag
    // is cleared before the call, so a change of focus caused by the handler does not report the
    // same change again.
    if (fChanged && OnEditorChanged) {
        fChanged = false;
        OnEditorChanged(this);
    }
}

namespace {

// Whether a key would change an edit's text: typed characters, deleting, cutting, pasting, undo
// and redo. Moving, selecting and copying change nothing.
bool isEditingKey(const QKeyEvent *event)
{
    // Asked as standard keys, so that the shortcuts of the platform in use are covered.
    static constexpr QKeySequence::StandardKey kEditing[] = {QKeySequence::Paste,
                                                             QKeySequence::Cut,
                                                             QKeySequence::Undo,
                                                             QKeySequence::Redo,
                                                             QKeySequence::Delete,
                                                             QKeySequence::Backspace,
                                                             QKeySequence::DeleteStartOfWord,
                                                             QKeySequence::DeleteEndOfWord,
                                                             QKeySequence::DeleteEndOfLine,
                                                             QKeySequence::DeleteCompleteLine};
    for (QKeySequence::StandardKey key : kEditing) {
        if (event->matches(key))
            return true;
    }
    const int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Return
        || key == Qt::Key_Enter)
        return true;
    // A character counts as typing when it is printable and neither Ctrl nor Meta is held. Alt is
    // not tested, so a character that is entered with Alt counts too.
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint()
           && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

} // namespace

bool TZelvoBrowse::editorKey(QKeyEvent *event)
{
    // Read-only: none of the editor's key rules, and no key that would change the text.
    if (fEditorReadOnly)
        return isEditingKey(event);
    const int key = event->key();
    if (key == Qt::Key_Shift) {
        const qint64 now = browseNow();
        // Two taps less than 400 ms apart count as a double tap: taps at 1000 and 1300 fire. The
        // stored time is then set far back, so that a third tap at 1400 begins a new pair. The
        // repeats of a held key do not fire.
        if (!event->isAutoRepeat() && now - fLastShiftTap < 400 && OnDblShift) {
            fLastShiftTap = -1000000;
            OnDblShift(this);
            return true;
        }
        fLastShiftTap = now;
        return false;
    }
    // Any other key breaks the pair: Shift, a letter and Shift again is no double tap.
    fLastShiftTap = -1000000;
    if (key == Qt::Key_Backtab
        || (key == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier))) {
        if (!OnDblShift)
            return false;
        OnDblShift(this);
        // The key goes on from where the owner put the focus, as if pressed there.
        QWidget *now = QApplication::focusWidget();
        // With the focus still in this edit, sending the key on would bring it straight back into
        // this function.
        if (!now || now == fEdit)
            return false;
        QCoreApplication::sendEvent(now, event);
        return true;
    }
    // The key left of 1 on a US keyboard (virtual-key code 192).
    if ((key == Qt::Key_QuoteLeft || event->nativeVirtualKey() == 192) && OnDblShift) {
        OnDblShift(this);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        fEdit->HideSuggestions();
        enterPressed(event->modifiers());
        return true;
    }
    if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        fEdit->HideSuggestions();
        // Leaving relies on OnDblShift to move the focus to the owner, so without a handler the
        // editor stays open. The key is consumed either way.
        if (OnDblShift)
            leaveEditor();
        return true;
    }
    return false;
}

void TZelvoBrowse::leaveEditor()
{
    fEdit->HideSuggestions();
    // Cleared before the focus moves: editExit then reports no change, and Folder no longer
    // resolves the abandoned text.
    fEdited = false;
    fChanged = false;
    // The owner takes the focus first: a focused editor that hides would hand it on to whatever
    // comes next in the window.
    if (OnDblShift)
        OnDblShift(this);
    SwitchMode(TZelvoBrowseMode::bmBreadCrumbs, nullptr, true);
    // The switch to breadcrumbs does not write to the editor, so the abandoned text is replaced by
    // the shown folder's path here.
    SetEditorText(editorTextFor());
}

// Offers the text to the owner first (beforeExecute true), who can end the matter with handled.
// Otherwise it is tried as a path, and an existing item is opened. If that finds nothing, the
// owner gets the text a second time with beforeExecute false.
void TZelvoBrowse::enterPressed(Qt::KeyboardModifiers shift)
{
    QString text = fEdit->text();
    if (!fSpecification.isEmpty()) {
        const qsizetype slash = text.lastIndexOf(u'/');
        if (slash >= 0 && text.mid(slash + 1) == fSpecification)
            text = folderPart(text);
    }
    if (text.startsWith(u'"'))
        text.remove(0, 1);
    if (text.endsWith(u'"'))
        text.chop(1);
    bool handled = false;
    DoTextAction(text, shift, true, handled);
    if (handled)
        return;
    // A path from the home folder or the shown one is tried as the absolute path it names.
    QString path = TypedPathBase && !text.contains(QLatin1String(":/"))
                       ? TypedPathTarget(text, TypedPathBase())
                       : text;
    // Short texts keep their slash: "/a/" has 3 characters and stays, "/ab/" becomes "/ab", and
    // the root is left alone. The text and the path are trimmed separately, because the path is
    // tried and the text goes back to the owner.
    if (text.size() > 3 && text.endsWith(u'/'))
        text.chop(1);
    if (path.size() > 3 && path.endsWith(u'/'))
        path.chop(1);
    // Only a path is tried: a bare word goes back to the owner.
    std::unique_ptr<TZelvoFile> item;
    if (path.startsWith(u'/') || path.contains(QLatin1String(":/"))) {
        item = resolveTyped(path, false);
        if (item && !item->GetFileExists())
            item.reset();
        // A second attempt for a path that the folders gave no existing item for, although it is
        // there on disk: the disk item is made directly and has to pass the same test.
        if (!item && path.startsWith(u'/') && QFileInfo::exists(path)) {
            item.reset(TZelvoDiskFile::CreateFromZelvoPath(path, perExists));
            if (item && !item->GetFileExists())
                item.reset();
        }
    }
    if (item) {
        SetFolder(item.release(), QString(), true, true);
        // The owner's handler may destroy the bar, so self is tested before any member is used
        // again.
        QPointer<TZelvoBrowse> self(this);
        DoItemClick();
        // Done with the editor: the owner's list goes on from the opened folder.
        if (self && OnDblShift && fEdit->hasFocus())
            leaveEditor();
        return;
    }
    // The owner gets the text as typed, not the path made from it, since it may be a command.
    handled = false;
    DoTextAction(text, shift, false, handled);
}

bool TZelvoBrowse::quickAccessKey(QKeyEvent *event)
{
    const int key = event->key();
    QListWidget *rows = fDropDownFrame ? fDropDownFrame->lbItems() : nullptr;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (fDropDownFrameShown && rows && rows->currentItem())
            QuickAccessAction(this, TFavLocateDropDownListBox::ItemOf(rows->currentItem()), 0);
        return true;
    }
    // Ctrl+1 opens the hit at index 0 and Ctrl+9 the one at index 8; a digit beyond the end of the
    // list opens nothing. The mask looks at Shift, Ctrl and Alt alone, so other flags, such as the
    // one for the keypad, do not matter.
    if (key >= Qt::Key_1 && key <= Qt::Key_9
        && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
               == Qt::ControlModifier) {
        const int index = key - Qt::Key_1;
        if (fDropDownFrameShown && index < int(fList.size()))
            QuickAccessAction(this, fList[size_t(index)], 0);
        return false;
    }
    if (key == Qt::Key_Escape) {
        closeResultList();
        if (OnDblShift)
            OnDblShift(this);
        return true;
    }
    if (key == Qt::Key_Down && fDropDownFrameShown && rows) {
        if (rows->currentRow() < rows->count() - 1)
            rows->setCurrentRow(rows->currentRow() + 1);
        // The edit loses the focus by this, but editExit finds it inside the result frame and
        // keeps quick access open.
        rows->setFocus();
        return true;
    }
    return false;
}

// Runs for each change in the quick-access edit: it finds the hits anew, opens the result frame if
// it is not open and fits its height to the number of hits. The frame is made on first use and
// kept for the following searches.
void TZelvoBrowse::updateQuickAccessList()
{
    fHintLabel->hide();
    fList.clear();
    GlobalFavs().Find(fQuickAccessEdit->text(), fList);
    if (!fDropDownFrame) {
        fDropDownFrame = new TFavLocateDropDownFrame(this);
        fDropDownFrame->hide();
        fDropDownFrame->SetOnAction([this](QObject *sender, TZelvoFavItem *item, int kind) {
            QuickAccessAction(sender, item, kind);
        });
    }
    if (!fDropDownFrameShown) {
        fDropDownFrame->resize(fQuickAccessEdit->width(), fDropDownFrame->height());
        QPointer<TZelvoBrowse> self(this);
        TDropDownFrame::ExecuteEx(
            fQuickAccessEdit,
            [self](QWidget *, bool) {
                if (self)
                    self->fDropDownFrameShown = false;
            },
            fDropDownFrame,
            TDropDownFrameOptions(ddNoCloseOnHostFocus) | ddOpenByTyping);
        // Refused: the next key tries again.
        fDropDownFrameShown = TDropDownFrame::DropDownOf(fDropDownFrame) != nullptr;
    }
    fDropDownFrame->SetItems(fList);
    const QWidget *main = window();
    // The list may take up to three quarters of the window. With a height of 800 and rows of 40
    // that is 15 rows, so 20 hits give 15 * 40 + 8 = 608 pixels. No hits still leave room for one
    // row, and the lower limit of 1 keeps the range given to clamp valid.
    const int rowsMax
        = std::max(1, int(std::nearbyint(0.75 * (main ? main->height() : 600) / ScaleForDpi(40))));
    const int rowCount = std::clamp(int(fList.size()), 1, rowsMax);
    const int height = ScaleForDpi(40 * rowCount + 8);
    fDropDownFrame->resize(fDropDownFrame->width(), height);
    // The frame sits inside a drop-down window of its own, which has to follow the new height.
    if (TDropDownFrame *host = TDropDownFrame::DropDownOf(fDropDownFrame))
        host->resize(host->width(), height);
    // Typing goes on in the edit, wherever the focus went when the list opened.
    fQuickAccessEdit->setFocus();
}

void TZelvoBrowse::closeResultList()
{
    if (fDropDownFrameShown && fDropDownFrame)
        TDropDownFrame::CloseFrame(fDropDownFrame);
    fDropDownFrameShown = false;
}

// Handles a choice in the result list: 0 opens the hit and leaves quick access, 1 returns to the
// edit, and other values just close the list.
void TZelvoBrowse::QuickAccessAction(QObject *, TZelvoFavItem *item, int kind)
{
    switch (kind) {
    case 0:
        if (item) {
            std::unique_ptr<TZelvoFile> file = resolveTyped(item->ZelvoPath(), true);
            if (!file) {
                // A vanished folder leaves the index only when the user says so.
                const auto answer = QMessageBox::question(
                    this,
                    QApplication::applicationDisplayName(),
                    QStringLiteral("The path is not found and may have been deleted. Remove from "
                                   "Quick Locate index?"));
                if (answer == QMessageBox::Yes)
                    item->SetRemoved(true);
            } else {
                item->SetUsed();
                // The bar does not show the hit by itself; it follows when the owner sets the
                // folder. The item is freed at the end of this block, so a handler has to clone
                // what it wants to keep.
                if (OnItemClick)
                    OnItemClick(this, file.get());
            }
        }
        closeResultList();
        // The owner takes the focus. The edit then loses it, and editExit returns the bar to the
        // mode it had before.
        if (OnDblShift)
            OnDblShift(this);
        break;
    case 1:
        fQuickAccessEdit->setFocus();
        break;
    default:
        closeResultList();
        break;
    }
}

// ---- drops

void TZelvoBrowse::DropFiles(TZelvoFolder *files, const QPoint &point, TCommonDropEffect effect)
{
    // In breadcrumb mode a drop goes to the folder of the crumb under the pointer. Between crumbs
    // and in the other modes it goes to the shown folder, or to the typed one if the text
    // resolves. The point arrives in screen coordinates and is mapped to the bar first.
    TZelvoFile *target = nullptr;
    if (fMode == TZelvoBrowseMode::bmBreadCrumbs) {
        if (TZelvoBrowseButton *button = GetButtonAt(mapFromGlobal(point)))
            target = button->ZelvoItem();
    }
    if (!target)
        target = Folder();
    if (target)
        target->DropFiles(files, effect, fContainer);
}

// ---------------------------------------------------------------------------------------------
// The operation dialog's destination bar

namespace {

// The path bar in editor mode behind the operation dialog's bar interface.
class TBrowseOperationPathBar : public TOperationPathBar
{
public:
    explicit TBrowseOperationPathBar(QWidget *parent)
        : TOperationPathBar(parent)
        , fBrowse(new TZelvoBrowse(this))
    {
        setObjectName(QStringLiteral("PathBar"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(fBrowse);
        setFocusProxy(fBrowse->Editor());
        // The destination is one of the dialog's fields.
        fBrowse->SetEditorTabStop(true);
        fBrowse->SwitchMode(TZelvoBrowseMode::bmEditor, nullptr, true);
        fBrowse->OnItemClick = [this](QObject *, TZelvoFile *) {
            emit OnItemClick();
            // The flag is set when Enter offers its text and is used up here, so Enter on a valid
            // path confirms the dialog once the folder is set. A click on a crumb finds it false
            // and just reports the folder.
            if (std::exchange(fEnterPressed, false))
                pressDefaultButton();
        };
        fBrowse->OnEditorChanged = [this](QObject *) {
            emit OnEditorChanged();
        };
        // Enter in the bar confirms the dialog, as in any other of its fields: after the bar took
        // a typed folder (the item click above), or at once for a name that is no path.
        fBrowse->OnTextAction =
            [this](QObject *, const QString &, Qt::KeyboardModifiers, bool beforeExecute, bool &) {
                fEnterPressed = beforeExecute;
                if (!beforeExecute)
                    pressDefaultButton();
            };
        // Asked before the bar's own filter, which keeps Escape from the panel it sits in: in a
        // dialog, Escape in the bar cancels the dialog as in any other of its fields.
        fBrowse->Editor()->installEventFilter(this);
    }

    // Qt asks the filter installed last first. This one is installed after the bar's constructor
    // has installed its own, and returning true keeps the key from the bar's filter as well.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
            && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
            if (auto *dialog = qobject_cast<QDialog *>(window())) {
                dialog->reject();
                return true;
            }
        }
        // A destination that cannot be typed (the link dialog's) takes no Enter of its own: the
        // dialog is confirmed as from any other field.
        if (event->type() == QEvent::KeyPress && fBrowse->Editor()->isReadOnly()) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                pressDefaultButton();
                return true;
            }
        }
        return TOperationPathBar::eventFilter(watched, event);
    }

    void SetFolder(const TZelvoFile *folderItem, const QString &specification) override
    {
        // The cast is needed for the signature alone: with transferOwner false the bar clones the
        // item and leaves the caller's alone.
        fBrowse->SetFolder(const_cast<TZelvoFile *>(folderItem), specification, false, true);
        // SetFolder returns early when the folder is unchanged and then ignores the specification,
        // so it is set separately.
        fBrowse->SetSpecification(specification);
        if (fBrowse->Mode() != TZelvoBrowseMode::bmEditor)
            fBrowse->SwitchMode(TZelvoBrowseMode::bmEditor, nullptr, true);
    }
    // Resolves typed text although the method is const, so a pointer from an earlier call may be
    // invalid after this one.
    const TZelvoFile *FolderItem() const override { return fBrowse->Folder(); }

    QString Specification() const override { return fBrowse->Specification(); }
    void SetSpecification(const QString &value) override { fBrowse->SetSpecification(value); }
    // The raw text including quotes, unlike the bar's own Text, which removes them.
    QString Text() const override { return fBrowse->Editor()->text(); }
    bool Edited() const override { return fBrowse->Edited(); }
    void SetEditorReadOnly(bool value) override
    {
        // The dialog's destination stays an editor, read-only or not.
        fBrowse->SetEditorReadOnly(value);
        if (fBrowse->Mode() != TZelvoBrowseMode::bmEditor)
            fBrowse->SwitchMode(TZelvoBrowseMode::bmEditor, nullptr, true);
    }
    void SetHighlightColor(TColor value) override { fBrowse->SetHighColor(value); }

private:
    // Clicks the first default button of the window that is enabled and visible, and does nothing
    // if there is none. The search is made when the timer fires, so a button enabled by the bar's
    // last report is found. The timer is bound to this object and lapses if the bar is destroyed
    // first.
    void pressDefaultButton()
    {
        // Later, when the bar has finished with the key.
        QTimer::singleShot(0, this, [this] {
            for (QPushButton *button : window()->findChildren<QPushButton *>()) {
                if (button->isDefault() && button->isEnabled() && button->isVisible()) {
                    button->click();
                    return;
                }
            }
        });
    }

    TZelvoBrowse *fBrowse;
    bool fEnterPressed = false;
};

} // namespace

void RegisterPathBarForOperationDialog()
{
    // The lambda captures nothing, so it stays usable for as long as it is registered. Each call
    // makes a new bar as a child of the given parent, which then owns it.
    SetOperationPathBarFactory(
        [](QWidget *parent) -> TOperationPathBar * { return new TBrowseOperationPathBar(parent); });
}

void UnregisterPathBarForOperationDialog()
{
    SetOperationPathBarFactory(nullptr);
}
