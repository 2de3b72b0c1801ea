#pragma once

#include "controls/tzelvorollup.h"

#include <QColor>
#include <QFrame>
#include <QPointer>

#include <functional>

class QPainter;
class QWidget;

// How a splitter shows a drag: not at all, a plain line, resizing at once, or a checkered line.
enum TResizeStyle : quint8 { rsNone, rsLine, rsUpdate, rsPattern };

// A splitter bar that is itself a panel, so it can carry child controls. Dragging it with the left
// button resizes the sibling it finds by its alignment (FindControl), clamped to
// [MinSize, the room the parent leaves]; the size is also kept as a fraction of the parent's width
// (RelativePosition), from which an owner using alCustom lays two panels out itself in OnMoved.
//
// The alignment is a tag, not a layout: the owner places the splitter and its neighbours (with
// alCustom a subclass names the neighbour; TWinSplitter itself finds none). Only Qt and the
// alignment enum are used, so the class can move below the panels' layer. During
// a drag with rsLine or rsPattern the line is an overlay on the parent; the size is applied on
// release. A press within 250 ms after ReleaseSizeCapture starts no drag, so the press of a
// double-click that reset the position does not resize again. Main thread only.
class TWinSplitter : public QFrame
{
    Q_OBJECT

public:
    static constexpr int ReleaseGuardMs = 250;

    explicit TWinSplitter(QWidget *parent = nullptr);
    ~TWinSplitter() override;

    // The alignment a sibling is laid out with, as the size limits count it (a dynamic property;
    // alNone when unset). Owners tag the widgets they place beside a splitter.
    static TAlign WidgetAlign(const QWidget *widget);
    static void SetWidgetAlign(QWidget *widget, TAlign align);

    TAlign Align() const { return fAlign; }
    // The cursor follows: vertical split for top and bottom, else horizontal.
    void SetAlign(TAlign value);
    bool AutoSnap() const { return fAutoSnap; }
    void SetAutoSnap(bool value) { fAutoSnap = value; }
    bool Beveled() const { return fBeveled; }
    void SetBeveled(bool value);
    int MinSize() const { return fMinSize; }
    void SetMinSize(int value) { fMinSize = qMax(0, value); }
    TResizeStyle ResizeStyle() const { return fResizeStyle; }
    void SetResizeStyle(TResizeStyle value) { fResizeStyle = value; }
    QColor Color() const { return fColor; }
    virtual void SetColor(const QColor &value);
    // The left neighbour's share of the room beside the splitter; 0.5 at creation.
    double RelativePosition() const { return fRelativePosition; }
    void SetRelativePosition(double value);
    // Width left out of RelativePosition's denominator; set by the owner.
    int ExtraBorderWidth() const { return fExtraBorderWidth; }
    void SetExtraBorderWidth(int value) { fExtraBorderWidth = value; }

    // Forgets the drag in progress; presses within the next ReleaseGuardMs start none.
    void ReleaseSizeCapture();

    // Asked before every size change of a drag with the proposed size (may be changed) and an
    // accept flag that starts true.
    std::function<void(TWinSplitter *sender, int &newSize, bool &accept)> OnCanResize;

    // The control being resized during a drag; null otherwise.
    QWidget *ResizedControl() const { return fControl; }
    // During a drag: the size to apply and the line's offset from the splitter.
    int NewSize() const { return fNewSize; }
    int Split() const { return fSplit; }
    int MaxSize() const { return fMaxSize; }
    // The drag line's overlay (null before the first drag); shown while drawn.
    QWidget *DragLine() const { return fLine; }

Q_SIGNALS:
    // After every applied size.
    void OnMoved(TWinSplitter *sender);
    // At the end of painting, with the painter still open.
    void OnPaint(TWinSplitter *sender, QPainter &canvas);
    void OnDblClick(TWinSplitter *sender);

protected:
    virtual void CalcMaxSize();
    virtual void UpdateControlSize();
    virtual bool DoCanResize(int &newSize);
    virtual bool CanResize(int &newSize);
    virtual void CalcSplitSize(int x, int y, int &newSize, int &split);
    virtual void DrawLine();
    virtual QWidget *FindControl();
    virtual void StopSizing();
    // The line's rectangle in the coordinates of the resized control's parent.
    virtual QRect LineRect() const;
    // Milliseconds on a 32-bit clock that wraps; tests replace it.
    virtual quint32 TickCount() const;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

    // Clamps size to [MinSize, MaxSize] (minimum first) and returns it.
    int ClampSize(int size) const;

    QPointer<QWidget> fControl;
    QPoint fDownPos;
    QPoint fDownGlobal;
    // The control's size at the press; sizes are that plus the drag's offset.
    QSize fDownSize;
    bool fLineVisible = false;
    int fMaxSize = 0;
    int fNewSize = 0;
    int fOldSize = -1;
    int fSplit = 0;

private:
    void UpdateSize(const QPoint &pos);
    void AllocateLine();

    TAlign fAlign = alLeft;
    bool fAutoSnap = false;
    bool fBeveled = false;
    int fMinSize = 30;
    TResizeStyle fResizeStyle = rsPattern;
    QColor fColor;
    double fRelativePosition = 0.5;
    quint32 fReleaseTime = 0;
    bool fGuardArmed = false;
    int fExtraBorderWidth = 0;
    QPointer<QWidget> fLine;
};
