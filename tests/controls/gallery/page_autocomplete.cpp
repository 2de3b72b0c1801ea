// The auto-complete popup over a grid cell, completing the second level of hierarchical items,
// and a named-colour box with its list open. The page opens both once the gallery is on screen.
#include "gallery.h"

#include "controls/tautocompletecombopopup.h"
#include "controls/tfastcolorbox.h"
#include "grid/tfloatgrid.h"

#include <QLabel>
#include <QPointer>

namespace {

QWidget *makeAutoCompletePage()
{
    auto *page = new QWidget;
    page->setFixedSize(430, 300);
    // An editable lookup column whose cell (1,1) holds "Tank1.": its list opens on the second
    // level.
    static TComboItems items;
    if (items.Count() == 0) {
        for (const char *text : {"Tank1.Level",
                                 "Tank1.Temp",
                                 "Tank1.Pressure",
                                 "Tank2.Level",
                                 "Tank2.Temp",
                                 "Pump.Speed"})
            items.Add(QString::fromLatin1(text));
    }
    auto *grid = new TFloatGrid(page);
    grid->setGeometry(0, 0, 250, 150);
    grid->SetFormatType(ftColumn);
    grid->SetFormats(QStringList{QString(), QStringLiteral("lookupedit"), QStringLiteral("$")});
    grid->Formats().SetObject(1, &items);
    grid->SetColCount(3);
    grid->SetRowCount(5);
    grid->SetDefaultColWidth(100);
    grid->SetDefaultRowHeight(20);
    grid->SetCells(1, 1, QStringLiteral("Tank1."));
    auto *box = new TFastColorBox(page);
    box->setGeometry(270, 0, 150, 22);
    LoadNamedColors();
    box->Items() = NamedColors();
    const char *const names[] = {"Black", "Maroon", "Green", "Olive", "Navy", "Purple", "Teal"};
    const TColor colors[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000};
    for (int i = 0; i < 7; ++i)
        box->Items().Add(QString::fromLatin1(names[i]), colors[i]);
    box->SetSelected(0x008000);
    auto *note = new QLabel(QStringLiteral("popup over cell (1,1): \"Tank1.\" typed;\n"
                                           "colour box open on its choice"),
                            page);
    note->setGeometry(0, 250, 430, 40);
    QPointer<TFloatGrid> cellGrid = grid;
    // The page is made once per theme; the pop-ups open on the first only, not over each other.
    static int made = 0;
    if (made++ > 0)
        return page;
    GalleryWhenPlaced(page, [cellGrid, box] {
        if (!cellGrid)
            return;
        box->DropDown();
        cellGrid->SetCol(1);
        cellGrid->SetRow(1);
        cellGrid->ActivateCell();
    });
    return page;
}

} // namespace

GALLERY_PAGE(70, "AutoComplete", makeAutoCompletePage);
