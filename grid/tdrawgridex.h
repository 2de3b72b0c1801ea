#pragma once

#include "grid/tcustomdrawgridex.h"

// The draw grid as forms use it: every property and event of the grid, cells drawn by OnDrawCell.
class TDrawGridEx : public TCustomDrawGridEx
{
    Q_OBJECT

public:
    explicit TDrawGridEx(QWidget *parent = nullptr);
};
