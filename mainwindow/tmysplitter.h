#pragma once

#include "mainwindow/tdragsplitter.h"

// The splitter between the window's two panels: a drag splitter as it is; the window reacts to
// its double-click (OnDblClick) and its moves.
class TMySplitter : public TDragSplitter
{
    Q_OBJECT

public:
    using TDragSplitter::TDragSplitter;
};
