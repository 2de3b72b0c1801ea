#pragma once

#include <QWidget>

class TZelvoDragArea;

// The small window that slides out beside a drop area while a drag is over it: it holds one
// area of its own (daDragRight or daDragLeft) that names the operation and fills the window.
// A frameless tool window that takes no focus, so the drag goes on over it. Main thread only.
class TOperationPopupForm : public QWidget
{
    Q_OBJECT

public:
    explicit TOperationPopupForm(QWidget *owner = nullptr);
    ~TOperationPopupForm() override;

    TZelvoDragArea *DragArea() const { return fDragArea; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TZelvoDragArea *fDragArea;
};
