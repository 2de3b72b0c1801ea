// The drop-down host: a frame of controls open under the button that hosts it. The page opens
// it once the gallery is on screen; a click on the button opens it again.
#include "gallery.h"

#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/tdropdownframe.h"
#include "controls/tfontcheckbox.h"

#include "controls/icons/tzelvoiconlibrary.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>

namespace {

constexpr TColor LightBlue = 0xF0D8B8; // (184, 216, 240)
constexpr QSize FrameSize(220, 160);

// What a panel would show in a drop-down: a header, choices and a button that confirms.
QFrame *makeFrame(QWidget *home)
{
    auto *frame = new QFrame(home);
    frame->setFrameShape(QFrame::Box);
    frame->setAutoFillBackground(true);
    frame->resize(FrameSize);
    auto *header = new TAeroPanel(frame);
    header->setGeometry(1, 1, FrameSize.width() - 2, 24);
    header->SetColor(LightBlue);
    header->SetCaption(QStringLiteral("Columns to show"));
    const char *const columns[] = {"Name", "Size", "Type", "Date modified"};
    for (int i = 0; i < 4; ++i) {
        auto *check = new TFontCheckBox(frame);
        check->SetCaption(QString::fromLatin1(columns[i]));
        check->setChecked(i != 2);
        check->setGeometry(10, 30 + i * 22, 200, 20);
    }
    auto *ok = new TAeroButton(frame);
    ok->setGeometry(FrameSize.width() - 86, FrameSize.height() - 32, 76, 24);
    ok->SetColor(LightBlue);
    ok->SetCaption(QStringLiteral("OK"));
    QObject::connect(
        ok, &TAeroButton::OnClick, frame, [frame] { TDropDownFrame::CloseFrame(frame); });
    frame->hide();
    return frame;
}

QWidget *makeDropDownPage()
{
    auto *page = new QWidget;
    page->setFixedSize(430, 30 + FrameSize.height() + 8);
    auto *host = new TAeroButton(page);
    host->setGeometry(4, 2, 110, 26);
    host->SetColor(LightBlue);
    host->SetImages(GlobalIconLibrary()->SmallImageList());
    host->SetImageIndex(GlobalIconLibrary()->GetImageListIndex(QStringLiteral("List")));
    host->SetCaption(QStringLiteral("Columns"));
    auto *note = new QLabel(QStringLiteral("opened under its host;\nEnter or OK closes it"), page);
    note->setGeometry(250, 2, 180, 30);
    // The frame returns to the page when the drop-down closes, so it is made once.
    QPointer<QFrame> frame = makeFrame(page);
    const auto open = [host, frame] {
        if (frame)
            TDropDownFrame::ExecuteEx(host, {}, frame, ddCloseOnReturnPressed);
    };
    QObject::connect(host, &TAeroButton::OnClick, page, open);
    GalleryWhenPlaced(page, open);
    return page;
}

} // namespace

GALLERY_PAGE(60, "DropDown", makeDropDownPage);
