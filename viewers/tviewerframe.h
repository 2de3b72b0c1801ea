#pragma once

#include "controls/tzelvorollup.h"

#include <QFrame>

class QKeyEvent;

// The base of every frame a viewer shows. The viewer window sizes itself by Align (alClient by
// default; see TViewerForm), takes AutoSize over and reads Tag (-1: do not remember the window's
// size). The window hands every key but Escape pressed anywhere in it to FrameKeyDown once,
// before the focused control sees it. Frames work in any host: the window, or a panel tool.
// Main thread only.
class TViewerFrame : public QFrame
{
    Q_OBJECT

public:
    explicit TViewerFrame(QWidget *parent = nullptr);
    ~TViewerFrame() override;

    TAlign Align() const { return fAlign; }
    void SetAlign(TAlign value) { fAlign = value; }
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool value) { fAutoSize = value; }
    int Tag() const { return fTag; }
    void SetTag(int value) { fTag = value; }

    // A key pressed in the host window (Escape excepted), before the focused control gets it.
    // True when the frame used it: the focused control then does not see it. The base uses none.
    virtual bool FrameKeyDown(QKeyEvent *event);

private:
    TAlign fAlign = alClient;
    bool fAutoSize = false;
    int fTag = 0;
};
