/*
 * Shows a searchable window with one row per bar command or help topic, and answers the quick-help
 * query for the bar button under the pointer. The window's constructor loads the help topics,
 * builds the rows in Render and then starts the timer that leads to Search. Search only shows or
 * hides existing rows by their tag text, and layoutEntries stacks those left. A row keeps the bar
 * item and wiki address that its two buttons read when clicked. Both the rows and the quick help
 * derive a topic name from the item name and fall back to an address made from the original title.
 */
#include "tools/toolbar/tzelvotoolswiki.h"

#include "controls/icons/thiresicon.h"
#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "foundation/browserlauncher.h"
#include "foundation/languages.h"
#include "tools/toolbar/zelvocommandhelp.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvobarmanager.h"
#include "tools/tzelvotoolbar.h"
#include "tools/zelvoshortcuts.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Two pixels above and below the 44 pixel high button and memo: 2 + 44 + 2.
constexpr int kEntryHeight = 48;

// Sets both roles because plain widgets paint their background with Window and text edits with
// Base. A child widget does not fill its own background unless autoFillBackground is on.
void whiten(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

// Searches the toolbar's "name=title" lines for the item's name. The equals sign is part of the
// prefix, so an item "abc" does not pick up a line "abcd=Title". The first matching line wins,
// even with nothing after the sign; without a match, or without a toolbar, the current caption is
// used. A null item gives an empty string.
QString OriginalTitleOf(const TZelvoToolbar *toolbar, const TZelvoBarItem *item)
{
    if (!item)
        return {};
    if (toolbar) {
        const QString prefix = item->Name() + u'=';
        for (const QString &line : toolbar->OriginalTitles()) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
    }
    return item->Caption();
}

// TZelvoToolWiki

TZelvoToolWiki::TZelvoToolWiki(QWidget *parent)
    : QFrame(parent)
    , fButton(new TAeroButton(this))
    , fWikiButton(new TAeroButton(this))
    , fLabel(new QLabel(this))
    , fMemo(new QPlainTextEdit(this))
{
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(kEntryHeight);
    fLabel->hide();
    fButton->setGeometry(4, 2, 200, 44);
    fButton->SetDrawEdges(true);
    fMemo->setGeometry(210, 2, 300, 44);
    fMemo->setReadOnly(true);
    fMemo->setFrameShape(QFrame::NoFrame);
    fMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    whiten(fMemo);
    fWikiButton->setGeometry(520, 2, 75, 26);
    fWikiButton->SetDrawEdges(true);
    fWikiButton->SetCaption(QStringLiteral("Wiki"));
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    fWikiButton->SetImages(icons->SmallImageList());
    fWikiButton->SetImageIndex(icons->GetImageListIndex(QStringLiteral("Help")));
}

void TZelvoToolWiki::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Designed for 698 pixels: the memo keeps its right gap, the wiki button its right place.
    const int rightGap = 698 - 510;
    // At the design width of 698 the memo gets 698 - 210 - 188 = 300 pixels and the button sits at
    // 520, as in the constructor. Both lower limits take hold below a width of 438, where the memo
    // stays 40 wide and the button stays at 260, so they never overlap.
    fMemo->setGeometry(210, 2, std::max(40, width() - 210 - rightGap), 44);
    fWikiButton->move(std::max(260, width() - (698 - 520)), 2);
}

// TZelvoToolsWiki

TZelvoToolsWiki::TZelvoToolsWiki(QWidget *parent, TZelvoToolbar *toolbar)
    : QDialog(parent,
              Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                  | Qt::WindowCloseButtonHint)
    , fToolbar(toolbar)
{
    setObjectName(QStringLiteral("TZelvoToolsWiki"));
    setSizeGripEnabled(true);
    whiten(this);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    top->setFixedHeight(86);
    whiten(top);
    auto *picture = new QLabel(top);
    picture->setGeometry(8, 8, 64, 64);
    if (const THiResIcon *help = GlobalIconLibrary()->GetIcon(QStringLiteral("Help2"), ic64))
        picture->setPixmap(QPixmap::fromImage(help->Handle()));
    Label1 = new QLabel(top);
    Label1->setObjectName(QStringLiteral("Label1"));
    EdSearch = new QLineEdit(top);
    EdSearch->setObjectName(QStringLiteral("EdSearch"));
    EdSearch->setPlaceholderText(QStringLiteral("Type your query here"));
    Button1 = new QPushButton(top);
    Button1->setObjectName(QStringLiteral("Button1"));
    // A push button in a dialog is auto-default, so Enter in the search field would click this one
    // and clear the query.
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(top);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(EdSearch, 1);
    searchRow->addWidget(Button1);
    searchRow->addStretch();
    searchRow->addWidget(Button2);
    auto *texts = new QVBoxLayout;
    texts->addWidget(Label1);
    texts->addLayout(searchRow);
    auto *topLayout = new QHBoxLayout(top);
    // The left margin keeps the texts clear of the picture, which is placed by hand and ends at
    // 72.
    topLayout->setContentsMargins(80, 8, 8, 8);
    topLayout->addLayout(texts);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutEntries sizes the content itself, so the scroll area must not stretch it to the
    // viewport.
    ScrollBox1->setWidgetResizable(false);
    whiten(ScrollBox1->viewport());
    fContent = new QWidget;
    whiten(fContent);
    ScrollBox1->setWidget(fContent);
    ScrollBox1->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(line);
    layout->addWidget(ScrollBox1, 1);
    resize(718, 422);
    if (parent)
        move(parent->geometry().center() - rect().center());

    // Each change of the text restarts the timer, so a search runs 100 ms after the last keystroke
    // and not for every letter.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TZelvoToolsWiki::Search);
    connect(EdSearch, &QLineEdit::textChanged, this, [this] { Timer1->start(); });
    // Clearing a filled field emits textChanged, which brings the rows back through the timer.
    connect(Button1, &QPushButton::clicked, this, [this] { EdSearch->clear(); });
    connect(Button2, &QPushButton::clicked, this, [] { openAddress(GetLangText(40639)); });

    Translate();
    // Must come before Render, which reads the loaded topics.
    LoadCommandHelp();
    Render();
    Timer1->start();
}

TZelvoToolsWiki::~TZelvoToolsWiki() = default;

// Makes a new window on each call. It deletes itself on close, so the returned pointer must not be
// used after that.
TZelvoToolsWiki *TZelvoToolsWiki::Open(QWidget *owner)
{
    auto *browser = new TZelvoToolsWiki(owner, GlobalToolbar());
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->show();
    browser->raise();
    browser->activateWindow();
    return browser;
}

// An address that fails the check is dropped silently. OpenAddress, when set, takes the place of
// the browser.
void TZelvoToolsWiki::openAddress(const QString &url)
{
    if (!IsOpenableHelpAddress(url))
        return;
    if (OpenAddress)
        OpenAddress(url);
    else
        OpenURL(url, true);
}

// Sets the window title and header texts; the rows keep the captions they got in Render.
void TZelvoToolsWiki::Translate()
{
    setWindowTitle(GetLangText(41163));
    Label1->setText(GetLangText(41164));
    Button1->setText(GetLangText(40783));
    Button2->setText(GetLangText(41165));
}

// Appends an empty row, owned by fContent; the order of fEntries is the order on screen. The click
// handlers read the row's fields at the click, so the caller may fill them afterwards.
TZelvoToolWiki *TZelvoToolsWiki::addEntry()
{
    auto *entry = new TZelvoToolWiki(fContent);
    fEntries.append(entry);
    // The memo would take the wheel for its own few lines.
    entry->fMemo->viewport()->installEventFilter(this);
    connect(
        entry->fWikiButton, &TAeroButton::OnClick, this, [entry] { openAddress(entry->WikiURL); });
    connect(entry->fButton, &TAeroButton::OnClick, this, [entry] {
        // The command runs as a click on its bar button does; an extra topic has none.
        if (TZelvoBarItem *item = entry->fItem; item && item->Enabled())
            item->Click();
    });
    return entry;
}

// Works in two passes: first the manager's commands, then the help topics no command has covered.
// Rows are only appended, so this is meant to run once per window.
void TZelvoToolsWiki::Render()
{
    TZelvoBarManager *manager = fToolbar ? fToolbar->Manager() : nullptr;
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    QSet<QString> commandTopics;
    // WikiTitle must be set before this is called, since the default address is made from it.
    // Without a topic the memo stays empty.
    const auto fill = [](TZelvoToolWiki *entry, const TCommandHelpTopic *topic) {
        if (topic) {
            entry->fMemo->setPlainText(topic->Help);
            entry->WikiURL = topic->Wiki;
        }
        if (entry->WikiURL.isEmpty())
            entry->WikiURL = DefaultCommandWikiAddress(entry->WikiTitle);
    };
    if (manager) {
        // The loop skips items with continue and never returns, so the matching EndUpdate is
        // always reached.
        manager->BeginUpdate();
        for (TZelvoBarItem *item : manager->Items()) {
            if (!item->IsLargeButton() || item->IsUserButton())
                continue;
            const QString iconName = fToolbar->IconNameOf(item->Name());
            if (iconName.isEmpty())
                continue;
            TZelvoToolWiki *entry = addEntry();
            entry->fItem = item;
            // Topics are named without the item's three-character prefix: "abcCopy" looks up
            // "Copy" and is remembered as "copy", so the second pass skips a topic "COPY" too.
            entry->WikiName = item->Name().mid(3);
            entry->WikiTitle = OriginalTitleOf(fToolbar, item);
            commandTopics.insert(entry->WikiName.toLower());
            entry->ShortCut = ShortCutToText(item->ShortCut());
            // The mnemonic mark would show in the row and break up words for the search: "C&opy"
            // with Ctrl+C becomes "Copy (Ctrl+C)".
            QString caption = QString(item->Caption()).remove(u'&');
            if (!entry->ShortCut.isEmpty())
                caption += QStringLiteral(" (%1)").arg(entry->ShortCut);
            entry->fButton->SetImages(icons->LargeImageList());
            entry->fButton->SetImageIndex(icons->GetImageListIndex(iconName));
            entry->fButton->SetCaption(caption);
            entry->fButton->setEnabled(item->Enabled());
            const TCommandHelpTopic *topic = CommandHelpTopic(entry->WikiName);
            fill(entry, topic);
            const QString keywords = topic ? topic->Keywords : QString();
            entry->fTags = keywords + u',' + caption + item->Hint()
                           + (topic ? topic->Help : QString()) + item->Name();
        }
        manager->EndUpdate();
    }
    for (const TCommandHelpTopic &topic : CommandHelpTopics()) {
        if (commandTopics.contains(topic.Name.toLower()))
            continue;
        TZelvoToolWiki *entry = addEntry();
        entry->WikiTitle = topic.Name;
        // The title keeps its spaces and the name loses them: "Quick View" gives "QuickView". Both
        // go into the tags, so either spelling is found.
        entry->WikiName = QString(topic.Name).remove(u' ');
        entry->ShortCut = topic.ShortCut;
        QString caption = entry->WikiTitle;
        if (!entry->ShortCut.isEmpty())
            caption += QStringLiteral(" (%1)").arg(entry->ShortCut);
        const QString iconName = topic.Icon.isEmpty() ? QStringLiteral("Help2") : topic.Icon;
        entry->fButton->SetImages(icons->LargeImageList());
        entry->fButton->SetImageIndex(icons->GetImageListIndex(iconName));
        entry->fButton->SetCaption(caption);
        fill(entry, &topic);
        entry->fTags
            = topic.Keywords + u',' + caption + topic.Help + entry->WikiTitle + entry->WikiName;
    }
    layoutEntries();
}

void TZelvoToolsWiki::Search()
{
    // A direct call makes a pending timed search needless.
    Timer1->stop();
    const QString query = EdSearch->text();
    // The query is matched as one piece, ignoring case: "copy file" needs exactly that run of
    // characters in the tags. An empty query shows every row.
    for (TZelvoToolWiki *entry : std::as_const(fEntries))
        entry->setVisible(query.isEmpty() || entry->fTags.contains(query, Qt::CaseInsensitive));
    layoutEntries();
}

int TZelvoToolsWiki::VisibleCount() const
{
    int count = 0;
    // Asks for visibility relative to fContent, so the count is right even while the window itself
    // is not shown.
    for (const TZelvoToolWiki *entry : fEntries)
        count += entry->isVisibleTo(fContent) ? 1 : 0;
    return count;
}

// Closes the gaps hidden rows leave: three visible rows get the tops 0, 48 and 96, and the content
// becomes 144 high. Tests isHidden, as isVisible would be false for every row before the window is
// shown.
void TZelvoToolsWiki::layoutEntries()
{
    const int width = std::max(300, ScrollBox1->viewport()->width() - 20);
    int top = 0;
    for (TZelvoToolWiki *entry : std::as_const(fEntries)) {
        if (entry->isHidden())
            continue;
        entry->setGeometry(0, top, width, kEntryHeight);
        top += entry->height();
    }
    fContent->resize(width, top);
}

bool TZelvoToolsWiki::event(QEvent *event)
{
    // The layout waits for the next turn of the event loop, because layoutEntries reads the
    // viewport's width and the scroll area gets its new size only after this event is handled.
    if (event->type() == QEvent::WindowActivate)
        EdSearch->setFocus(Qt::ActiveWindowFocusReason);
    else if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        QTimer::singleShot(0, this, [this] { layoutEntries(); });
    return QDialog::event(event);
}

// Watches the list's viewport and every memo's viewport. Returning true consumes the wheel event,
// so a memo does not scroll its own text as well.
bool TZelvoToolsWiki::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        // The wheel's distance in pixels, whatever entry is under the pointer.
        auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = ScrollBox1->verticalScrollBar();
        const int step
            = wheel->pixelDelta().y() != 0 ? wheel->pixelDelta().y() : wheel->angleDelta().y();
        // A positive step means up and is subtracted: a usual notch of 120 at position 100 would
        // give -20 and is held at the minimum.
        bar->setValue(std::clamp(bar->value() - step, bar->minimum(), bar->maximum()));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TZelvoToolsWiki::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// TToobarQuickHelpHandler

bool TToobarQuickHelpHandler::GetHelpInfo(QWidget *control,
                                          const QPoint &screenPoint,
                                          QString &hintId,
                                          QString &title,
                                          QString &hint,
                                          QString &wiki,
                                          QString &imageName,
                                          int &imageIndex)
{
    // Cleared first because two later exits return true with nothing filled in: no link under the
    // point, or no help for the command. False means that the control does not belong to a bar.
    hintId.clear();
    title.clear();
    hint.clear();
    wiki.clear();
    imageName.clear();
    // The bar window, or one of the buttons it holds.
    TZelvoBarControl *barControl = nullptr;
    // Climbs from the control through its parents until a bar control is met.
    for (QWidget *w = control; w && !barControl; w = w->parentWidget())
        barControl = qobject_cast<TZelvoBarControl *>(w);
    if (!barControl)
        return false;
    TZelvoBar *bar = barControl->Bar();
    // LinkAt gets the point in the bar's own coordinates, not those of the child the search began
    // at.
    const int link = barControl->LinkAt(barControl->mapFromGlobal(screenPoint));
    if (link < 0)
        return true;
    const TZelvoBarItem *item = bar->ItemLinks().At(link).Item;
    QString help;
    QString topicWiki;
    if (!FindCommandHelp(item->Name().mid(3), help, topicWiki))
        return true;
    TZelvoToolbar *toolbar = GlobalToolbar();
    hintId = item->Name();
    title = item->Caption();
    hint = help;
    // The balloon's link opens in the browser: only a web address of the file is taken.
    wiki = IsOpenableHelpAddress(topicWiki)
               ? topicWiki
               : DefaultCommandWikiAddress(OriginalTitleOf(toolbar, item));
    imageName = toolbar->IconNameOf(item->Name());
    // The picture is given by name; the index keeps whatever value the caller passed in.
    Q_UNUSED(imageIndex);
    return true;
}
