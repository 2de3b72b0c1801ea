// The category buttons in both flows, one in the middle of a drag with its insertion mark and its
// drag picture, a frame painted alone; and the colour panel with its colour box open.
#include "gallery.h"

#include "controls/aeropaint.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/tcolorpanel.h"
#include "controls/tfastcolorbox.h"
#include "controls/twidecategorybuttons.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

QLabel *caption(QWidget *parent, int x, int y, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(x, y, 220, 14);
    return label;
}

// Adds the categories and buttons in the order given, and the callers later fetch them by that
// position. The counter runs on across categories, so the six pictures are dealt out in turn: with
// groups of 5, 1 and 3 buttons, the seventh button, first of the third group, gets "Folder" again.
void fill(TWideCategoryButtons *control, const QList<QPair<QString, QStringList>> &categories)
{
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    static const QStringList images = {"Folder", "Undo", "ColorPick", "List", "Alert", "Copy"};
    int next = 0;
    for (const auto &[name, buttons] : categories) {
        TWideButtonCategory *category = control->Categories()->Add();
        category->SetCaption(name);
        for (const QString &text : buttons) {
            TWideButtonItem *button = category->Items()->Add();
            button->SetCaption(text);
            button->SetImageIndex(icons->GetImageListIndex(images[next++ % images.size()]));
        }
    }
}

// The colour position belongs to the program and not to a control, so it is put back to 0 each
// time. It must happen before the control is filled, or its category colours could depend on what
// was made earlier.
TWideCategoryButtons *
makeControl(QWidget *parent, const QRect &geometry, TWideCatButtonOptions options)
{
    SetDefaultCategoryColorPosition(0);
    auto *control = new TWideCategoryButtons(parent);
    control->setGeometry(geometry);
    control->SetButtonOptions(options);
    control->SetImages(GlobalIconLibrary()->SmallImageList());
    return control;
}

// A frame painted on its own, as an information panel does.
class PanelSample : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter canvas(this);
        canvas.fillRect(rect(), Qt::white);
        // Needs no category control, only a painter and the values one would pass. 0xFFEAEA is a
        // pale blue, (234, 234, 255), as red is the low byte.
        DrawCategoryPanel(canvas,
                          rect(),
                          boGradientFill | boBoldCaptions,
                          cbfVertical,
                          false,
                          TGradientDirection::gdHorizontal,
                          0xFFEAEA,
                          clWhite,
                          clWhite,
                          clWindowText,
                          QStringLiteral("Information"));
    }
};

QWidget *makeCategoryButtonsPage()
{
    auto *page = new QWidget;
    page->setFixedSize(760, 330);
    const TWideCatButtonOptions full
        = boFullSize | boGradientFill | boShowCaptions | boBoldCaptions;

    caption(page, 0, 0, QStringLiteral("vertical, one per row"));
    auto *vertical = makeControl(page, QRect(0, 16, 190, 300), full | boUsePlusMinus);
    fill(vertical,
         {{QStringLiteral("Places"), {"Home", "Documents", "Music"}},
          {QStringLiteral("Projects"), {"Zelvo", "Website"}},
          {QStringLiteral("Collapsed"), {"Hidden"}},
          {QStringLiteral("Empty"), {}}});
    // Positions count from 0 in the order filled: this folds "Collapsed", and the next line
    // selects "Documents".
    vertical->Categories()->Items(2)->SetCollapsed(true);
    vertical->SetSelectedItem(vertical->Categories()->Items(0)->Items()->Items(1));

    caption(page, 200, 0, QStringLiteral("horizontal, icon grid"));
    // boShowCaptions is left out, which leaves the icons alone.
    auto *horizontal = makeControl(page, QRect(200, 16, 330, 120), boGradientFill);
    horizontal->SetButtonFlow(cbfHorizontal);
    fill(horizontal,
         {{QStringLiteral("Tools"), {"a", "b", "c", "d", "e"}},
          {QStringLiteral("Closed"), {"f"}},
          {QStringLiteral("More"), {"g", "h", "i"}}});
    horizontal->Categories()->Items(1)->SetCollapsed(true);
    horizontal->SetSelectedItem(horizontal->Categories()->Items(0)->Items()->Items(2));

    caption(page, 200, 146, QStringLiteral("dragging B2 before A3"));
    auto *dragging = makeControl(
        page, QRect(200, 162, 330, 154), boGradientFill | boShowCaptions | boAllowReorder);
    dragging->SetButtonWidth(80);
    fill(dragging,
         {{QStringLiteral("First"), {"A1", "A2", "A3", "A4", "A5"}},
          {QStringLiteral("Second"), {"B1", "B2"}}});
    // Waits for the window because the press needs the viewport's final screen position. This runs
    // in every theme's column, as it opens no pop-up.
    GalleryWhenPlaced(page, [dragging] {
        // The second button of the second category, B2; the target is A3, the third of the first.
        TWideButtonItem *dragged = dragging->Categories()->Items(1)->Items()->Items(1);
        TWideButtonItem *target = dragging->Categories()->Items(0)->Items()->Items(2);
        const QPoint at = dragging->GetButtonRect(dragged).center();
        QMouseEvent press(QEvent::MouseButtonPress,
                          at,
                          dragging->viewport()->mapToGlobal(at),
                          Qt::LeftButton,
                          Qt::LeftButton,
                          Qt::NoModifier);
        // Goes to the viewport, where a scroll area receives its mouse events. No release follows,
        // so the control stays in the middle of the drag.
        QApplication::sendEvent(dragging->viewport(), &press);
        // A point just inside A3's top left corner: if A3 starts at (170, 30), this is (180, 42).
        const QPoint over = dragging->GetButtonRect(target).topLeft() + QPoint(10, 12);
        dragging->DragOverAt(over, false);
        // Has to come before DragImage is read below.
        dragging->GenerateDragImage();
        // Stands in for the picture that follows the pointer, set a little right of and below the
        // drag point. It is added to a viewport already on screen, so it stays hidden until show
        // is called.
        auto *picture = new QLabel(dragging->viewport());
        picture->setPixmap(QPixmap::fromImage(dragging->DragImage()));
        picture->move(over + QPoint(30, 14));
        picture->resize(dragging->DragImage().size());
        picture->setWindowOpacity(0.8);
        picture->show();
    });

    caption(page, 540, 0, QStringLiteral("a frame painted alone"));
    auto *sample = new PanelSample(page);
    sample->setGeometry(540, 16, 210, 120);
    return page;
}

QWidget *makeColorPage()
{
    // Counts the pages made, not the themes: with --theme 2 alone, that single column is the first
    // and opens its list.
    static int made = 0;
    auto *page = new QWidget;
    page->setFixedSize(340, 300);
    auto *panel = new TColorPanel(page);
    panel->move(4, 4);
    // Sky blue, (135, 206, 235), with red in the low byte.
    panel->SetSelected(0xEBCE87);
    // One open drop-down: a second would close the first.
    if (made++ == 0)
        GalleryWhenPlaced(page, [panel] { panel->ColorBox()->DropDown(); });
    return page;
}

} // namespace

GALLERY_PAGE(70, "CategoryButtons", makeCategoryButtonsPage);
GALLERY_PAGE(71, "ColorPanel", makeColorPage);
