// The painted panel and button in every style, state and option.
#include "gallery.h"

#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/tfontcheckbox.h"

#include "controls/icons/tzelvoiconlibrary.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// TColor holds blue in its high byte and red in its low one, the reverse of the usual web order:
// 0xF0D8B8 is blue 0xF0 = 240, green 0xD8 = 216 and red 0xB8 = 184.
constexpr TColor LightBlue = 0xF0D8B8; // (184, 216, 240)
constexpr TColor Sand = 0xA0D0F0;      // (240, 208, 160)
constexpr TColor DarkTeal = 0x606020;  // (32, 96, 96)

// Indexed by the style's enum value in both the panel and the button loops, so the order here has
// to follow the enum from asGlass to asNone.
const char *const StyleNames[] = {"Glass", "Round", "FadeToLight", "FadeToDark", "Linear", "None"};
// Down, up, right and left, in the order of the directions from adTopBottom to adRightLeft. They
// are decoded with fromUtf8, since Latin-1 has no arrows.
const char *const DirectionArrows[] = {"\u2193", "\u2191", "\u2192", "\u2190"};

int icon(const char *name)
{
    return GlobalIconLibrary()->GetImageListIndex(QString::fromLatin1(name));
}

const TImageList *smallIcons()
{
    return GlobalIconLibrary()->SmallImageList();
}

// Sets only what all the panels here share and returns the panel for further setup. The geometry
// is relative to the parent, which also keeps the panel alive, so a caller may ignore the result.
TAeroPanel *panel(QWidget *parent, const QRect &geometry, TColor color, const QString &caption)
{
    auto *p = new TAeroPanel(parent);
    p->setGeometry(geometry);
    p->SetColor(color);
    p->SetCaption(caption);
    return p;
}

// With the default image of -1 neither the list nor an index is set and the button shows text
// only. The colour is LightBlue unless the caller sets another afterwards.
TAeroButton *button(QWidget *parent, const QRect &geometry, const QString &caption, int image = -1)
{
    auto *b = new TAeroButton(parent);
    b->setGeometry(geometry);
    b->SetColor(LightBlue);
    if (image >= 0) {
        b->SetImages(smallIcons());
        b->SetImageIndex(image);
    }
    b->SetCaption(caption);
    return b;
}

QLabel *note(QWidget *parent, const QRect &geometry, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

// Places everything by hand: y is the top of the current row and grows by the row's height plus a
// gap. The last row starts at 296 and is 22 high, so it ends at 318, just inside the page's 320. A
// new row needs a taller page.
QWidget *makePanelsPage()
{
    auto *page = new QWidget;
    page->setFixedSize(430, 320);
    // Every style in every direction.
    for (int style = asGlass; style <= asNone; ++style) {
        // Styles go down and directions across. Style 2 in direction 3 lands at (318, 56) with the
        // caption "FadeToLight" and a left arrow.
        for (int direction = adTopBottom; direction <= adRightLeft; ++direction) {
            auto *p = panel(page,
                            QRect(direction * 106, style * 28, 102, 24),
                            LightBlue,
                            QString::fromUtf8(StyleNames[style]) + u' '
                                + QString::fromUtf8(DirectionArrows[direction]));
            p->SetAeroStyle(TAeroStyle(style));
            p->SetAeroDirection(TAeroDirection(direction));
        }
    }
    // Below the six style rows of 28 pixels each, with a gap of 4: 172. A further style would need
    // the 6 changed too.
    int y = 6 * 28 + 4;
    // Images: centred with the caption after them, 4 from the left, and at the right edge.
    auto *centred = panel(page, QRect(0, y, 140, 26), Sand, QStringLiteral("Centred"));
    centred->SetAlignment(taLeftJustify);
    auto *images = panel(page, QRect(144, y, 140, 26), Sand, QStringLiteral("4 from left"));
    images->SetAlignment(taLeftJustify);
    images->SetImageLeft(4);
    // Both panels get the same two pictures, in image slots 0 and 1, so that the only difference
    // left between them is the SetImageLeft(4) above.
    for (TAeroPanel *p : {centred, images}) {
        p->SetImages(smallIcons(), 0);
        p->SetImageIndex(icon("Copy"), 0);
        p->SetImages(smallIcons(), 1);
        p->SetImageIndex(icon("Move"), 1);
    }
    auto *right = panel(page, QRect(288, y, 138, 26), Sand, QStringLiteral("Image right"));
    right->SetAlignment(taLeftJustify);
    right->SetBorderWidth(4);
    right->SetImages(smallIcons(), 0);
    right->SetImageIndex(icon("Info"), 0);
    // Not a distance like the 4 above: the negative value asks for the right edge.
    right->SetImageLeft(-2);
    y += 30;
    // A header with an image, a close button and a progress bar.
    auto *header = panel(page,
                         QRect(0, y, 426, 30),
                         LightBlue,
                         QStringLiteral("Header with close button, progress 350"));
    header->SetAlignment(taLeftJustify);
    header->SetImages(smallIcons(), 0);
    header->SetImageIndex(icon("Find"), 0);
    header->SetImageLeft(4);
    // Slot 3 carries the picture of the close button, while slot 0 keeps the header's ordinary
    // image.
    header->SetImages(smallIcons(), 3);
    header->SetImageIndex(GlobalIconLibrary()->CloseWindowImageIndex(), 3);
    header->SetCloseButton(true);
    header->SetProgress(350);
    y += 34;
    // Edges: none, top and bottom; a dark colour with its contrasting caption; an ellipsis.
    auto *noEdges = panel(page, QRect(0, y, 140, 26), LightBlue, QStringLiteral("No edges"));
    // An empty set turns all edges off; the panels that never call SetDrawEdges show the default.
    noEdges->SetDrawEdges(TDrawEdges());
    auto *topBottom
        = panel(page, QRect(144, y, 140, 26), LightBlue, QStringLiteral("Top and bottom"));
    topBottom->SetDrawEdges(TDrawEdges{deTop, deBottom});
    // No font colour is set here, so the white text is the panel's own choice against the dark
    // colour.
    panel(page, QRect(288, y, 138, 26), DarkTeal, QStringLiteral("Dark: white text"));
    y += 30;
    auto *ellipsis = panel(page,
                           QRect(0, y, 210, 26),
                           Sand,
                           QStringLiteral("A caption far too long for its panel & more"));
    ellipsis->SetAlignment(taLeftJustify);
    ellipsis->SetBorderWidth(5);
    auto *rightText
        = panel(page, QRect(214, y, 212, 26), Sand, QStringLiteral("Right-aligned, border 5"));
    rightText->SetAlignment(taRightJustify);
    rightText->SetBorderWidth(5);
    y += 30;
    auto *check = new TFontCheckBox(page);
    check->SetCaption(QStringLiteral("TFontCheckBox in red"));
    // Red sits in the low byte, so this is (192, 0, 0). Only this first box is checked, so that
    // the page shows both states.
    check->SetFontColor(0x0000C0);
    check->setChecked(true);
    check->setGeometry(0, y, 200, 22);
    auto *checkDark = new TFontCheckBox(page);
    checkDark->SetCaption(QStringLiteral("and in teal"));
    checkDark->SetFontColor(DarkTeal);
    checkDark->setGeometry(214, y, 200, 22);
    return page;
}

// Built in blocks, each a note of 14 pixels followed by its controls 16 below the note's top. The
// last block starts at 218 and is 34 high, ending at 252 of the page's 256.
QWidget *makeButtonsPage()
{
    auto *page = new QWidget;
    page->setFixedSize(430, 256);
    int y = 0;
    // The four states (pressed through Down), and the grey disabled look.
    note(page,
         QRect(0, y, 430, 14),
         QStringLiteral("normal, hot, pressed, disabled, disabled grey"));
    y += 16;
    const char *const stateNames[] = {"Normal", "Hot", "Pressed", "Disabled", "Grey"};
    // The conditions add up: button 3 is only disabled, while button 4 is disabled and also grey.
    for (int i = 0; i < 5; ++i) {
        auto *b = button(
            page, QRect(i * 86, y, 82, 26), QString::fromLatin1(stateNames[i]), icon("Copy"));
        // The hover is sent while the page is still being built, before the gallery's event filter
        // watches the button. The theme is right all the same, because the gallery sets it just
        // before it calls the factory.
        if (i == 1)
            GalleryHover(b);
        if (i == 2)
            b->SetDown(true);
        if (i >= 3)
            b->setEnabled(false);
        if (i == 4)
            b->SetDisabledGray(true);
    }
    y += 30;
    // Every shading style, normal and hot.
    note(page, QRect(0, y, 430, 14), QStringLiteral("the styles, normal above and hot below"));
    y += 16;
    for (int style = asGlass; style <= asNone; ++style) {
        for (int hot = 0; hot < 2; ++hot) {
            // The caption is cut to seven letters for a button 68 wide; "FadeToL" and "FadeToD"
            // can still be told apart.
            auto *b = button(page,
                             QRect(style * 71, y + hot * 28, 68, 24),
                             QString::fromUtf8(StyleNames[style]).left(7));
            b->SetAeroStyle(TAeroStyle(style));
            if (hot)
                GalleryHover(b);
        }
    }
    y += 60;
    // Arrow zone, drop-down menu, text shadow, flat, edges, image only.
    note(page,
         QRect(0, y, 430, 14),
         QStringLiteral("arrow zone, menu, shadow, flat, edges, image only"));
    y += 16;
    // Shared by the pages of all themes, so it is filled on the first call only; otherwise the
    // entries would repeat with each column. Being local, it is constructed after the
    // QApplication, which a QWidget needs; at file level it would come before.
    static QMenu menu;
    if (menu.isEmpty()) {
        menu.addAction(QStringLiteral("First"));
        menu.addAction(QStringLiteral("Second"));
    }
    auto *arrow = button(page, QRect(0, y, 96, 26), QStringLiteral("Folder"), icon("Folder"));
    arrow->SetHasSubFolderArrow(true);
    auto *arrowHot = button(page, QRect(100, y, 96, 26), QStringLiteral("Folder"), icon("Folder"));
    arrowHot->SetHasSubFolderArrow(true);
    GalleryHover(arrowHot);
    auto *drop = button(page, QRect(200, y, 90, 26), QStringLiteral("Menu"), icon("List"));
    drop->SetDropDownMenu(&menu);
    auto *shadow = button(page, QRect(294, y, 70, 26), QStringLiteral("Shadow"));
    shadow->SetTextShadow(true);
    shadow->SetColor(DarkTeal);
    shadow->SetFontColor(clWhite);
    // The empty caption leaves only the picture, in a square button.
    auto *only = button(page, QRect(368, y, 26, 26), QString(), icon("Help"));
    auto *onlyHot = button(page, QRect(398, y, 26, 26), QString(), icon("Help"));
    GalleryHover(onlyHot);
    Q_UNUSED(only);
    y += 30;
    auto *flat = button(page, QRect(0, y, 96, 26), QStringLiteral("Flat"));
    flat->SetFlat(true);
    auto *edges = button(page, QRect(100, y, 96, 26), QStringLiteral("Edges"));
    edges->SetDrawEdges(true);
    auto *someEdges = button(page, QRect(200, y, 90, 26), QStringLiteral("Left, right"));
    someEdges->SetDrawEdges(true);
    // Narrows the edges to two; the button before it keeps the default set.
    someEdges->SetDrawEdgesType(TDrawEdges{deLeft, deRight});
    // The 10 by 10 size is only a start: SetAutoSize comes after the caption and image, which
    // decide the real size.
    auto *autoSized
        = button(page, QRect(294, y, 10, 10), QStringLiteral("AutoSize"), icon("Gears"));
    autoSized->SetAutoSize(true);
    y += 34;
    // On a glass panel: UseParent buttons, a separator and chevrons.
    note(page,
         QRect(0, y, 430, 14),
         QStringLiteral("on a panel: UseParent normal/hot, separator, chevrons"));
    y += 16;
    // The buttons below are children of this panel, so their positions count from its corner and
    // not from the page's.
    auto *host = panel(page, QRect(0, y, 426, 34), LightBlue, QString());
    auto *onPanel = button(host, QRect(4, 4, 90, 26), QStringLiteral("Parent"), icon("Copy"));
    onPanel->SetUseParent(true);
    auto *onPanelHot = button(host, QRect(98, 4, 90, 26), QStringLiteral("Hot"), icon("Copy"));
    onPanelHot->SetUseParent(true);
    GalleryHover(onPanelHot);
    auto *separator = button(host, QRect(194, 4, 6, 26), QString());
    separator->SetStyle(bsSeparator);
    separator->SetUseParent(true);
    const TDrawEdge directions[] = {deLeft, deRight, deTop, deBottom};
    for (int i = 0; i < 4; ++i) {
        for (int hot = 0; hot < 2; ++hot) {
            // Each direction takes two neighbouring places, normal then hot. The last, i = 3 and
            // hot = 1, starts at 206 + 7 * 27 = 395 and ends at 419, inside the panel's 426.
            auto *chevron = button(host, QRect(206 + (i * 2 + hot) * 27, 5, 24, 24), QString());
            chevron->SetStyle(bsCheveron);
            chevron->SetCheveronDirection(directions[i]);
            chevron->SetUseParent(true);
            if (hot)
                GalleryHover(chevron);
        }
    }
    return page;
}

// Only the width is fixed: the height follows from how many rows the buttons wrap into.
QWidget *makeFlowPage()
{
    auto *page = new QWidget;
    page->setFixedWidth(430);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("flow layout with AutoWrap and AutoSizeHeight")));
    auto *bar = new TAeroPanel(page);
    // Its final width from the start, so that the first height is already the final one.
    bar->resize(430, 10);
    bar->SetColor(Sand);
    bar->SetFlowStyle(fsLeftRightTopBottom);
    bar->SetAutoWrap(true);
    bar->SetAutoSizeHeight(true);
    bar->SetBorderWidth(2);
    const char *const captions[]
        = {"Copy", "Move", "Delete", "New folder", "Rename", "Properties", "Pack", "Unpack"};
    // Runs parallel to the captions: entry i is the picture of caption i, so both lists must keep
    // the same length as the loop's count.
    const char *const icons[] = {
        "Copy", "Move", "Delete", "FolderOpen", "Edit", "Info", "Compresspack", "Decompresspack"};
    for (int i = 0; i < 8; ++i) {
        auto *b = new TAeroButton(bar);
        b->SetColor(Sand);
        b->SetUseParent(true);
        b->SetImages(smallIcons());
        b->SetImageIndex(icon(icons[i]));
        b->SetAutoSize(true);
        b->SetCaption(QString::fromLatin1(captions[i]));
        // Widens the fitted button by 12 pixels, so a width of 60 becomes 72. It has to come after
        // the image and caption, since it starts from the width they led to.
        b->resize(b->width() + 12, 26);
    }
    // Switched on last, when the bar has all its buttons at their final sizes to arrange.
    bar->SetUseFlowPanel(true);
    layout->addWidget(bar);
    layout->addStretch();
    return page;
}

} // namespace

// Registered before main runs, which then sorts by number, so the order of these lines does not
// matter. Each needs a line of its own, because the macro builds the variable's name from the line
// number.
GALLERY_PAGE(10, "Panels", makePanelsPage);
GALLERY_PAGE(20, "Buttons", makeButtonsPage);
GALLERY_PAGE(30, "Flow", makeFlowPage);
