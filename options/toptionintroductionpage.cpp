/*
 * Builds the wizard's greeting page: a tinted panel with a picture, five labels and two links. The
 * frame's constructor creates the controls and places all but the links, while Translate fills in
 * the language texts and puts each link beside its label. Translate therefore has to run once
 * after construction; the page does this in CreateControls and again whenever its texts are
 * refreshed. The page keeps no settings.
 */
#include "options/toptionintroductionpage.h"

#include "controls/icons/thiresicon.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taeropanel.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/ui/tinternetlink.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Positions, sizes and fonts all pass through here, so the hand-placed controls keep their
// proportions when the display scale changes.
int introS(int pixels)
{
    return ScaleForDpi(pixels);
}

} // namespace

TOptionIntroductionPageFrame::TOptionIntroductionPageFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OptionIntroductionPageFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    AeroPanel1 = new TAeroPanel(this);
    AeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
    AeroPanel1->SetAeroStyle(asNone);
    AeroPanel1->SetDrawEdges({});
    AeroPanel1->SetColor(RGBColor(240, 240, 255));
    layout->addWidget(AeroPanel1);

    Image1 = new QLabel(AeroPanel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(introS(9), introS(9), introS(48), introS(48));
    // Without the icon the label stays empty and the rest of the page is built as usual.
    if (THiResIcon *icon = GlobalIconLibrary()->GetIcon(QStringLiteral("MagicWand"), ic48))
        Image1->setPixmap(QPixmap::fromImage(icon->Handle()));
    // Takes unscaled numbers and scales them itself, so callers must not scale them first. The
    // texts start at x 74, which leaves 17 pixels after the picture, whose right edge is at 9 + 48
    // = 57.
    auto label = [this](const char *name, int x, int y, bool bold, int pixels) {
        auto *l = new QLabel(AeroPanel1);
        l->setObjectName(QLatin1String(name));
        QFont font(QStringLiteral("Segoe UI"));
        font.setPixelSize(introS(pixels));
        font.setBold(bold);
        l->setFont(font);
        l->move(introS(x), introS(y));
        return l;
    };
    Label5 = label("Label5", 74, 10, true, 18);
    Label4 = label("Label4", 74, 40, false, 12);
    Label1 = label("Label1", 74, 60, false, 12);
    // Set once here and not from the language table, so Translate only adjusts this label's size.
    Label1->setText(QStringLiteral(
        "Next and Back step through the most used settings; Finish closes the wizard."));
    Label2 = label("Label2", 74, 86, false, 12);
    Label3 = label("Label3", 74, 106, false, 12);
    internetLink1 = new TinternetLink(AeroPanel1);
    internetLink1->setObjectName(QStringLiteral("internetLink1"));
    internetLink1->SetLink(QStringLiteral("https://zelvo.example.org/help"));
    internetLink1->SetCaption(QStringLiteral("zelvo.example.org/help"));
    internetLink2 = new TinternetLink(AeroPanel1);
    internetLink2->setObjectName(QStringLiteral("internetLink2"));
    internetLink2->SetLink(QStringLiteral("https://zelvo.example.org/community"));
    internetLink2->SetCaption(QStringLiteral("zelvo.example.org/community"));
    // The panel's children are in no layout and so give it no height. The minimum keeps the lowest
    // row in view: Label3 starts at 106, which leaves 26 pixels for it.
    setMinimumHeight(introS(132));
}

void TOptionIntroductionPageFrame::Translate()
{
    Label5->setText(GetLangText(41367));
    Label4->setText(GetLangText(41368));
    Label2->setText(GetLangText(41369));
    Label3->setText(GetLangText(41370));
    // The labels must get their new sizes before the links move, because each link's position is
    // worked out from its label's size.
    for (QLabel *l : {Label5, Label4, Label1, Label2, Label3})
        l->adjustSize();
    // QRect::right() is the last pixel inside the label, so the 1 leads to the first free one.
    // Unscaled, a label at 74 that is 100 wide has its right at 173, and the link starts at 173 +
    // 1 + 3 = 177. The second argument centres the link on the label's height.
    internetLink1->move(Label2->geometry().right() + 1 + introS(3),
                        Label2->y() + (Label2->height() - internetLink1->height()) / 2);
    internetLink2->move(Label3->geometry().right() + 1 + introS(3),
                        Label3->y() + (Label3->height() - internetLink2->height()) / 2);
}

TOptionIntroductionPage::TOptionIntroductionPage(TOptionsPagesMain *owner)
    : TOptionsPagesCustomItem(owner)
{
    setObjectName(QStringLiteral("IntroductionPage"));
    SetOrder(0);
    // The x before the bar keeps the page off the normal tabs; the part after it is for the
    // wizard.
    SetTab(QStringLiteral("x|Introduction"));
}

void TOptionIntroductionPage::CreateControls()
{
    TOptionsPagesCustomItem::CreateControls();
    fFrame = new TOptionIntroductionPageFrame(this);
    // Needed at once, as the constructor leaves four labels without text and both links unplaced.
    fFrame->Translate();
    PageLayout()->addWidget(fFrame);
    SetDrawEdges({});
}

void TOptionIntroductionPage::RefreshTexts()
{
    TOptionsPagesCustomItem::RefreshTexts();
    if (fFrame)
        fFrame->Translate();
}
