// Draws every named icon at 32 pixels in both designs onto one contact sheet, for a person to
// look at: icon_sheet [output.png] [pixels]. The names come from resources/icons/names.txt.
#include "controls/icons/thiresicon.h"
#include "controls/icons/tzelvoiconlibrary.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTextStream>

#include <cstdio>

// Reads the icon names, loads one icon library per design and paints both pictures of each name
// side by side on one sheet. A picture that is absent or empty becomes a red box and is counted.
// The sheet is saved even then, so that the red boxes can be looked up. The exit code is 0 only if
// the list was read, the sheet was written and no picture was missing.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString output
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("icon_sheet.png");
    const int pixels = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 32;

    QFile list(QStringLiteral(ZELVO_SOURCE_DIR "/resources/icons/names.txt"));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(list.fileName()));
        return 1;
    }
    QStringList names;
    QTextStream in(&list);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // The line is already trimmed, so an indented # also marks a comment.
        if (!line.isEmpty() && !line.startsWith(u'#'))
            names << line;
    }

    TZelvoIconLibrary standard, flat;
    standard.LoadBuiltInPictures(false);
    flat.LoadBuiltInPictures(true);
    // Five sizes have a code of their own; another one, such as 40, goes as icUser, with the
    // number itself passed to GetIcon.
    const TZelvoIconSize code = pixels == 16   ? ic16
                                : pixels == 24 ? ic24
                                : pixels == 48 ? ic48
                                : pixels == 64 ? ic64
                                : pixels == 32 ? ic32
                                               : icUser;

    const int columns = 6;
    const int cellWidth = 2 * pixels + 150;
    const int cellHeight = pixels + 12;
    // Rounds up, so that a last row that is only partly filled still gets its height: 13 names
    // give 18 / 6 = 3 rows.
    const int rows = (int(names.size()) + columns - 1) / columns;
    QImage sheet(columns * cellWidth + 10, rows * cellHeight + 40, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.drawText(
        QRect(10, 4, sheet.width() - 20, 24),
        Qt::AlignVCenter,
        QStringLiteral("Each cell: standard design, flat design, name (%1 px)").arg(pixels));
    int missing = 0;
    for (int i = 0; i < names.size(); ++i) {
        // At 32 pixels a cell is 214 by 44, so name 7 falls in column 1 of row 1, at x = 219 and y
        // = 78.
        const int x = 5 + (i % columns) * cellWidth;
        const int y = 34 + (i / columns) * cellHeight;
        if ((i / columns) % 2 == 0)
            painter.fillRect(QRect(x, y - 3, cellWidth, cellHeight), QColor(246, 246, 246));
        for (int design = 0; design < 2; ++design) {
            TZelvoIconLibrary &set = design == 0 ? standard : flat;
            THiResIcon *icon = set.GetIcon(names[i], code, pixels);
            const QRect box(x + design * (pixels + 4), y, pixels, pixels);
            if (icon && !icon->Empty()) {
                icon->Draw(painter, box);
            } else {
                painter.fillRect(box, Qt::red);
                // Counts pictures, not names: a name missing in both designs adds two.
                ++missing;
            }
        }
        painter.setPen(Qt::black);
        // The name starts 8 pixels after the second picture, which ends at 2 * pixels + 4, and
        // stops 2 pixels before the next cell.
        painter.drawText(QRect(x + 2 * pixels + 12, y, cellWidth - 2 * pixels - 14, pixels),
                         Qt::AlignVCenter | Qt::TextSingleLine,
                         names[i]);
    }
    // Painting has to be finished before the image is saved.
    painter.end();
    if (!sheet.save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("%lld names, %d missing pictures, sheet %s\n",
                qint64(names.size()),
                missing,
                qPrintable(output));
    return missing == 0 ? 0 : 1;
}
