/*
 * Builds the whole frame in the constructor: an outer layout holds the splitter and a column, and
 * the column stacks the header over the body. The splitter's edge decides the outer layout's
 * direction, the order in it and the frame's own alignment. BodyLayout and AddHeaderButton work on
 * the layouts made there, so these must stay in place.
 */
#include "tools/ttoolframechrome.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/ttoolsplitter.h"
#include "foundation/dpiscaling.h"

#include <QBoxLayout>

TToolFrameChrome::TToolFrameChrome(TAlign splitterEdge,
                                   const QString &iconName,
                                   int iconLeft,
                                   QWidget *parent)
    : QWidget(parent)
{
    // A splitter at the left or right needs a row and a fixed width; one at the top or bottom
    // needs a column and a fixed height.
    const bool beside = splitterEdge == alRight || splitterEdge == alLeft;
    auto *outer = new QBoxLayout(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    fSplitter = new TToolSplitter(this);
    fSplitter->setObjectName(QStringLiteral("Splitter"));
    fSplitter->SetAlign(splitterEdge);
    fSplitter->SetMinSize(ScaleForDpi(40));
    // The chrome fills its tool's frame: the splitter sizes the frame, which the panel docks.
    if (parent)
        fSplitter->SetFrame(parent);
    if (beside)
        fSplitter->setFixedWidth(ScaleForDpi(4));
    else
        fSplitter->setFixedHeight(ScaleForDpi(4));

    auto *column = new QWidget(this);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);

    fHeader = new TAeroPanel(column);
    fHeader->setObjectName(QStringLiteral("Header"));
    fHeader->SetAeroStyle(asGlass);
    fHeader->setFixedHeight(ScaleForDpi(HeaderHeight));
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    // Without an icon library or its small images the header and the close button are still built,
    // just without pictures.
    if (icons && icons->SmallImageList()) {
        fHeader->SetImages(icons->SmallImageList());
        fHeader->SetImageIndex(icons->GetImageListIndex(iconName));
        fHeader->SetImageLeft(iconLeft);
    }
    auto *row = new QHBoxLayout(fHeader);
    row->setContentsMargins(0, 0, ScaleForDpi(1), 0);
    row->setSpacing(ScaleForDpi(2));
    // The stretch takes up the free width and so keeps the buttons at the right end.
    row->addStretch(1);
    fCloseButton = new TAeroButton(fHeader);
    fCloseButton->setObjectName(QStringLiteral("CloseButton"));
    fCloseButton->SetUseParent(true);
    fCloseButton->setFixedSize(ScaleForDpi(CloseButtonSize), ScaleForDpi(CloseButtonSize));
    if (icons && icons->SmallImageList()) {
        fCloseButton->SetImages(icons->SmallImageList());
        fCloseButton->SetImageIndex(icons->CloseWindowImageIndex());
    }
    row->addWidget(fCloseButton);
    columnLayout->addWidget(fHeader);

    fBody = new QWidget(column);
    fBody->setObjectName(QStringLiteral("Body"));
    auto *bodyLayout = new QVBoxLayout(fBody);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // The body alone has a stretch factor, so it takes the height the fixed header leaves.
    columnLayout->addWidget(fBody, 1);

    // The splitter sits on the edge facing the list.
    if (splitterEdge == alRight || splitterEdge == alBottom) {
        outer->addWidget(column, 1);
        outer->addWidget(fSplitter);
    } else {
        outer->addWidget(fSplitter);
        outer->addWidget(column, 1);
    }
    // The frame's alignment follows from the splitter's direction: an alRight splitter gives an
    // alLeft frame, an alTop splitter an alBottom one.
    TWinSplitter::SetWidgetAlign(this, beside ? alLeft : alBottom);
}

// The cast holds because the constructor gives the body a QVBoxLayout; a layout of another kind
// set on the body would break it.
QBoxLayout *TToolFrameChrome::BodyLayout() const
{
    return static_cast<QBoxLayout *>(fBody->layout());
}

void TToolFrameChrome::AddHeaderButton(TAeroButton *button)
{
    auto *row = static_cast<QBoxLayout *>(fHeader->layout());
    button->setParent(fHeader);
    button->SetUseParent(true);
    // Inserting at the close button's position keeps the order of the calls: adding A and then B
    // gives A, B, close.
    row->insertWidget(row->indexOf(fCloseButton), button);
}

void TToolFrameChrome::SetChromeColor(TColor color)
{
    fHeader->SetColor(color);
    // The header takes the TColor as it is; the splitter wants a QColor, so the colour is taken
    // apart into its channels.
    fSplitter->SetColor(QColor(ColorRed(color), ColorGreen(color), ColorBlue(color)));
}
