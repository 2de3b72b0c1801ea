#pragma once

#include "controls/icons/tcolor.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QPoint;
class QSize;
class QWidget;
class QWindow;

// How a press with the left button on the form moves its window.
enum class TDragGlassMode {
    dgNone,  // never
    dgGlass, // on the glass bands (or anywhere with the sheet)
    dgForm,  // anywhere in the client area
};

// The glass frame of a top-level window: bands of given widths along its four edges, or one sheet
// over the whole window, that the desktop shows translucent and that can move the window like its
// title bar. No desktop here extends its frame into a client area, so the glass itself is never
// applied: nothing is painted, the window's style stays as it is and OnCompositionChanged never
// fires. The margins are kept for the window's own layout, and with DragGlass a left press on a
// band (or anywhere, by the mode) hands the window to the window manager to be moved. The form is
// the owner's top-level window; the component is the owner's child. Main thread only.
class TAeroGlass : public QObject
{
    Q_OBJECT

public:
    explicit TAeroGlass(QWidget *owner);
    ~TAeroGlass() override;

    // Whether the desktop can extend the window frame into the client area: never here.
    static bool IsAeroGlassAvailable() { return false; }

    QWidget *Form() const;

    // Band widths in pixels; a negative width is stored as 0. Left 0, top 32, right 0, bottom 0 at
    // creation.
    int MarginLeft() const { return fMarginLeft; }
    void SetMarginLeft(int value);
    int MarginTop() const { return fMarginTop; }
    void SetMarginTop(int value);
    int MarginRight() const { return fMarginRight; }
    void SetMarginRight(int value);
    int MarginBottom() const { return fMarginBottom; }
    void SetMarginBottom(int value);
    // The whole client area is glass.
    bool SheetOfGlass() const { return fSheetOfGlass; }
    void SetSheetOfGlass(bool value) { fSheetOfGlass = value; }
    // The colour that would show the glass where the form paints it.
    TColor BlurColorKey() const { return fBlurColorKey; }
    void SetBlurColorKey(TColor value) { fBlurColorKey = value; }
    TDragGlassMode DragGlass() const { return fDragGlass; }
    void SetDragGlass(TDragGlassMode value) { fDragGlass = value; }

    // Whether a point in client coordinates of a client area of the given size lies on glass:
    // always with dgForm or the sheet; else inside a band of a margin above 0, edges included
    // (the top band is 0 <= y <= MarginTop over the whole width).
    bool IsCursorOnGlass(const QPoint &point, const QSize &clientSize) const;

    // Leaves the form alone for good: presses no longer move the window.
    void Reset();

    // Starts moving the window with the pointer and answers whether the window manager took it;
    // QWindow::startSystemMove unless replaced (tests).
    using SystemMove = std::function<bool(QWindow *)>;
    void SetSystemMove(SystemMove move) { fSystemMove = std::move(move); }

Q_SIGNALS:
    // The desktop's composition changed and the glass must be applied again; declared for the
    // window that listens, never raised here (there is no composition to change).
    void OnCompositionChanged(QObject *sender);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> fForm;
    TColor fBlurColorKey = 0xDCDBDA;
    int fMarginLeft = 0;
    int fMarginTop = 32;
    int fMarginRight = 0;
    int fMarginBottom = 0;
    bool fSheetOfGlass = false;
    TDragGlassMode fDragGlass = TDragGlassMode::dgNone;
    SystemMove fSystemMove;
};
