#pragma once

#include "controls/tcomboitems.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;
class TFloatGridEdit;
class TListBox2;

// Draws one entry: the hook may draw it itself and clear defaultDraw.
using TAutoCompleteDrawItemEvent = std::function<void(QPainter &canvas,
                                                      int index,
                                                      const QString &text,
                                                      const QRect &rect,
                                                      TListItemState state,
                                                      bool &defaultDraw)>;
// Supplies entries for a line none of the items match, and may move the prefix.
using TAutoCompleteGetItems = std::function<void(
    QObject *sender, const QString &line, TComboItems &items, QString &prefix)>;

// What FilterItems makes of a line: the list's entries (each with the number of the first item
// that gave it), the prefix (the line up to and including its last separator) and whether the
// list holds fewer entries than there are items.
struct TAutoCompleteFilter
{
    QStringList texts;
    std::vector<qint64> objects;
    QString prefix;
    bool partial = false;
};

// The completions of line among items, whose segments are separated by any of chars: the
// distinct next segments of the items that start with line (case-insensitive, sorted, unique),
// every item for an empty line or a line that is an item. Nothing for a line no item starts with.
TAutoCompleteFilter
FilterAutoCompleteItems(const TComboItems &items, const QString &line, const QString &chars);

// The auto-complete popup: a pop-up window over an owner area (AutoCompleteRect, on the screen)
// whose header covers that area with an edit field and a drop-down button, and a list of
// completions below it (above it near the bottom of the screen). Items may be hierarchical
// ("Tank1.Level"): the list shows the distinct next segments of the items that start with the
// typed text, so that typing a separator descends a level. Descendants bind it to an owner
// through the virtual operations. A click outside hides it without CloseUp; every close gives
// the keyboard focus back to the owner widget. Main thread only.
class TAutoCompletePopup : public QWidget
{
    Q_OBJECT

public:
    // owner: the widget the popup belongs to and returns the focus to.
    explicit TAutoCompletePopup(QWidget *owner);
    ~TAutoCompletePopup() override;

    TListBox2 *ListBox = nullptr;
    QWidget *Header = nullptr;
    TFloatGridEdit *Editor = nullptr;
    QWidget *BtnPaintBox = nullptr;
    QWidget *EdtPaintBox = nullptr;
    // The owner area in screen coordinates; set before Open.
    QRect AutoCompleteRect;

    bool AutoAdjustWidth() const { return fAutoAdjustWidth; }
    void SetAutoAdjustWidth(bool value) { fAutoAdjustWidth = value; }
    QString AutoCompleteChars() const { return fAutoCompleteChars; }
    void SetAutoCompleteChars(const QString &value) { fAutoCompleteChars = value; }
    TComboItems &Items() { return fItems2; }
    const TComboItems &Items() const { return fItems2; }
    void SetOnDrawItem(TAutoCompleteDrawItemEvent handler) { fOnDrawItem = std::move(handler); }
    void SetOnGetItems(TAutoCompleteGetItems handler) { fOnGetItems = std::move(handler); }
    QWidget *Owner() const { return fOwner; }
    // The list's row height (the header's height once opened).
    int ItemHeight() const;
    void SetItemHeight(int value);

    // Draws list entry index (an item number) with its text: fires OnDrawItem, then, unless the
    // hook drew it, fills rect with the canvas's brush and writes the text.
    virtual void DrawItem(
        QPainter &canvas, int index, const QString &text, const QRect &rect, TListItemState state);
    // Takes the choice over; escaped when the user pressed Escape. The base does nothing.
    virtual void CloseUp(bool escaped);
    virtual TAutoCompleteListType GetListType() const { return ltEditor; }
    virtual int GetInitialItemIndex() const { return -1; }
    virtual QString GetInitialText() const { return QString(); }
    // Asked for entries when none of the items match line; fires OnGetItems.
    virtual void DoGetItems(const QString &line, TComboItems &items, QString &prefix);
    // Shows the popup over AutoCompleteRect with the items.
    virtual void Open();

    // Refills the list for text, selects the best entry and shows text in the edit field.
    void UpdateList(const QString &text);
    // Fills the list for line, setting the prefix and whether the result is partial.
    void FilterItems(const QString &line);
    // Sizes and places the window for the list's entries over AutoCompleteRect.
    void SetPopupBounds();
    // The number of the selected entry's item; -1 when nothing is selected.
    int GetSelectedObject() const;
    // Whether text is empty or some item contains it (case-insensitive).
    bool AnyItemContains(const QString &text) const;

    QString Prefix() const { return fPrefix; }
    bool IsPartialResult() const { return fIsPartialResult; }
    bool OpensUpwards() const { return fUp; }
    bool ListNavigated() const { return fListboxChanged; }
    // The texts the list shows, in order.
    QStringList ListTexts() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // Hides the window, then takes the choice over (hidden first: CloseUp may open a dialog).
    void closeUpAndHide(bool escaped);
    // Hides the window without taking anything over.
    void hidePopup();
    // Posts a key press to the owner, as if typed there.
    void sendKeyToOwner(int key, const QString &text = QString());
    // The widget that gets the focus back when the popup closes and the keys it hands on: the
    // owner, unless a descendant opened it for another widget (a cell editor inside the owner).
    virtual QWidget *FocusOwner() const { return fOwner; }

private:
    bool editKey(QKeyEvent *event);
    bool listKey(QKeyEvent *event);
    void typeSeparator(QChar separator);
    void listReleased();
    void editAreaClicked();
    bool fixedRefuses(const QString &editText) const;
    bool isItem(const QString &text) const;
    bool isSeparator(QChar c) const { return fAutoCompleteChars.contains(c); }
    QString selectedEntry() const;
    int selectedRow() const;
    void selectRow(int row);
    void markNavigated();
    void setEditText(const QString &text);
    void showEditor(Qt::FocusReason reason = Qt::OtherFocusReason);
    void placeControls();
    void paintButton();
    void paintEditArea();
    void drawEntry(QPainter &canvas, int row, const QRect &rect, bool selected);

    QPointer<QWidget> fOwner;
    int fInitialHeight = 0;
    bool fAutoAdjustWidth = true;
    bool fIsPartialResult = false;
    TAutoCompleteDrawItemEvent fOnDrawItem;
    bool fIsEditing = false;
    bool fUp = true;
    TComboItems fItems2;
    TAutoCompleteGetItems fOnGetItems;
    QString fPrefix;
    bool fListboxChanged = false;
    QString fAutoCompleteChars = QStringLiteral(".");
    // The list holds entries DoGetItems supplied: their numbers are the supplier's, not items'.
    bool fSuppliedEntries = false;
    // Set while the edit field's text is set from code, so its change handler keeps still.
    bool fSettingText = false;
};
