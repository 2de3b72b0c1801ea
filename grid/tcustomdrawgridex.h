/*
 * Declares the grid that turns overridable cell steps into events. The overrides are called by the
 * base class, and each passes its arguments on, with this grid as the sender, to a handler or a
 * signal. Handlers answer through a reference parameter, so there is one of each kind, while
 * signals can have several receivers.
 */
#pragma once

#include "grid/tcustomgridex.h"

#include <functional>

class TCustomDrawGridEx;

using TDrawCellEvent = std::function<void(
    TCustomDrawGridEx *Sender, int ACol, int ARow, const QRect &Rect, TGridDrawState State)>;
using TSelectCellEvent
    = std::function<void(TCustomDrawGridEx *Sender, int ACol, int ARow, bool &CanSelect)>;
using TGetEditEvent
    = std::function<void(TCustomDrawGridEx *Sender, int ACol, int ARow, QString &Value)>;
using TSetEditEvent
    = std::function<void(TCustomDrawGridEx *Sender, int ACol, int ARow, const QString &Value)>;

// The grid whose cell-level operations are events: notifications as signals, events that answer
// (drawing, selecting, edit texts and masks) as settable handlers.
class TCustomDrawGridEx : public TCustomGridEx
{
    Q_OBJECT

public:
    explicit TCustomDrawGridEx(QWidget *parent = nullptr);

    // A new handler replaces the one before, and an empty function brings back the behaviour
    // without a handler.
    void SetOnDrawCell(TDrawCellEvent handler) { fOnDrawCell = std::move(handler); }
    void SetOnSelectCell(TSelectCellEvent handler) { fOnSelectCell = std::move(handler); }
    void SetOnGetEditText(TGetEditEvent handler) { fOnGetEditText = std::move(handler); }
    void SetOnGetEditMask(TGetEditEvent handler) { fOnGetEditMask = std::move(handler); }
    void SetOnSetEditText(TSetEditEvent handler) { fOnSetEditText = std::move(handler); }

Q_SIGNALS:
    void OnColumnMoved(int FromIndex, int ToIndex);
    void OnRowMoved(int FromIndex, int ToIndex);
    void OnTopLeftChanged();

protected:
    void DrawCell(int ACol, int ARow, const QRect &ARect, TGridDrawState AState) override;
    bool SelectCell(int ACol, int ARow) override;
    QString GetEditText(int ACol, int ARow) override;
    QString GetEditMask(int ACol, int ARow) override;
    void SetEditText(int ACol, int ARow, const QString &value) override;
    void ColumnMoved(int fromIndex, int toIndex) override;
    void RowMoved(int fromIndex, int toIndex) override;
    void TopLeftChanged() override;
    // The OnGetEditText handler, when set, on a start value.
    void FireGetEditText(int ACol, int ARow, QString &value)
    {
        // Unlike GetEditText, this does not begin with an empty text: the handler sees the
        // caller's value and may change it, and without a handler it stays as passed.
        if (fOnGetEditText)
            fOnGetEditText(this, ACol, ARow, value);
    }

private:
    // Empty until set, and tested before the call, since calling an empty std::function throws.
    TDrawCellEvent fOnDrawCell;
    TSelectCellEvent fOnSelectCell;
    TGetEditEvent fOnGetEditMask;
    TGetEditEvent fOnGetEditText;
    TSetEditEvent fOnSetEditText;
};
