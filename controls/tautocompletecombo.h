#pragma once

#include "controls/tcomboitems.h"

#include <QWidget>

class TAutoCompleteComboPopup;

// A painted combo box whose drop-down is the auto-complete popup: it shows a text and, on a click
// anywhere on it (or F4, Alt+Down, and Space with a fixed list), opens the popup over itself with
// its items. The choice made there becomes ItemIndex and Text, and Change raises OnChange once,
// after both are set; Escape, a click outside or on the popup's button change nothing. Setting
// ItemIndex from code raises nothing. Descendants draw entries and the text area through
// DrawItem. Main thread only.
class TAutoCompleteCombo : public QWidget
{
    Q_OBJECT

public:
    explicit TAutoCompleteCombo(QWidget *parent = nullptr);
    ~TAutoCompleteCombo() override;

    QWidget *BtnPaintBox = nullptr;
    QWidget *EdtPaintBox = nullptr;

    // The popup's items, which the caller fills.
    TComboItems &Items();
    const TComboItems &Items() const;
    TAutoCompleteListType ListType() const { return fListType; }
    void SetListType(TAutoCompleteListType value) { fListType = value; }
    QString Text() const { return fText; }
    void SetText(const QString &value);
    int ItemIndex() const { return fItemIndexx; }
    // With ltFixed the text becomes the item's (empty for an index outside the list).
    void SetItemIndex(int value);
    QString AutoCompleteChars() const;
    void SetAutoCompleteChars(const QString &value);
    bool AutoAdjustWidth() const;
    void SetAutoAdjustWidth(bool value);
    // The popup list's row height (the popup makes it its header's height when it opens).
    int ItemHeigth() const;
    void SetItemHeigth(int value);

    TAutoCompleteComboPopup *AutoComplete() const { return fAutoComplete; }
    // Opens the popup over the combo.
    void DropDown();
    bool DroppedDown() const;

    // Draws entry index with text into rect, for the popup's list and the combo's text area. The
    // base leaves defaultDraw true: the popup fills rect with the canvas's brush and writes text.
    virtual void DrawItem(QPainter &canvas,
                          int index,
                          const QString &text,
                          const QRect &rect,
                          TListItemState state,
                          bool &defaultDraw);

    // What the popup does on closing with a choice: ItemIndex, Text, repaint, Change.
    void TakeChoice(int index, const QString &text);

    QSize sizeHint() const override;

Q_SIGNALS:
    void OnChange(QObject *sender);

protected:
    // Raises OnChange.
    virtual void Change();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void paintButton();
    void paintEditArea();

    TAutoCompleteComboPopup *fAutoComplete = nullptr;
    TAutoCompleteListType fListType = ltEditor;
    QString fText;
    int fItemIndexx = -1;
};
