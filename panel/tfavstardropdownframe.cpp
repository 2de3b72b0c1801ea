/*
 * Moves star and tag values between the frame's widgets and its entry. SetItem only stores the
 * pointer, so Init has to follow it to load the stars and tags. A star click goes through
 * btnStar1Click, which sets the count, has updateImages redraw the row and then writes to the
 * entry through UpdateItem. Text typed into the tag edit stays there until UpdateItem reads it.
 */
#include "panel/tfavstardropdownframe.h"

#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/tdropdownframe.h"
#include "panel/tzelvofavs.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

QIcon smallIcon(const QString &name)
{
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    const int index = icons ? icons->GetImageListIndex(name) : -1;
    // A missing library, image list or name gives a null icon, which leaves the button without a
    // picture.
    if (index < 0 || !icons->SmallImageList())
        return QIcon();
    return QIcon(QPixmap::fromImage(icons->SmallImageList()->Image(index)));
}

} // namespace

TFavStarDropDownFrame::TFavStarDropDownFrame(QWidget *owner)
    : QWidget(owner)
    , fEdTag(new QLineEdit(this))
    , fLabel1(new QLabel(QStringLiteral("Tag:"), this))
{
    setFixedSize(155, 60);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    const int xs[] = {3, 31, 61, 91, 121};
    const QIcon full = smallIcon(QStringLiteral("QuickAccessFull"));
    for (int i = 0; i < 5; ++i) {
        auto *button = new QToolButton(this);
        button->setGeometry(xs[i], 3, 30, 30);
        button->setAutoRaise(true);
        button->setIcon(full);
        // Star number 1 to 5, one above the button's place in fStars; btnStar1Click reads it back
        // as the new count.
        button->setProperty("Tag", i + 1);
        connect(button, &QToolButton::clicked, this, [this, button] { btnStar1Click(button); });
        fStars[i] = button;
    }
    fLabel1->move(3, 39);
    fEdTag->setGeometry(39, 39, 111, 16);
    fEdTag->setFrame(false);
    fEdTag->setPlaceholderText(QStringLiteral("Enter tag"));
}

void TFavStarDropDownFrame::updateImages()
{
    const QIcon full = smallIcon(QStringLiteral("QuickAccessFull"));
    const QIcon empty = smallIcon(QStringLiteral("QuickAccessEmpty"));
    for (int n = 1; n <= 5; ++n) {
        // With a count of 3, stars 1 to 3 are full and 4 and 5 empty.
        fStars[n - 1]->setIcon(fStarCount < n ? empty : full);
        fStars[n - 1]->setProperty("Filled", fStarCount >= n);
    }
}

void TFavStarDropDownFrame::Init()
{
    fStarCount = fItem ? fItem->Starred() : 0;
    updateImages();
    fTagStr = fItem ? fItem->Tags() : QString();
    fEdTag->setText(fTagStr);
}

void TFavStarDropDownFrame::btnStar1Click(QToolButton *sender)
{
    fStarCount = sender->property("Tag").toInt();
    updateImages();
    UpdateItem();
}

void TFavStarDropDownFrame::UpdateItem()
{
    fTagStr = fEdTag->text();
    // Without an entry nothing is stored, but TagStr already returns the typed text.
    if (!fItem)
        return;
    fItem->SetStarred(fStarCount);
    fItem->SetTags(fTagStr);
}

void TFavStarDropDownFrame::StartUpdate()
{
    TDropDownFrame::StartUpdate(this);
}

void TFavStarDropDownFrame::StopUpdate()
{
    TDropDownFrame::StopUpdate(this);
}

void TFavStarDropDownFrame::CloseDropDown()
{
    TDropDownFrame::CloseFrame(this);
}
