/*
 * Runs a pop-up list that narrows while the user types and walks separated names level by level.
 * Open sizes the window and fills the list; keys and clicks then arrive through the event filter,
 * and UpdateList filters, selects a row and sets the edit text. fPrefix holds the levels already
 * passed, so a full name is fPrefix plus the selected entry. closeUpAndHide ends in CloseUp, where
 * a descendant takes the choice, while hidePopup takes nothing. fSettingText marks the code's own
 * changes, so they do not count as user input.
 */
#include "controls/tautocompletepopup.h"

#include "controls/combobutton.h"
#include "controls/tfloatgridedit.h"
#include "controls/tlistbox2.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <numeric>

namespace {

// The most rows the list shows before it scrolls.
constexpr int MaxRows = 20;
// The widest the popup grows to fit its entries.
constexpr int MaxWidth = 200;

bool isPrintableKey(const QKeyEvent *event, QChar &c)
{
    // Shift is allowed. Keys whose text is a control character, such as Enter or Backspace, fail
    // the test below and leave c unchanged.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    if (text.size() != 1 || !text[0].isPrint())
        return false;
    c = text[0];
    return true;
}

} // namespace

// Splits the line after its last separator and lists the next level of the items that start with
// it. With "Net.In", "Net.Out" and "Node", the line "net." gives the prefix "net." and the entries
// "In" and "Out" with numbers 0 and 1. The line "n" gives "Net" with number 0 and "Node" with
// number 2.
TAutoCompleteFilter
FilterAutoCompleteItems(const TComboItems &items, const QString &line, const QString &chars)
{
    TAutoCompleteFilter result;
    QString wanted = line;
    // An exact item shows everything again, so that the user sees the alternatives.
    for (int i = 0; i < items.Count() && !wanted.isEmpty(); ++i) {
        // Case counts here, unlike in the filter below: "Net.In" lists everything while "net.in"
        // still filters. Clearing the text also ends the loop.
        if (items.Strings(i) == wanted)
            wanted.clear();
    }
    // The position just after the last separator, 4 for "net.in"; it stays 0 when there is none.
    qsizetype cut = 0;
    for (qsizetype i = wanted.size() - 1; i >= 0; --i) {
        if (chars.contains(wanted[i])) {
            cut = i + 1;
            break;
        }
    }
    result.prefix = wanted.left(cut);

    struct Entry
    {
        QString text;
        qint64 number;
        QString key; // lower-cased once: comparing these is cheaper than comparing without case
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(wanted.isEmpty() ? items.Count() : 64));
    for (int i = 0; i < items.Count(); ++i) {
        QString item = items.Strings(i);
        // Without a filter the items keep their full names and are not cut into levels. Those
        // equal without case are still merged below.
        if (wanted.isEmpty()) {
            QString key = item.toLower();
            entries.push_back({std::move(item), i, std::move(key)});
            continue;
        }
        if (!item.startsWith(wanted, Qt::CaseInsensitive))
            continue;
        // Drops the levels in the prefix and stops at the next separator, so one entry can stand
        // for many items.
        QString entry = item.mid(cut);
        for (qsizetype j = 0; j < entry.size(); ++j) {
            if (chars.contains(entry[j])) {
                entry.truncate(j);
                break;
            }
        }
        QString key = entry.toLower();
        entries.push_back({std::move(entry), i, std::move(key)});
    }
    // Sorted without case; of the entries equal without case the one of the first item is kept.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.key != b.key ? a.key < b.key : a.number < b.number;
    });
    // std::unique drops only neighbours, so it depends on the sort by the same key.
    entries.erase(std::unique(entries.begin(),
                              entries.end(),
                              [](const Entry &a, const Entry &b) { return a.key == b.key; }),
                  entries.end());
    result.texts.reserve(qsizetype(entries.size()));
    result.objects.reserve(entries.size());
    for (Entry &entry : entries) {
        result.texts.append(std::move(entry.text));
        result.objects.push_back(entry.number);
    }
    // Tells the key and mouse handlers that an entry may be a level rather than a whole item.
    // Merged entries lower the count as well.
    result.partial = result.texts.size() < items.Count();
    return result;
}

TAutoCompletePopup::TAutoCompletePopup(QWidget *owner)
    : QWidget(owner, Qt::Popup)
    , fOwner(owner)
{
    // A popup is a window, and windows take over the parent's font and palette only with this
    // attribute.
    setAttribute(Qt::WA_WindowPropagation);
    Header = new QWidget(this);
    Header->resize(Header->width(), 16);
    Header->setAutoFillBackground(true);
    Header->setBackgroundRole(QPalette::Base);
    EdtPaintBox = new QWidget(Header);
    BtnPaintBox = new QWidget(Header);
    Editor = new TFloatGridEdit(Header);
    ListBox = new TListBox2(this);
    Editor->SetFocusControl(ListBox);
    Editor->raise();
    ListBox->SetDrawEntry([this](QPainter &canvas, int row, const QRect &rect, bool selected) {
        drawEntry(canvas, row, rect, selected);
    });
    // The list's viewport is watched apart from the list because mouse events arrive at the
    // viewport and keys at the list itself.
    for (QObject *watched : {static_cast<QObject *>(Editor),
                             static_cast<QObject *>(ListBox),
                             static_cast<QObject *>(ListBox->viewport()),
                             static_cast<QObject *>(BtnPaintBox),
                             static_cast<QObject *>(EdtPaintBox)})
        watched->installEventFilter(this);
    connect(Editor, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (fSettingText || !Editor->hasFocus())
            return;
        fIsEditing = true;
        UpdateList(text);
    });
    // SetEntries and selectRow change the row too, under fSettingText. Only a move by the user
    // turns the guessed row into a navigated one, but the edit area is repainted either way.
    connect(ListBox, &QListWidget::currentRowChanged, this, [this] {
        if (!fSettingText)
            markNavigated();
        EdtPaintBox->update();
    });
    hide();
}

TAutoCompletePopup::~TAutoCompletePopup() = default;

int TAutoCompletePopup::ItemHeight() const
{
    return ListBox->ItemHeight();
}

void TAutoCompletePopup::SetItemHeight(int value)
{
    ListBox->SetItemHeight(value);
}

void TAutoCompletePopup::DrawItem(
    QPainter &canvas, int index, const QString &text, const QRect &rect, TListItemState state)
{
    bool defaultDraw = true;
    if (fOnDrawItem)
        fOnDrawItem(canvas, index, text, rect, state, defaultDraw);
    if (!defaultDraw)
        return;
    // The caller must have set brush and pen, which are the entry's colours.
    canvas.fillRect(rect, canvas.brush());
    // A number outside fItems2 leaves just the background, except for entries from DoGetItems,
    // whose numbers belong to their supplier.
    if ((index < 0 || index >= fItems2.Count()) && !fSuppliedEntries)
        return;
    const Qt::Alignment side
        = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    canvas.drawText(rect.adjusted(2, 0, -2, 0), side | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void TAutoCompletePopup::CloseUp(bool escaped)
{
    Q_UNUSED(escaped);
}

void TAutoCompletePopup::DoGetItems(const QString &line, TComboItems &items, QString &prefix)
{
    if (fOnGetItems)
        fOnGetItems(this, line, items, prefix);
}

void TAutoCompletePopup::Open()
{
    fIsEditing = false;
    const TAutoCompleteListType type = GetListType();
    // An owner 22 high gives a header and rows of 21, never less than 8.
    const int headerHeight = std::max(8, AutoCompleteRect.height() - 1);
    Header->resize(Header->width(), headerHeight);
    BtnPaintBox->resize(headerHeight, headerHeight);
    BtnPaintBox->setVisible(type != ltInplace);
    SetItemHeight(headerHeight);

    int width = 0;
    if (fAutoAdjustWidth) {
        const QFontMetrics metrics = fontMetrics();
        for (int i = 0; i < fItems2.Count(); ++i)
            width = std::max(width, metrics.horizontalAdvance(fItems2.Strings(i)) + 4);
    }
    int listHeight = fItems2.Count() * headerHeight;
    // The list stops at 20 rows, 420 pixels for rows of 21, and needs room for a scroll bar from
    // there on.
    if (listHeight > MaxRows * headerHeight) {
        listHeight = MaxRows * headerHeight;
        width += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListBox);
    }
    const QScreen *screen = QGuiApplication::screenAt(AutoCompleteRect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int ownerBottom = AutoCompleteRect.top() + AutoCompleteRect.height();
    // Opens upwards when the list does not fit below the owner: on a screen from 0 to 1000, a list
    // of 420 must start at 580 or above, so an owner ending at 600 opens it upwards.
    fUp = area.top() + area.height() - listHeight < ownerBottom;
    listHeight = std::max(listHeight, headerHeight);
    // The cap yields to the owner's width: a longest entry of 250 gives 200, but 300 under an
    // owner 300 wide.
    width = std::max(std::min(width + 4, MaxWidth), AutoCompleteRect.width());
    // SetPopupBounds uses this as the upper limit while the popup is open, since fUp was chosen
    // for this height.
    fInitialHeight = listHeight + headerHeight + 4;

    // Every item at first, each with its number.
    QStringList texts;
    texts.reserve(fItems2.Count());
    std::vector<qint64> numbers(size_t(fItems2.Count()));
    for (int i = 0; i < fItems2.Count(); ++i)
        texts.append(fItems2.Strings(i));
    std::iota(numbers.begin(), numbers.end(), qint64(0));
    fSuppliedEntries = false;
    fPrefix.clear();
    fIsPartialResult = false;
    fSettingText = true;
    ListBox->SetEntries(texts, std::move(numbers));
    fSettingText = false;
    // An item number can serve as a row here only because the list has just been filled with every
    // item in order.
    const int initial = GetInitialItemIndex();
    setEditText(GetInitialText());
    selectRow(initial);
    Editor->setFixedHeight(QFontMetrics(ListBox->font()).height());

    // UpdateList can close an in-place popup, and CloseUp may run owner code that deletes it, so
    // no member is read before self has been checked.
    QPointer<TAutoCompletePopup> self(this);
    // Text types start filtered by their text. A fixed list without an index is filtered by
    // nothing, which sorts and merges it; with an index it keeps the full list and that row.
    if (type == ltEditor || type == ltInplace)
        UpdateList(Editor->text());
    else if (initial < 0)
        UpdateList(QString());
    else
        selectRow(initial);
    // An in-place list that came out empty has closed already.
    if (!self || (type == ltInplace && ListBox->count() == 0))
        return;
    Editor->hide();
    // The width comes first because SetPopupBounds works out just height and position and reads
    // width() to keep the popup on the screen.
    resize(width, height());
    SetPopupBounds();
    show();
    SetPopupBounds();
}

void TAutoCompletePopup::UpdateList(const QString &text)
{
    // Must run before the next line, as it sets the fPrefix that is cut off the text.
    FilterItems(text);
    const QString rest = text.mid(fPrefix.size());
    if (ListBox->count() > 0) {
        int row = 0;
        for (int i = 0; i < ListBox->count(); ++i) {
            // Case counts, so the row closest to the typing wins: for "Al" among "alpha" and
            // "Alps" it is the second. Without such a row the first is selected.
            if (ListBox->item(i)->text().startsWith(rest)) {
                row = i;
                break;
            }
        }
        selectRow(row);
    }
    SetPopupBounds();
    setEditText(text);
    EdtPaintBox->update();
    // Kept last: CloseUp may run owner code, and nothing here touches the popup after it.
    if (ListBox->count() == 0 && GetListType() == ltInplace)
        closeUpAndHide(false);
}

void TAutoCompletePopup::FilterItems(const QString &line)
{
    TAutoCompleteFilter filter = FilterAutoCompleteItems(fItems2, line, fAutoCompleteChars);
    fPrefix = filter.prefix;
    fSuppliedEntries = false;
    // DoGetItems is asked only when the popup's own items give nothing.
    if (filter.texts.isEmpty()) {
        TComboItems supplied;
        QString prefix = fPrefix;
        DoGetItems(line, supplied, prefix);
        // The handler may have moved the prefix, and the text to match is cut at the new one: the
        // line "Net.ab" with prefix "Net." leaves "ab".
        fPrefix = prefix;
        if (supplied.Count() > 0) {
            const QString rest = line.mid(fPrefix.size()).trimmed();
            for (int i = 0; i < supplied.Count(); ++i) {
                const QString entry = supplied.Strings(i);
                if (rest.isEmpty() || entry.startsWith(rest, Qt::CaseInsensitive)) {
                    filter.texts.append(entry);
                    filter.objects.push_back(supplied.Objects(i));
                }
            }
            fSuppliedEntries = true;
        }
        filter.partial = filter.texts.size() < fItems2.Count();
    }
    fIsPartialResult = filter.partial;
    fSettingText = true;
    ListBox->SetEntries(filter.texts, std::move(filter.objects));
    fSettingText = false;
}

void TAutoCompletePopup::SetPopupBounds()
{
    const int headerHeight = Header->height();
    const int count = ListBox->count();
    // Three rows of 21 under a header of 21 give 88. An empty list shrinks the popup to its
    // header.
    int height = count > 0 ? count * ItemHeight() + headerHeight + 4 : headerHeight;
    if (fInitialHeight > 0)
        height = std::min(height, fInitialHeight);
    int left = AutoCompleteRect.left();
    // Opened upwards, the bottom edge stays on the owner's while the list shrinks: an owner at 600
    // with height 22 and a popup of 88 give a top of 534.
    const int top = fUp ? AutoCompleteRect.top() + AutoCompleteRect.height() - height
                        : AutoCompleteRect.top();
    // Kept on the owner's screen sideways; upwards or downwards was chosen by Open.
    if (const QScreen *screen = QGuiApplication::screenAt(AutoCompleteRect.center())) {
        const QRect area = screen->availableGeometry();
        // When the popup is wider than the screen, the left edge wins.
        left = std::max(area.left(), std::min(left, area.left() + area.width() - width()));
    }
    setGeometry(left, top, width(), height);
}

int TAutoCompletePopup::GetSelectedObject() const
{
    const int row = selectedRow();
    // The number of the item, not the row: after filtering, row 0 may be item 7. A level shared by
    // several items yields the first of them.
    return row >= 0 ? int(ListBox->Objects(row)) : -1;
}

bool TAutoCompletePopup::AnyItemContains(const QString &text) const
{
    // An empty text counts as contained even when there are no items.
    if (text.isEmpty())
        return true;
    for (int i = 0; i < fItems2.Count(); ++i) {
        if (fItems2.Strings(i).contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QStringList TAutoCompletePopup::ListTexts() const
{
    QStringList texts;
    for (int i = 0; i < ListBox->count(); ++i)
        texts.append(ListBox->item(i)->text());
    return texts;
}

bool TAutoCompletePopup::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == BtnPaintBox || watched == EdtPaintBox) {
        if (type == QEvent::Paint) {
            if (watched == BtnPaintBox)
                paintButton();
            else
                paintEditArea();
            return true;
        }
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            // A press on the button closes without CloseUp, so no choice is taken.
            if (watched == BtnPaintBox)
                hidePopup();
            else
                editAreaClicked();
            return true;
        }
        return false;
    }
    if (type == QEvent::KeyPress) {
        if (watched == Editor)
            return editKey(static_cast<QKeyEvent *>(event));
        if (watched == ListBox)
            return listKey(static_cast<QKeyEvent *>(event));
        return false;
    }
    if (watched == ListBox->viewport() && type == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A release below the last entry or with another button is left to the list and chooses
        // nothing.
        if (mouse->button() != Qt::LeftButton || !ListBox->itemAt(mouse->position().toPoint()))
            return false;
        markNavigated();
        // The edit area draws the chosen entry only while the editor is hidden.
        if (GetListType() != ltInplace)
            Editor->hide();
        EdtPaintBox->update();
        // May close the popup and run owner code, so no member is used after it. The event is
        // consumed because the list may have been refilled under the mouse.
        listReleased();
        return true;
    }
    return false;
}

// Handles keys while the edit field has the focus. True consumes the key; false lets the field
// insert or delete, after which its textEdited signal leads to UpdateList.
bool TAutoCompletePopup::editKey(QKeyEvent *event)
{
    const TAutoCompleteListType type = GetListType();
    const int count = ListBox->count();
    const int row = selectedRow();
    switch (event->key()) {
    case Qt::Key_PageUp:
        if (row > 0)
            selectRow(std::max(0, row - 10));
        markNavigated();
        return true;
    case Qt::Key_PageDown:
        // From row 3 of 8 entries the step of 10 is clamped to row 7; with no row selected it
        // starts from -1.
        if (count > 0)
            selectRow(std::clamp(row + 10, 0, count - 1));
        markNavigated();
        return true;
    case Qt::Key_Up:
        if (row > 0)
            selectRow(row - 1);
        markNavigated();
        return true;
    case Qt::Key_Down:
        if (row < count - 1)
            selectRow(row + 1);
        markNavigated();
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (count > 0) {
            selectRow(event->key() == Qt::Key_Home ? 0 : count - 1);
            markNavigated();
            // Later keys go to listKey, so the user continues in the list.
            ListBox->setFocus(Qt::OtherFocusReason);
            if (type == ltFixed)
                Editor->hide();
        }
        return true;
    case Qt::Key_Right:
        // Completes only with the cursor at the end of the text; elsewhere Right moves the cursor
        // as usual.
        if (Editor->isVisible() && Editor->cursorPosition() == Editor->text().size() && row >= 0) {
            setEditText(fPrefix + selectedEntry());
            Editor->end(false);
            markNavigated();
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // These types accept free text, so what stands in the field is taken, whatever row is
        // selected.
        if (type != ltFixed) {
            closeUpAndHide(false);
            return true;
        }
        const QString chosen = fPrefix + selectedEntry();
        // In a partial list "Net" may be only a level of "Net.In": it is no item, so a separator
        // is added and the next level opens. A real item, or an entry of a complete list, closes
        // the popup.
        if (!fIsPartialResult || isItem(chosen)) {
            if (row >= 0)
                setEditText(chosen);
            closeUpAndHide(false);
        } else if (!fAutoCompleteChars.isEmpty()) {
            typeSeparator(fAutoCompleteChars[0]);
        }
        return true;
    }
    case Qt::Key_Backspace:
        // While there is text the field deletes a character itself. Once it is empty the popup
        // closes with a choice, and an in-place popup passes the key on to its owner.
        if (!Editor->text().isEmpty())
            return false;
        fListboxChanged = false;
        ListBox->viewport()->update();
        closeUpAndHide(false);
        if (type == ltInplace)
            sendKeyToOwner(Qt::Key_Backspace, QStringLiteral("\b"));
        return true;
    case Qt::Key_Escape:
        closeUpAndHide(true);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Swallowed, so the focus stays in the edit field.
        return true;
    default:
        break;
    }
    QChar c;
    if (!isPrintableKey(event, c))
        return false;
    // A separator completes the selected entry first: "ne" with "Net" selected becomes "Net.".
    if (isSeparator(c) && row >= 0) {
        typeSeparator(c);
        return true;
    }
    // Typing makes the selected row a guess again, which drawEntry shows in button colours.
    if (fListboxChanged) {
        fListboxChanged = false;
        ListBox->viewport()->update();
    }
    if (type == ltFixed) {
        QString candidate = Editor->text();
        // Tests the text as it would become and swallows the key when no listed entry starts that
        // way.
        candidate.insert(Editor->cursorPosition(), c);
        if (fixedRefuses(candidate))
            return true;
    }
    return false;
}

bool TAutoCompletePopup::listKey(QKeyEvent *event)
{
    const TAutoCompleteListType type = GetListType();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QString chosen = fPrefix + selectedEntry();
        // The rule for Enter that editKey keeps for fixed lists holds here for every list type,
        // since the row is the choice while the list has the focus.
        if (!fIsPartialResult || isItem(chosen)) {
            // A fixed list's edit field holds the choice too, as Enter in the field gives it.
            if (selectedRow() >= 0)
                setEditText(chosen);
            closeUpAndHide(false);
        } else if (!fAutoCompleteChars.isEmpty()) {
            typeSeparator(fAutoCompleteChars[0]);
        }
        return true;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Closes without taking anything over and moves on from the owner.
        const int key = event->key();
        // Hiding gives the focus back to the owner in hideEvent, so the posted key moves on from
        // there.
        hidePopup();
        sendKeyToOwner(key);
        return true;
    }
    case Qt::Key_Escape:
        closeUpAndHide(true);
        return true;
    case Qt::Key_Backspace:
        // Deletes on behalf of the field, which does not have the focus, and filters again.
        if (!Editor->text().isEmpty())
            UpdateList(Editor->text().chopped(1));
        showEditor();
        return true;
    case Qt::Key_Left:
        showEditor();
        return true;
    case Qt::Key_Right:
        setEditText(fPrefix + selectedEntry());
        showEditor();
        return true;
    default:
        break;
    }
    QChar c;
    if (!isPrintableKey(event, c))
        return false;
    if (isSeparator(c)) {
        typeSeparator(c);
        return true;
    }
    // The first letter typed starts a text of its own below the current level: the edit field
    // still holds the owner's text, to which nothing could be appended that an entry starts with.
    const QString candidate = (fIsEditing ? Editor->text() : fPrefix) + c;
    if (type == ltFixed && fixedRefuses(candidate))
        return true;
    // From here on letters are appended. With the owner's text "Node" the first "N" gives "N"
    // rather than "NodeN", and a following "e" gives "Ne".
    fIsEditing = true;
    UpdateList(candidate);
    showEditor();
    return true;
}

void TAutoCompletePopup::typeSeparator(QChar separator)
{
    QString chosen = fPrefix + selectedEntry();
    // An item of a fixed list gets no separator, since the longer text might name nothing. Any
    // other entry becomes the start of the next level.
    if (GetListType() != ltFixed || !isItem(chosen))
        chosen += separator;
    UpdateList(chosen);
    Editor->end(false);
}

void TAutoCompletePopup::listReleased()
{
    if (fIsPartialResult && !fAutoCompleteChars.isEmpty()) {
        const QString deeper = fPrefix + selectedEntry() + fAutoCompleteChars[0];
        for (int i = 0; i < fItems2.Count(); ++i) {
            // A click on "Net" descends only when some item contains "Net."; otherwise the entry
            // is the choice and the popup closes.
            if (fItems2.Strings(i).contains(deeper, Qt::CaseInsensitive)) {
                UpdateList(deeper);
                return;
            }
        }
    }
    // The prefix too when the list shows every item: the level the user descended to may hold
    // them all, and the entry alone would name no item.
    setEditText(fPrefix + selectedEntry());
    closeUpAndHide(false);
}

void TAutoCompletePopup::editAreaClicked()
{
    switch (GetListType()) {
    case ltEditor:
        showEditor();
        break;
    case ltFixed:
        // A fixed list has no text to edit, so the click just closes it without a choice.
        hidePopup();
        break;
    case ltInplace:
        break;
    }
}

bool TAutoCompletePopup::fixedRefuses(const QString &editText) const
{
    // With prefix "Net." and entries "In" and "Out", "Net.o" is accepted and "Net.x" refused. An
    // empty list refuses everything.
    const QString rest = editText.mid(fPrefix.size());
    for (int i = 0; i < ListBox->count(); ++i) {
        if (ListBox->item(i)->text().startsWith(rest, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

bool TAutoCompletePopup::isItem(const QString &text) const
{
    for (int i = 0; i < fItems2.Count(); ++i) {
        if (fItems2.Strings(i) == text)
            return true;
    }
    return false;
}

QString TAutoCompletePopup::selectedEntry() const
{
    const int row = selectedRow();
    return row >= 0 ? ListBox->item(row)->text() : QString();
}

int TAutoCompletePopup::selectedRow() const
{
    const int row = ListBox->currentRow();
    // Callers can rely on -1 or a row that exists.
    return row >= 0 && row < ListBox->count() ? row : -1;
}

void TAutoCompletePopup::selectRow(int row)
{
    // The earlier value is put back rather than false, so a call from a guarded section does not
    // end its guard. setEditText does the same.
    const bool before = fSettingText;
    fSettingText = true;
    if (row >= 0 && row < ListBox->count()) {
        ListBox->setCurrentRow(row);
        ListBox->scrollToItem(ListBox->item(row));
    } else {
        // A row outside the list clears the selection.
        ListBox->setCurrentRow(-1);
    }
    fSettingText = before;
    EdtPaintBox->update();
}

void TAutoCompletePopup::markNavigated()
{
    if (fListboxChanged)
        return;
    fListboxChanged = true;
    ListBox->viewport()->update();
}

void TAutoCompletePopup::setEditText(const QString &text)
{
    // setText would move the cursor to the end, which would disturb typing in the middle of the
    // text.
    if (Editor->text() == text)
        return;
    const bool before = fSettingText;
    fSettingText = true;
    Editor->setText(text);
    fSettingText = before;
}

void TAutoCompletePopup::showEditor(Qt::FocusReason reason)
{
    Editor->show();
    Editor->setFocus(reason);
    Editor->end(false);
    EdtPaintBox->update();
}

void TAutoCompletePopup::closeUpAndHide(bool escaped)
{
    // Hiding moves the focus, and the owner's handlers for that may delete the popup. CloseUp runs
    // after the hide, so it finds the focus already returned; callers should use no members
    // afterwards.
    QPointer<TAutoCompletePopup> self(this);
    hide();
    if (self)
        CloseUp(escaped);
}

void TAutoCompletePopup::hidePopup()
{
    hide();
}

void TAutoCompletePopup::sendKeyToOwner(int key, const QString &text)
{
    QWidget *owner = FocusOwner();
    if (!owner)
        return;
    // Posted rather than sent, so the owner gets the keys after the current handler has finished.
    // The event queue owns and deletes both events.
    QCoreApplication::postEvent(owner, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(owner,
                                new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

void TAutoCompletePopup::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each opening starts with its row as a guess, not as something the user moved to.
    fListboxChanged = false;
    placeControls();
    if (GetListType() == ltFixed) {
        Editor->hide();
        ListBox->setFocus(Qt::PopupFocusReason);
    } else {
        // The popup taking the focus is no leaving of the owner: a cell editor under it stays.
        showEditor(Qt::PopupFocusReason);
        // Without a selection the first key adds to the text instead of replacing it.
        Editor->deselect();
    }
}

void TAutoCompletePopup::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    QWidget *owner = FocusOwner();
    // An owner that is hidden or disabled does not get the focus back.
    if (owner && owner->isVisible() && owner->isEnabled())
        owner->setFocus(Qt::PopupFocusReason);
}

void TAutoCompletePopup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

void TAutoCompletePopup::placeControls()
{
    const int headerHeight = Header->height();
    const int w = width();
    const int h = height();
    // The header lies over the owner in both directions, so it moves to the bottom when the list
    // opens upwards.
    Header->setGeometry(0, fUp ? h - headerHeight : 0, w, headerHeight);
    ListBox->setGeometry(0, fUp ? 0 : headerHeight, w, std::max(0, h - headerHeight));
    ListBox->setVisible(h > headerHeight);
    // isVisibleTo also answers correctly while the popup itself is still hidden, when isVisible
    // would be false.
    const int button = BtnPaintBox->isVisibleTo(Header) ? headerHeight : 0;
    BtnPaintBox->setGeometry(w - button, 0, button, headerHeight);
    EdtPaintBox->setGeometry(0, 0, w - button, headerHeight);
    const int editHeight = Editor->height();
    // With a header of 21 and an editor of 15 the editor sits at y 3, or 4 in place. At width 150
    // with a button of 21 it is 123 wide, which leaves 3 on either side of it.
    if (GetListType() == ltInplace)
        Editor->setGeometry(0, (headerHeight - editHeight) / 2 + 1, w, editHeight);
    else
        Editor->setGeometry(3, (headerHeight - editHeight) / 2, w - button - 6, editHeight);
}

void TAutoCompletePopup::paintButton()
{
    QPainter canvas(BtnPaintBox);
    const QRect all = BtnPaintBox->rect();
    canvas.fillRect(all, palette().button());
    canvas.setPen(palette().color(QPalette::Dark));
    // Frame lines on the right and on the side away from the list.
    canvas.drawLine(all.topRight(), all.bottomRight());
    if (fUp)
        canvas.drawLine(all.bottomLeft(), all.bottomRight());
    else
        canvas.drawLine(all.topLeft(), all.topRight());
    DrawComboButton(canvas, all.adjusted(0, fUp ? 0 : 1, -1, fUp ? -1 : 0), BtnPaintBox);
}

void TAutoCompletePopup::paintEditArea()
{
    QPainter canvas(EdtPaintBox);
    const QRect all = EdtPaintBox->rect();
    canvas.fillRect(all, palette().base());
    // An in-place popup has neither frame nor drawn choice; its editor spans the whole width.
    if (GetListType() == ltInplace)
        return;
    canvas.setPen(palette().color(QPalette::Dark));
    canvas.drawLine(all.topLeft(), all.bottomLeft());
    if (fUp)
        canvas.drawLine(all.bottomLeft(), all.bottomRight());
    else
        canvas.drawLine(all.topLeft(), all.topRight());
    // A visible editor shows the text itself.
    if (Editor->isVisible())
        return;
    // The choice as the list draws it.
    const int row = selectedRow();
    // With no row selected, the field's own text stands in for the choice.
    const QString text = row >= 0 ? fPrefix + selectedEntry() : Editor->text();
    canvas.setBrush(palette().base());
    canvas.setPen(palette().color(QPalette::Text));
    DrawItem(canvas, GetSelectedObject(), text, all.adjusted(1, 1, -1, -1), 0);
}

void TAutoCompletePopup::drawEntry(QPainter &canvas, int row, const QRect &rect, bool selected)
{
    QPalette::ColorRole back = QPalette::Base;
    QPalette::ColorRole fore = QPalette::Text;
    if (selected) {
        // Button colours until the user moves in the list: the first guess is not a choice yet.
        back = fListboxChanged ? QPalette::Highlight : QPalette::Button;
        fore = fListboxChanged ? QPalette::HighlightedText : QPalette::ButtonText;
    }
    // The colours travel on the canvas, so an fOnDrawItem handler finds them there as the default
    // drawing does.
    canvas.setBrush(palette().color(back));
    canvas.setPen(palette().color(fore));
    const QListWidgetItem *item = ListBox->item(row);
    DrawItem(canvas,
             int(ListBox->Objects(row)),
             item ? item->text() : QString(),
             rect,
             selected ? TListItemState(odSelected | odFocused) : 0);
}
