// Context help: a button with a help record, and the balloon the help mode opens beside it. The
// page switches the program's help mode on once the gallery is on screen and asks for the first
// button's help; one balloon shows at a time, so the other columns only carry the record (in the
// help mode, resting the pointer on them opens theirs). The page comes first: in the upper half
// of the screen the balloon opens below its point, into the room the page keeps for it.
#include "gallery.h"

#include "controls/taerobutton.h"
#include "controls/tquickhelp.h"

#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>

namespace {

constexpr TColor LightBlue = 0xF0D8B8; // (184, 216, 240)

// The balloon's picture by icon name, as the main window gives it.
void setBalloonImage(TQuickHelp &, const QString &imageName, QLabel *image)
{
    const int index = GlobalIconLibrary()->GetImageListIndex(imageName);
    if (index < 0)
        return;
    image->setPixmap(QPixmap::fromImage(GlobalIconLibrary()->LargeImageList()->Image(index)));
}

QWidget *makeQuickHelpPage()
{
    static int made = 0;
    auto *page = new QWidget;
    // Room for the balloon under the button, so that it covers no other page.
    page->setFixedSize(430, 200);
    auto *button = new TAeroButton(page);
    button->setGeometry(60, 2, 90, 26);
    button->SetColor(LightBlue);
    button->SetImages(GlobalIconLibrary()->SmallImageList());
    button->SetImageIndex(GlobalIconLibrary()->GetImageListIndex(QStringLiteral("Copy")));
    button->SetCaption(QStringLiteral("Copy"));
    auto *note = new QLabel(QStringLiteral("help record: text|title, wiki, image name"), page);
    note->setGeometry(170, 2, 260, 26);

    TQuickHelp &help = QuickHelp();
    if (made == 0)
        qAddPostRoutine(FreeQuickHelp);
    help.SetOnSetImage(setBalloonImage);
    help.AddHelpObject(button,
                       QStringLiteral("GalleryCopy"),
                       QStringLiteral("Copies the selected files and folders into the folder of "
                                      "the other panel. With Shift, it asks for another target "
                                      "first and shows the operation's options.|Copy"),
                       QString(),
                       QStringLiteral("Copy"),
                       QStringLiteral("Copy"),
                       -1);
    if (made++ == 0) {
        GalleryWhenPlaced(page, [button] {
            QuickHelp().SetContextHelp(true);
            // Where the pointer would rest: the middle of the button's lower edge.
            QuickHelp().ShowHelp(
                button, button->mapToGlobal(QPoint(button->width() / 2, button->height())), true);
        });
    }
    return page;
}

} // namespace

GALLERY_PAGE(5, "QuickHelp", makeQuickHelpPage);
