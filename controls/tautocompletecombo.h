#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class QLineEdit;
class TAutoCompleteList;

// The strings of a combo's list, each with a number kept for the owner (a colour, an id).
class TComboItems
{
public:
    int Count() const { return int(fItems.size()); }
    QString Strings(int index) const { return fItems.at(size_t(index)).text; }
    qint64 Objects(int index) const { return fItems.at(size_t(index)).object; }
    void SetObject(int index, qint64 object) { fItems.at(size_t(index)).object = object; }
    int Add(const QString &text, qint64 object = 0);
    void Insert(int index, const QString &text, qint64 object = 0);
    void Delete(int index) { fItems.erase(fItems.begin() + index); }
    void Clear() { fItems.clear(); }
    int IndexOf(const QString &text) const;

private:
    struct Entry
    {
        QString text;
        qint64 object = 0;
    };
    std::vector<Entry> fItems;
};

// The list types: an editor that also offers the list, a fixed list only, an editor inside a grid
// cell.
enum TAutoCompleteListType : quint8 { ltEditor, ltFixed, ltInplace };

// The state of a list row handed to DrawListItem.
enum TListItemStateFlag : quint8 { odSelected = 0x01, odFocused = 0x02 };
using TListItemState = quint8;

// A combo box whose drop-down is a popup list drawn row by row through DrawListItem, so that a
// subclass can draw its rows (a colour swatch, say). Items is the list itself: a change shows the
// next time the list is drawn. With ltFixed only the list's entries can be chosen and the combo
// shows the chosen entry; otherwise an edit field holds the text. Accepting an entry in the list
// (click, Enter) sets ItemIndex and the text, repaints and calls Change once, which raises
// OnChange. Setting ItemIndex from code raises nothing. Main thread only.
class TAutoCompleteCombo : public QWidget
{
    Q_OBJECT

public:
    explicit TAutoCompleteCombo(QWidget *parent = nullptr);
    ~TAutoCompleteCombo() override;

    TComboItems &Items() { return fItems; }
    const TComboItems &Items() const { return fItems; }
    int ItemIndex() const { return fItemIndex; }
    // With ltFixed the text becomes the entry's (empty for an index outside the list).
    void SetItemIndex(int value);
    QString Text() const;
    void SetText(const QString &value);
    TAutoCompleteListType ListType() const { return fListType; }
    void SetListType(TAutoCompleteListType value);
    // Whether the drop-down widens itself to its longest entry; otherwise it is as wide as the
    // combo.
    bool AutoAdjustWidth() const { return fAutoAdjustWidth; }
    void SetAutoAdjustWidth(bool value) { fAutoAdjustWidth = value; }
    // The most rows the drop-down shows at once.
    int DropDownCount() const { return fDropDownCount; }
    void SetDropDownCount(int value) { fDropDownCount = std::max(1, value); }

    void DropDown();
    void CloseUp();
    bool DroppedDown() const;
    // The open drop-down, or null.
    QWidget *DropDownList() const;

    // Draws one row of the list: the base leaves defaultDraw true, and the list then fills rect
    // with the canvas's brush and draws text two pixels in from the left.
    virtual void DrawListItem(QPainter &canvas,
                              int index,
                              const QString &text,
                              const QRect &rect,
                              TListItemState state,
                              bool &defaultDraw);
    // Accepts entry index as the user does in the list: ItemIndex, text, repaint, Change.
    void AcceptListItem(int index);

    QSize sizeHint() const override;

Q_SIGNALS:
    void OnChange(QObject *sender);

protected:
    // Called once for each entry the user accepts in the list; raises OnChange.
    virtual void Change();

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TAutoCompleteList;
    // One row drawn, by the subclass or by default.
    void paintRow(QPainter &canvas, int index, const QRect &rect, TListItemState state);
    QRect buttonRect() const;
    int rowHeight() const;

    TComboItems fItems;
    int fItemIndex = -1;
    QString fText;
    TAutoCompleteListType fListType = ltEditor;
    bool fAutoAdjustWidth = true;
    int fDropDownCount = 12;
    QLineEdit *fEdit = nullptr;
    QPointer<TAutoCompleteList> fList;
};
