/*
 * Makes a top-level window around one viewer's frame, with a strip of command buttons above it
 * when the viewer offers commands. Build works in a fixed order: frame, buttons, size by the
 * frame's alignment, place relative to the main window, rendering, and only then showing.
 * Afterwards a resize lays the children out again, and keys pass an application-wide filter where
 * Escape closes the window and other presses are offered to the frame. Closing stores the window's
 * edges in the shared viewers object, where the next Build looks for them, and the destructor
 * closes the viewer.
 */
#include "viewers/tviewerform.h"

#include "foundation/ui/windowhelpers.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "viewers/tviewerframe.h"
#include "viewers/tzelvoviewer.h"
#include "viewers/tzelvoviewers.h"
#include "viewers/windowkeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kStripHeight = 25;
constexpr int kButtonTop = 2;
constexpr int kButtonHeight = 21;
// Distances the placement keeps from the main window's far edges and its top-left corner.
constexpr int kFarMargin = 20;
constexpr int kNearMargin = 10;

// A frame that is not a TViewerFrame has no alignment to ask for, so it counts as alClient and
// fills the window.
TAlign frameAlign(const QWidget *frame)
{
    const auto *viewerFrame = qobject_cast<const TViewerFrame *>(frame);
    return viewerFrame ? viewerFrame->Align() : alClient;
}

// The main window's outer rectangle, or the screen's when there is none.
QRect mainOuterRect()
{
    if (const QWidget *main = GlobalViewers().MainWindow())
        return main->frameGeometry();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

bool placesWindows()
{
    // A Wayland client cannot place its windows: only the size applies there.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

TViewerForm::TViewerForm()
    : QWidget(nullptr, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ViewerForm"));
    setWindowTitle(QStringLiteral("Zelvo Viewer"));
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, Qt::white);
    setPalette(look);

    fAeroPanel1 = new TAeroPanel(this);
    fAeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
    fAeroPanel1->SetAeroStyle(asGlass);
    fAeroPanel1->SetAeroDirection(adTopBottom);
    fAeroPanel1->SetDrawEdges(TDrawEdges::All());
    fAeroPanel1->SetCloseButton(false);
    fAeroPanel1->SetUseFlowPanel(false);
    if (TZelvoIconLibrary *icons = GlobalIconLibrary()) {
        fAeroPanel1->SetImages(icons->SmallImageList(), 0);
        fAeroPanel1->SetImages(icons->SmallImageList(), 1);
    }
    fAeroPanel1->hide();

    RegisterTranslatable(this, false);
    // Every key of the window, whichever control has the focus, passes this filter first.
    qApp->installEventFilter(this);
}

// The application's filter comes off first, so it brings no more events to a form being taken
// down. The viewer is closed in this body because Close is handed the frame, a child that QWidget
// deletes only later. A form that Build gave up before taking over the viewer has no fClientViewer
// and skips that step.
TViewerForm::~TViewerForm()
{
    qApp->removeEventFilter(this);
    UnregisterTranslatable(this);
    GlobalViewers().removeForm(this);
    if (fClientViewer) {
        fClientViewer->Close(fFrame);
        fClientViewer.reset();
    }
}

void TViewerForm::Translate()
{
    setWindowTitle(GetLangText(40543));
}

TViewerForm *TViewerForm::Build(std::unique_ptr<TZelvoViewer> viewer,
                                bool editMode,
                                bool *cancelled,
                                QString *failure)
{
    // Owned here until shown: a viewer that raises while its frame is made or rendered leaves no
    // hidden window behind.
    std::unique_ptr<TViewerForm> owned(new TViewerForm);
    TViewerForm *form = owned.get();
    TZelvoViewers &viewers = GlobalViewers();
    viewers.addForm(form);

    form->setWindowTitle(FormatLangText(GetLangText(editMode ? 40545 : 40546),
                                        {TZelvoViewer::ItemCaptionName(viewer->Item())}));

    QWidget *frame = viewer->CreateViewFrame(form);
    // Both results are read before the null test below, so the caller can learn why there is no
    // window.
    if (cancelled)
        *cancelled = viewer->FetchCancelled() || viewer->FailureTold();
    if (failure)
        *failure = viewer->FailureText();
    if (!frame)
        return nullptr;

    // The command buttons, at most kMaxCommands: the one after the last is never asked for.
    int buttonsWidth = 0;
    for (int index = 0; index < kMaxCommands; ++index) {
        QString caption;
        int imageIndex = -1;
        std::function<void()> event;
        // The first index refused ends the list, so a viewer must number its commands from 0
        // without gaps.
        if (!viewer->GetCommand(index, frame, caption, imageIndex, event))
            break;
        auto *button = new TAeroButton(form->fAeroPanel1);
        button->setObjectName(QStringLiteral("ViewerCommand%1").arg(index));
        button->SetCaption(caption);
        if (TZelvoIconLibrary *icons = GlobalIconLibrary())
            button->SetImages(icons->SmallImageList());
        button->SetImageIndex(imageIndex);
        // A caption longer than the design's width (a translation, "Fit/actual size") widens
        // its button instead of being cut.
        const int width = std::max(kButtonWidth, button->sizeHint().width());
        // buttonsWidth sums the widths so far: buttons 120 and 150 wide stand at x 2 and 122, and
        // the sum ends at 270.
        button->setGeometry(buttonsWidth + 2, kButtonTop, width, kButtonHeight);
        button->setFocusPolicy(Qt::StrongFocus);
        // The lambda keeps its own copy of event, since the local one ends with this turn of the
        // loop.
        if (event)
            connect(button, &TAeroButton::OnClick, form, [event] { event(); });
        button->FullRefresh();
        form->fAeroPanel1->setVisible(true);
        buttonsWidth += button->width();
    }
    // The form is not shown yet, so isVisible would be false here; isVisibleTo tells whether the
    // strip will appear along with it.
    const int strip = form->fAeroPanel1->isVisibleTo(form) ? kStripHeight : 0;

    frame->setParent(form);
    form->fFrame = frame;
    // From here the form owns the viewer, so an exception further down still closes it, through
    // the form's destructor.
    form->fClientViewer = std::move(viewer);
    // Kept apart from the frame's own value, which the alCustom case below changes to alClient:
    // writeBounds must still see alCustom, to leave the remembered right and bottom edges alone.
    form->fOriginalAlign = frameAlign(frame);
    form->fFrameBoundIgnore = {};

    // Client sizes below; the window's frame is added for the outer size where it is known.
    const QSize decoration = form->frameGeometry().size() - form->size();
    const int maxWidth = viewers.MaxWidth();
    const int maxHeight = viewers.MaxHeight();
    const TZelvoFrameBounds bounds = viewers.FrameBounds();
    // An edge of -1 is not remembered. Width and height are judged separately, each needing both
    // its edges and a positive distance between them.
    const bool knowsWidth
        = bounds.Left != -1 && bounds.Right != -1 && bounds.Right - bounds.Left > 0;
    const bool knowsHeight
        = bounds.Top != -1 && bounds.Bottom != -1 && bounds.Bottom - bounds.Top > 0;
    const int frameWidth = frame->width();
    const int frameHeight = frame->height();
    // The strip counts towards the height limit: a frame 600 high with a strip of 25 and a limit
    // of 500 gives 500. The buttons outweigh the width limit: buttons 300, frame 200 and limit 250
    // give 300.
    const int fitHeight = std::min(frameHeight + strip, maxHeight);
    const int fitWidth = std::max(buttonsWidth, std::min(frameWidth, maxWidth));
    const int rememberedWidth
        = knowsWidth ? bounds.Right - bounds.Left - decoration.width() : kDesignClientWidth;
    const int rememberedHeight
        = knowsHeight ? bounds.Bottom - bounds.Top - decoration.height() : kDesignClientHeight;
    // A direction the frame dictates is fixed at the fitted size; a free one starts from the
    // remembered size, or the design's when none is known.
    switch (form->fOriginalAlign) {
    case alNone:
        form->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                             | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        form->setFixedSize(fitWidth, fitHeight);
        break;
    case alTop:
    case alBottom:
        form->setFixedHeight(fitHeight);
        form->resize(rememberedWidth, fitHeight);
        break;
    case alLeft:
    case alRight:
        form->setFixedWidth(fitWidth);
        form->resize(fitWidth, rememberedHeight);
        break;
    case alCustom:
        form->resize(fitWidth, fitHeight);
        // This window can be resized after its fitted start, so the frame must fill it from now
        // on.
        if (auto *viewerFrame = qobject_cast<TViewerFrame *>(frame))
            viewerFrame->SetAlign(alClient);
        break;
    case alClient:
    default:
        if (knowsWidth && knowsHeight)
            form->resize(std::min(rememberedWidth, maxWidth),
                         std::min(rememberedHeight, maxHeight));
        else
            form->resize(kDesignClientWidth, kDesignClientHeight);
        break;
    }

    // Placement against the main window's outer rectangle.
    const QRect main = mainOuterRect();
    const QSize outer = form->size() + decoration;
    // Moved in from a remembered place, that place stays remembered; a centred window has none.
    const bool remembered = bounds.Left != -1 && bounds.Top != -1;
    int top = remembered ? bounds.Top : (main.height() - outer.height()) / 2;
    int left = remembered ? bounds.Left : (main.width() - outer.width()) / 2;
    // In a main window 800 high, a window 700 high with top 150 would end at 850, past the limit
    // of 780, so top becomes 80.
    if (top + outer.height() > main.height() - kFarMargin) {
        form->fFrameBoundIgnore.Top = remembered;
        top = main.height() - outer.height() - kFarMargin;
    }
    if (left + outer.width() > main.width() - kFarMargin) {
        form->fFrameBoundIgnore.Left = remembered;
        left = main.width() - outer.width() - kFarMargin;
    }
    // Comes after the far edges so that the top-left corner wins when both margins cannot be kept:
    // 790 high in 800 gives -10 above, then 10 here.
    top = std::max(top, kNearMargin);
    left = std::max(left, kNearMargin);
    if (placesWindows())
        PlaceOnScreen(form, QRect(QPoint(main.left() + left, main.top() + top), form->size()));

    if (auto *viewerFrame = qobject_cast<TViewerFrame *>(frame);
        viewerFrame && viewerFrame->AutoSize()) {
        form->fAutoSize = true;
        frame->installEventFilter(form);
    }
    form->placeChildren();

    // The frame has its laid-out size by now, and owned still holds the form, so an exception here
    // leaves no window.
    form->fClientViewer->Render(frame);
    owned.release(); // deleted on close from here on
    form->show();
    form->raise();
    form->activateWindow();
    form->focusFrame();
    return form;
}

void TViewerForm::focusFrame()
{
    if (!fFrame)
        return;
    if (fFrame->focusPolicy() != Qt::NoFocus || fFrame->focusProxy()) {
        fFrame->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    // The search goes through children at any depth in object order, which need not be the tab
    // order.
    for (QWidget *child : fFrame->findChildren<QWidget *>()) {
        if (child->isVisibleTo(fFrame) && child->isEnabled()
            && (child->focusPolicy() & Qt::TabFocus)) {
            child->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
    fFrame->setFocus(Qt::ActiveWindowFocusReason);
}

// Runs in Build and on each resize. Alignments to one side keep the frame's own height or width
// and stretch the other direction.
void TViewerForm::placeChildren()
{
    const int strip = fAeroPanel1->isVisibleTo(this) ? kStripHeight : 0;
    fAeroPanel1->setGeometry(0, 0, width(), strip);
    if (!fFrame)
        return;
    const QRect area(0, strip, width(), std::max(0, height() - strip));
    const QSize own = fFrame->size();
    switch (frameAlign(fFrame)) {
    case alNone:
    case alCustom:
        fFrame->move(area.topLeft());
        break;
    case alTop:
        fFrame->setGeometry(area.left(), area.top(), area.width(), own.height());
        break;
    case alBottom:
        // QRect::bottom() is the last row inside, hence the + 1: an area from 25 to 324 puts a
        // frame 100 high at 225.
        fFrame->setGeometry(
            area.left(), area.bottom() + 1 - own.height(), area.width(), own.height());
        break;
    case alLeft:
        fFrame->setGeometry(area.left(), area.top(), own.width(), area.height());
        break;
    case alRight:
        fFrame->setGeometry(area.right() + 1 - own.width(), area.top(), own.width(), area.height());
        break;
    case alClient:
    default:
        fFrame->setGeometry(area);
        break;
    }
}

void TViewerForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

bool TViewerForm::eventFilter(QObject *watched, QEvent *event)
{
    // Here the frame sizes the window: 400 x 300 with a strip of 25 asks for 400 x 325. That
    // resize runs placeChildren, which gives an alClient frame the same 400 x 300 again, so the
    // comparison ends the round trip.
    if (fAutoSize && watched == fFrame && event->type() == QEvent::Resize) {
        const int strip = fAeroPanel1->isVisibleTo(this) ? kStripHeight : 0;
        const QSize wanted(fFrame->width(), fFrame->height() + strip);
        if (size() != wanted) {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            setFixedSize(wanted);
        }
        return false;
    }
    QKeyEvent *key = FirstKeyDelivery(this, watched, event);
    if (!key)
        return false;
    const QEvent::Type type = event->type();
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        // Claimed before a control's shortcut can take it; the press then closes the window.
        event->accept();
        if (type == QEvent::KeyPress)
            close();
        return true;
    }
    // Only presses are offered to the frame; other key events go on to the control untouched.
    if (type != QEvent::KeyPress)
        return false;
    return previewKey(key);
}

// Returns true when the frame used the key, which keeps it from the focused control. The lock
// stops re-entry: a key arriving while FrameKeyDown still runs goes straight to its control.
bool TViewerForm::previewKey(QKeyEvent *key)
{
    auto *frame = qobject_cast<TViewerFrame *>(fFrame);
    if (fPreviewLock || !frame)
        return false;
    fPreviewLock = true;
    // Cleared also when the frame raises; the error goes on to the application's report.
    const auto unlock = qScopeGuard([this] { fPreviewLock = false; });
    return frame->FrameKeyDown(key);
}

// Edges are stored relative to the main window's corner, as Build reads them: with main at 100, a
// window at 300 and 800 wide gives Left 200 and Right 1000. It starts from the stored bounds, so
// edges not written here keep their values.
void TViewerForm::writeBounds()
{
    TZelvoViewers &viewers = GlobalViewers();
    TZelvoFrameBounds bounds = viewers.FrameBounds();
    const QRect main = mainOuterRect();
    const QRect window = frameGeometry();
    if (!fFrameBoundIgnore.Top)
        bounds.Top = window.top() - main.top();
    if (!fFrameBoundIgnore.Left)
        bounds.Left = window.left() - main.left();
    const int right = window.left() + window.width() - main.left();
    const int bottom = window.top() + window.height() - main.top();
    // Only directions the user could size are stored, so a height or width dictated by one frame
    // does not replace the remembered one. alNone and alCustom store the position alone, as does
    // an alClient frame whose Tag is -1.
    switch (fOriginalAlign) {
    case alTop:
    case alBottom:
        bounds.Right = right;
        break;
    case alLeft:
    case alRight:
        bounds.Bottom = bottom;
        break;
    case alClient:
        if (auto *frame = qobject_cast<TViewerFrame *>(fFrame); !frame || frame->Tag() != -1) {
            bounds.Right = right;
            bounds.Bottom = bottom;
        }
        break;
    default:
        break;
    }
    viewers.SetFrameBounds(bounds);
}

void TViewerForm::closeEvent(QCloseEvent *event)
{
    // Bounds are taken once, even if a second close arrives before the form is deleted, and here
    // rather than in the destructor, while the window still has its place.
    if (!fClosed) {
        fClosed = true;
        writeBounds();
    }
    event->accept();
    if (QWidget *main = GlobalViewers().MainWindow(); main && main->isVisible()) {
        main->raise();
        main->activateWindow();
    }
}
