#pragma once

#include "controls/taeropanel.h"
#include "foundation/tzelvooperationtype.h"

#include <QPointer>

class QMimeData;
class QTimer;
class TDragEndWatch;
class TDragSplitter;
class TOperationPopupForm;
class TZelvoFolder;

enum TZelvoDragAreaType : quint8 { daSplit, daDragRight, daDragLeft };

// One drop area of the panels' splitter, or the area inside its popup. A click on a splitter area
// runs its operation on the active panel's selection towards the other panel; a drop runs it on
// the dropped items; a drag entering a splitter area slides out a popup naming the operation.
// Leaving the popup arms the folder registry's selected drag operation, so the next drop on any
// item uses it; the drag's own end (a drop anywhere in the program, or the end of a drag of the
// program's own) closes the popup, and an end without a drop disarms the choice again.
// Main thread only.
class TZelvoDragArea : public TAeroPanel
{
    Q_OBJECT

public:
    static constexpr int PopupWidth = 100;

    explicit TZelvoDragArea(QWidget *parent = nullptr);
    ~TZelvoDragArea() override;

    TZelvoOperationType OperationType() const { return fOperationType; }
    // Applies the look of the type for the area's kind.
    void SetOperationType(TZelvoOperationType value);
    TZelvoDragAreaType DragAreaType() const { return fDragAreaType; }
    void SetDragAreaType(TZelvoDragAreaType value);
    // For a popup's area: the splitter area that opened it.
    TZelvoDragArea *ParentArea() const { return fParentArea; }
    void SetParentArea(TZelvoDragArea *value) { fParentArea = value; }
    // The splitter: the parent, or for a popup's area the parent area's parent.
    TDragSplitter *GetSplitter() const;

    TOperationPopupForm *PopupForm() const;
    QTimer *CloseTimer() const { return fCloseTimer; }
    // Starts the close timer with that interval.
    void StartCloseTimer(int interval);
    void ShowPopup();
    void ClosePopup();

    // Starts the operation on the items of folder (not taken) towards the destination panel;
    // false when nothing started (no active panel, no destination folder, refused).
    virtual bool DoDrop(TZelvoFolder *folder);
    // What a click does; a popup's area does nothing.
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void applyLook();
    // Closes the popup 10 ms after the drag that passed through it ends.
    void watchDragEnd();
    void placePopup(TOperationPopupForm *form, int width);
    void animatePopup(TOperationPopupForm *form, bool opening);

    TZelvoOperationType fOperationType = otCopy;
    TZelvoDragAreaType fDragAreaType = daSplit;
    QPointer<TZelvoDragArea> fParentArea;
    QPointer<TOperationPopupForm> fPopupForm;
    QTimer *fCloseTimer;
    // Set while a drag that passed through this area's popup goes on.
    TDragEndWatch *fDragEndWatch = nullptr;
    // The drag that opened the popup: its data, and whether the program itself started it.
    QPointer<const QMimeData> fDragData;
    bool fOwnDrag = false;
};
