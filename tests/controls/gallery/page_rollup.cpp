// The roll-up panel: an open section and a closed one, each under its header.
#include "gallery.h"

#include "controls/taerobutton.h"
#include "controls/tzelvorollup.h"

#include "controls/icons/tzelvoiconlibrary.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>

namespace {

constexpr TColor LightBlue = 0xF0D8B8; // (184, 216, 240)

int icon(const char *name)
{
    return GlobalIconLibrary()->GetImageListIndex(QString::fromLatin1(name));
}

// A framed section at the place, with its roll-up header and a few controls placed below it.
TZelvoRollUp *section(QWidget *page, const QRect &place, const QString &caption, bool open)
{
    auto *frame = new QFrame(page);
    frame->setFrameShape(QFrame::Box);
    frame->setGeometry(place);
    auto *header = new TZelvoRollUp(frame);
    header->setGeometry(0, 0, place.width(), 26);
    header->SetColor(LightBlue);
    header->SetCaption(caption);
    header->SetAlignment(taLeftJustify);
    header->SetImages(GlobalIconLibrary()->SmallImageList(), 0);
    header->SetImageLeft(4);
    header->SetCloseImageIndex(icon("GrayArrowDown"));
    header->SetOpenImageIndex(icon("GrayArrowRight"));
    header->SetDefaultIsOpen(open);
    const int width = place.width() - 16;
    auto *note = new QLabel(QStringLiteral("Shown while it is open."), frame);
    note->setGeometry(8, 32, width, 20);
    auto *first = new QCheckBox(QStringLiteral("Include sub-folders"), frame);
    first->setGeometry(8, 56, width, 22);
    first->setChecked(true);
    auto *second = new QCheckBox(QStringLiteral("Only newer files"), frame);
    second->setGeometry(8, 80, width, 22);
    auto *button = new TAeroButton(frame);
    button->setGeometry(8, 108, 96, 26);
    button->SetColor(LightBlue);
    button->SetCaption(QStringLiteral("Apply"));
    return header;
}

QWidget *makeRollUpPage()
{
    auto *page = new QWidget;
    page->setFixedSize(430, 150);
    // Both start at the full height; Loaded opens the one to fit its controls and closes the
    // other down to its header and margin.
    section(page, QRect(0, 0, 210, 150), QStringLiteral("Open section"), true)->Loaded();
    section(page, QRect(218, 0, 210, 150), QStringLiteral("Closed section"), false)->Loaded();
    return page;
}

} // namespace

GALLERY_PAGE(40, "RollUp", makeRollUpPage);
