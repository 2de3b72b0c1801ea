#include "mainwindow/toperationpopupform.h"

#include "mainwindow/tzelvodragarea.h"

TOperationPopupForm::TOperationPopupForm(QWidget *owner)
    : QWidget(owner,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                  | Qt::WindowDoesNotAcceptFocus)
    , fDragArea(new TZelvoDragArea(this))
{
    // Taking focus would end the drag that opened it on some window managers.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAcceptDrops(true);
}

TOperationPopupForm::~TOperationPopupForm() = default;

void TOperationPopupForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fDragArea->setGeometry(rect());
}
