#pragma once

#include "filesystem/zelvodropeffects.h"

#include <QFrame>

class QMimeData;
class TZelvoFolder;

// The drop effect a drop-target panel reports for its allowed effects and a key state:
//   - nothing allowed: copy;
//   - Control without Shift and Alt: move when allowed, else copy;
//   - Alt alone, or Shift with Control: link when allowed, else copy;
//   - otherwise (no key, Shift alone, Control with Alt): the first allowed effect in the order
//     none, copy, move, link, scroll.
TCommonDropEffect ChooseDropEffect(TCommonDropEffects available, int keyState);

// A panel that accepts files dropped from anywhere (other panels, other programs): it picks the
// effect from AvailableEffects and the keys, decodes what is dropped into a folder object and
// hands it to DropFiles, which subclasses (path bar buttons, drive toolbar, tab strips) override
// to decide which item receives it. The folder object lives only during DropFiles.
//
// The drag calls (DragEnter, DragOver, DragLeave, Drop) take the key-state word of
// zelvodropeffects.h and answer 0; Qt's drag and drop events are routed through them. While a
// drag enters, copy is reported whatever the panel allows; the effect for the keys comes from the
// first move over the panel on. Main thread.
class TZelvoDropTargetCustomPanel : public QFrame
{
    Q_OBJECT

public:
    explicit TZelvoDropTargetCustomPanel(QWidget *parent = nullptr);
    ~TZelvoDropTargetCustomPanel() override;

    // The effects the panel accepts; empty unless a subclass sets them.
    TCommonDropEffects AvailableEffects() const { return fAvailableEffects; }
    void SetAvailableEffects(TCommonDropEffects value) { fAvailableEffects = value; }

    int DragEnter(const QMimeData *dataObject, int keyState, const QPoint &point, int &effect);
    int DragOver(int keyState, const QPoint &point, int &effect);
    int DragLeave();
    // point: the drop point in screen coordinates. effect stays as it was when nothing decodes.
    int Drop(const QMimeData *dataObject, int keyState, const QPoint &point, int &effect);

protected:
    // Receives the dropped items (not owned: released after the call). Does nothing here.
    virtual void DropFiles(TZelvoFolder *files, const QPoint &point, TCommonDropEffect effect);

    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TCommonDropEffects fAvailableEffects;
};
