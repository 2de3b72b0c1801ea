#include "grid/tdrawgridex.h"

TDrawGridEx::TDrawGridEx(QWidget *parent)
    : TCustomDrawGridEx(parent)
{}
