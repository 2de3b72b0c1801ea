#pragma once

class QWidget;

// Scales a control's bounds by ScreenDpi / DesignDpi. A label keeps its size (it sizes itself to
// its text): with position only its place moves, without position nothing changes. Any other
// control has width and height scaled, and left and top too with position.
void ScaleControlBoundsForDpi(QWidget *control, bool withPosition);

// Proportional scaling of a form and all its controls when the densities differ; nothing for a
// form that lays itself out (one with a layout).
void ScaleFormForDpi(QWidget *form);

// The same scaling for a frame or other windowed control and its children.
void ScaleControlForDpi(QWidget *control);
