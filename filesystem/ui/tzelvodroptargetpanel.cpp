/*
 * Forwards each decoded drop to a replaceable handler, naming the panel as sender; while no
 * handler is set, DropFiles does nothing.
 */
#include "filesystem/ui/tzelvodroptargetpanel.h"

TZelvoDropTargetPanel::TZelvoDropTargetPanel(QWidget *parent)
    : TZelvoDropTargetCustomPanel(parent)
{}

TZelvoDropTargetPanel::~TZelvoDropTargetPanel() = default;

void TZelvoDropTargetPanel::DropFiles(TZelvoFolder *files,
                                      const QPoint &point,
                                      TCommonDropEffect effect)
{
    if (fOnDropFiles)
        fOnDropFiles(this, files, point, effect);
}
