#include "mainwindow/tzelvodragarea.h"

#include "controls/aeropaint.h"
#include "filesystem/operationstarter.h"
#include "filesystem/tzelvodataobject.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/toperationtypesmodule.h"
#include "foundation/tzelvocolors.h"
#include "mainwindow/tdragsplitter.h"
#include "mainwindow/toperationpopupform.h"
#include "panel/tzelvopanel.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

// Watches, from the moment a drag left a popup, for that drag's end: a drop anywhere in the
// program, the end of a drag of the program's own (its data goes with it), or, for a drag from
// another program, ordinary mouse events again (none arrive while a drag runs). Owned by the
// splitter area, so it never calls back into an area that is gone.
class TDragEndWatch : public QObject
{
public:
    TDragEndWatch(TZelvoDragArea *owner, const QMimeData *data, bool ownDrag)
        : QObject(owner)
        , fOwnDrag(ownDrag)
    {
        if (ownDrag && data)
            connect(data, &QObject::destroyed, this, [this] { finish(false); });
        qApp->installEventFilter(this);
    }
    std::function<void(bool dropped)> onEnd;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Drop:
            finish(true);
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            // A drag of the program's own still sees its own mouse events; its data tells.
            if (!fOwnDrag)
                finish(false);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void finish(bool dropped)
    {
        if (fDone)
            return;
        fDone = true;
        qApp->removeEventFilter(this);
        if (onEnd)
            onEnd(dropped);
    }

    bool fOwnDrag;
    bool fDone = false;
};

namespace {

constexpr int AnimationSteps = 10;
constexpr int AnimationStepMs = 5;

TDrawEdges edgesFor(TZelvoDragAreaType type)
{
    if (AeroTheme() == 2)
        return TDrawEdges();
    switch (type) {
    case daSplit:
        return {deTop, deBottom};
    case daDragRight:
        return {deTop, deRight, deBottom};
    case daDragLeft:
        return {deLeft, deTop, deBottom};
    }
    return {};
}

} // namespace

TZelvoDragArea::TZelvoDragArea(QWidget *parent)
    : TAeroPanel(parent)
    , fCloseTimer(new QTimer(this))
{
    setAcceptDrops(true);
    fCloseTimer->setInterval(10);
    connect(fCloseTimer, &QTimer::timeout, this, [this] {
        fCloseTimer->stop();
        ClosePopup();
    });
    applyLook();
}

TZelvoDragArea::~TZelvoDragArea()
{
    delete fPopupForm.data();
}

void TZelvoDragArea::SetOperationType(TZelvoOperationType value)
{
    fOperationType = value;
    applyLook();
}

void TZelvoDragArea::SetDragAreaType(TZelvoDragAreaType value)
{
    fDragAreaType = value;
    applyLook();
}

void TZelvoDragArea::applyLook()
{
    const QString name = OperationTypeTexts(fOperationType, ottTitle);
    if (fDragAreaType == daSplit) {
        SetImages(OperationTypeImages());
        SetImageIndex(int(fOperationType));
        SetImageLeft(-1);
        SetCaption(QString());
    } else {
        SetImages(nullptr);
        SetCaption(name);
    }
    SetDrawEdges(edgesFor(fDragAreaType));
    TColor color = ZelvoColors()->GetColor(QString::fromLatin1(OperationTypeNames[fOperationType]));
    // The type without a name has no colour of its own in the table.
    if (color == clNone)
        color = OperationTypeColors[fOperationType];
    SetColor(color);
    SetAeroStyle(asNone);
    setToolTip(name);
    FullRefresh();
}

TOperationPopupForm *TZelvoDragArea::PopupForm() const
{
    return fPopupForm;
}

TDragSplitter *TZelvoDragArea::GetSplitter() const
{
    if (fParentArea)
        return fParentArea->GetSplitter();
    return qobject_cast<TDragSplitter *>(parentWidget());
}

void TZelvoDragArea::StartCloseTimer(int interval)
{
    fCloseTimer->setInterval(interval);
    fCloseTimer->start();
}

void TZelvoDragArea::Click()
{
    if (fDragAreaType != daSplit || fParentArea)
        return;
    TDragSplitter *splitter = GetSplitter();
    TZelvoPanel *source = splitter ? splitter->SourcePanel() : nullptr;
    TZelvoPanel *destination = splitter ? splitter->DestinationPanel() : nullptr;
    if (!source || !destination)
        return;
    source->StartOperation(fOperationType, destination->Folder(), nullptr, nullptr);
}

bool TZelvoDragArea::DoDrop(TZelvoFolder *folder)
{
    TDragSplitter *splitter = GetSplitter();
    TZelvoPanel *destination = splitter ? splitter->DestinationPanel() : nullptr;
    if (!folder || !destination)
        return false;
    const TZelvoFolder *target = destination->Folder();
    TOperationRequest request(
        fOperationType, folder->Clone(false), target ? target->Clone(true) : nullptr);
    request.sourceFolderText = folder->Folder() ? folder->Folder()->GetFileSystemPath() : QString();
    request.SetContainer(destination);
    const TStartOperationResult result = StartOperations(std::move(request));
    return result == sorOK || result == sorOKWithError;
}

void TZelvoDragArea::mouseReleaseEvent(QMouseEvent *event)
{
    TAeroPanel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Click();
}

void TZelvoDragArea::dragEnterEvent(QDragEnterEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (fParentArea) {
        // Over the popup: it stays open.
        fParentArea->CloseTimer()->stop();
        return;
    }
    if (fDragAreaType != daSplit || fPopupForm)
        return;
    TDragSplitter *splitter = GetSplitter();
    TZelvoPanel *left = splitter ? splitter->LeftControl() : nullptr;
    TZelvoPanel *right = splitter ? splitter->RightControl() : nullptr;
    // The popup opens away from the active panel, towards the destination.
    TZelvoDragAreaType side = daDragRight;
    if (!(left && left->Active()) && right && right->Active())
        side = daDragLeft;
    fPopupForm = new TOperationPopupForm(this);
    TZelvoDragArea *area = fPopupForm->DragArea();
    area->fDragAreaType = side;
    area->SetParentArea(this);
    area->SetOperationType(fOperationType);
    fDragData = event->mimeData();
    fOwnDrag = event->source() != nullptr;
    ShowPopup();
}

void TZelvoDragArea::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TZelvoDragArea::dragLeaveEvent(QDragLeaveEvent *event)
{
    TAeroPanel::dragLeaveEvent(event);
    if (fDragAreaType == daSplit && fPopupForm)
        StartCloseTimer(1000);
    TZelvoFolders &registry = GlobalFolders();
    registry.SetUseSelectedDragOperation(false);
    if (!fParentArea)
        return;
    // Leaving the popup arms its operation for the next drop, until the drag ends.
    registry.SetSelectedDragOperation(fOperationType);
    fParentArea->watchDragEnd();
}

void TZelvoDragArea::watchDragEnd()
{
    if (fDragEndWatch)
        return;
    fDragEndWatch = new TDragEndWatch(this, fDragData, fOwnDrag);
    fDragEndWatch->onEnd = [this](bool dropped) {
        // A drag that ended without a drop must not leave its choice for an unrelated drop later.
        if (!dropped)
            GlobalFolders().SetUseSelectedDragOperation(false);
        fDragEndWatch->deleteLater();
        fDragEndWatch = nullptr;
        StartCloseTimer(10);
    };
}

void TZelvoDragArea::dropEvent(QDropEvent *event)
{
    TZelvoFolder *folder = FilesFromDataObject(event->mimeData());
    if (folder) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        DoDrop(folder);
        folder->Release();
    } else {
        event->ignore();
    }
    if (fParentArea)
        fParentArea->StartCloseTimer(1000);
    else if (fDragAreaType == daSplit && fPopupForm)
        StartCloseTimer(10);
}

void TZelvoDragArea::placePopup(TOperationPopupForm *form, int width)
{
    const QPoint corner = mapToGlobal(QPoint(0, 0));
    const bool right = form->DragArea()->DragAreaType() != daDragLeft;
    const int left = right ? corner.x() + this->width() : corner.x() - width;
    form->setGeometry(left, corner.y(), qMax(1, width), height());
}

void TZelvoDragArea::ShowPopup()
{
    if (TDragSplitter *splitter = GetSplitter())
        splitter->CloseOtherPopups(this);
    TOperationPopupForm *form = fPopupForm;
    if (!form)
        return;
    placePopup(form, 0);
    form->show();
    animatePopup(form, true);
}

void TZelvoDragArea::ClosePopup()
{
    TOperationPopupForm *form = fPopupForm;
    if (!form)
        return;
    // Cleared at once: a drag entering again opens a new popup while this one slides in.
    fPopupForm = nullptr;
    animatePopup(form, false);
}

void TZelvoDragArea::animatePopup(TOperationPopupForm *form, bool opening)
{
    // Stepped by a timer rather than by sleeping, so the drag's events keep flowing meanwhile.
    auto *timer = new QTimer(form);
    timer->setInterval(AnimationStepMs);
    auto step = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, form, [this, form, timer, step, opening] {
        ++*step;
        const int width
            = PopupWidth * (opening ? *step : AnimationSteps + 1 - *step) / AnimationSteps;
        placePopup(form, width);
        form->DragArea()->FullRefresh();
        if (*step < AnimationSteps)
            return;
        timer->stop();
        timer->deleteLater();
        if (!opening) {
            form->hide();
            form->deleteLater();
        }
    });
    timer->start();
}
