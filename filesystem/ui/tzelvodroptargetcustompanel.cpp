/*
 * Translates Qt's drag events into calls that use OLE effect numbers and a key-state word, and the
 * effect they report back into a Qt drop action. ChooseDropEffect runs on each move and again at
 * the drop, so the keys held at the drop decide. Drop turns the data into a folder object and
 * keeps it alive while DropFiles runs.
 */
#include "filesystem/ui/tzelvodroptargetcustompanel.h"

#include "filesystem/tzelvodataobject.h"
#include "filesystem/tzelvofolder.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

namespace droptargetcustompanel {

Qt::DropAction dropActionOf(int effect)
{
    switch (DropEffectFromOle(effect)) {
    case cdeCopy:
        return Qt::CopyAction;
    case cdeMove:
        return Qt::MoveAction;
    case cdeLink:
        return Qt::LinkAction;
    // None and scroll have no Qt action; answerDragEvent treats IgnoreAction as a refusal.
    default:
        return Qt::IgnoreAction;
    }
}

// Tells Qt the effect chosen; a drag that offers no such action is refused.
void answerDragEvent(QDropEvent *event, int effect)
{
    const Qt::DropAction action = dropActionOf(effect);
    // The source has its say too: with move chosen, a drag that offers copy alone is refused.
    if (action == Qt::IgnoreAction || !(event->possibleActions() & action)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

} // namespace droptargetcustompanel

TCommonDropEffect ChooseDropEffect(TCommonDropEffects available, int keyState)
{
    if (available.isEmpty())
        return cdeCopy;
    const bool control = (keyState & ZelvoKeyControl) != 0;
    const bool shift = (keyState & ZelvoKeyShift) != 0;
    const bool alt = (keyState & ZelvoKeyAlt) != 0;
    if (control && !shift && !alt)
        return available.contains(cdeMove) ? cdeMove : cdeCopy;
    // Shift with Control counts with or without Alt; Control with Alt but no Shift falls through
    // to the loop.
    if ((alt && !shift && !control) || (shift && control))
        return available.contains(cdeLink) ? cdeLink : cdeCopy;
    // With copy and link allowed and no key held, copy is found first. A set that contains cdeNone
    // gives cdeNone, whatever else it holds.
    for (const TCommonDropEffect effect : {cdeNone, cdeCopy, cdeMove, cdeLink, cdeScroll}) {
        if (available.contains(effect))
            return effect;
    }
    return cdeCopy;
}

TZelvoDropTargetCustomPanel::TZelvoDropTargetCustomPanel(QWidget *parent)
    : QFrame(parent)
{
    // Without this Qt sends the panel no drag events.
    setAcceptDrops(true);
}

TZelvoDropTargetCustomPanel::~TZelvoDropTargetCustomPanel() = default;

int TZelvoDropTargetCustomPanel::DragEnter(const QMimeData *, int, const QPoint &, int &effect)
{
    effect = ZelvoDropEffectCopy;
    return 0;
}

int TZelvoDropTargetCustomPanel::DragOver(int keyState, const QPoint &, int &effect)
{
    effect = DropEffectToOle(ChooseDropEffect(fAvailableEffects, keyState));
    return 0;
}

int TZelvoDropTargetCustomPanel::DragLeave()
{
    return 0;
}

int TZelvoDropTargetCustomPanel::Drop(const QMimeData *dataObject,
                                      int keyState,
                                      const QPoint &point,
                                      int &effect)
{
    const TZelvoFolderPtr files(FilesFromDataObject(dataObject));
    if (!files)
        return 0;
    const TCommonDropEffect chosen = ChooseDropEffect(fAvailableEffects, keyState);
    effect = DropEffectToOle(chosen);
    try {
        DropFiles(files.get(), point, chosen);
    } catch (const std::exception &error) {
        // Nothing may leave a drop handler: the drag loop of the desktop is beneath it.
        qWarning("Drop not taken: %s", error.what());
    }
    return 0;
}

void TZelvoDropTargetCustomPanel::DropFiles(TZelvoFolder *, const QPoint &, TCommonDropEffect) {}

void TZelvoDropTargetCustomPanel::dragEnterEvent(QDragEnterEvent *event)
{
    int effect = ZelvoDropEffectNone;
    // Qt's position is relative to the panel, while the drag calls take screen coordinates.
    DragEnter(event->mimeData(),
              DragKeyStateFromQt(event->modifiers(), event->buttons()),
              mapToGlobal(event->position().toPoint()),
              effect);
    // Entering is always taken, so that the moves that follow get their say; Qt sends no more
    // events to a widget that refused the entry.
    if (event->possibleActions() & droptargetcustompanel::dropActionOf(effect))
        event->setDropAction(droptargetcustompanel::dropActionOf(effect));
    event->accept();
}

void TZelvoDropTargetCustomPanel::dragMoveEvent(QDragMoveEvent *event)
{
    int effect = ZelvoDropEffectNone;
    DragOver(DragKeyStateFromQt(event->modifiers(), event->buttons()),
             mapToGlobal(event->position().toPoint()),
             effect);
    // A refusal here is not final: a later move, with other keys, is judged afresh.
    droptargetcustompanel::answerDragEvent(event, effect);
}

void TZelvoDropTargetCustomPanel::dragLeaveEvent(QDragLeaveEvent *event)
{
    DragLeave();
    event->accept();
}

void TZelvoDropTargetCustomPanel::dropEvent(QDropEvent *event)
{
    // Drop leaves this value alone when nothing decodes, so such a drop reaches answerDragEvent as
    // none and is refused.
    int effect = ZelvoDropEffectNone;
    Drop(event->mimeData(),
         DragKeyStateFromQt(event->modifiers(), event->buttons()),
         mapToGlobal(event->position().toPoint()),
         effect);
    // Comes after Drop, which sets the effect to answer with.
    droptargetcustompanel::answerDragEvent(event, effect);
}
