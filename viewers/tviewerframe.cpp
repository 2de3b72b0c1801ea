/*
 * The defaults of a viewer's frame: plain construction, and no key used.
 */
#include "viewers/tviewerframe.h"

TViewerFrame::TViewerFrame(QWidget *parent)
    : QFrame(parent)
{}

TViewerFrame::~TViewerFrame() = default;

bool TViewerFrame::FrameKeyDown(QKeyEvent *event)
{
    return false;
}
