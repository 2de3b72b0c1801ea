// The data grid's picture on the clipboard of a display of the test's own, as another program
// takes it: a PNG of the grid's size and a scaled SVG that holds the cell texts.
#include "grid/tfloatgrid.h"

#include "tests/common/xvfb.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTest>

namespace {

// What xclip gets from the clipboard as the type; this process serves it meanwhile.
QByteArray clipboardAs(const QString &type)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"),
                 QStringLiteral("-selection"),
                 QStringLiteral("clipboard"),
                 QStringLiteral("-t"),
                 type});
    if (!QTest::qWaitFor([&xclip] { return xclip.state() == QProcess::NotRunning; }, 60000))
        return QByteArray();
    return xclip.readAllStandardOutput();
}

} // namespace

class TestFloatGridPicture : public QObject
{
    Q_OBJECT

private slots:
    void pictureForOtherPrograms()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
            QSKIP("xclip is not installed");
        TFloatGrid grid;
        grid.SetFixedCols(1);
        grid.SetFixedRows(1);
        grid.SetColCount(3);
        grid.SetRowCount(3);
        grid.SetFormats({QStringLiteral("$"), QStringLiteral("$"), QStringLiteral("0.00")});
        grid.SetColumnHeaders({QStringLiteral("Name"), QStringLiteral("Label")});
        grid.SetRowHeaders({QStringLiteral("First"), QStringLiteral("Second")});
        grid.SetCells(1, 1, QStringLiteral("Alpha"));
        grid.SetColWidths(0, 70);
        grid.SetColWidths(1, 50);
        grid.SetColWidths(2, 40);
        grid.SetRowHeights(2, 30);
        grid.CopyToClipboardAsPicture();

        QImage png;
        QVERIFY(png.loadFromData(clipboardAs(QStringLiteral("image/png")), "PNG"));
        QCOMPARE(png.size(),
                 QSize(1 + 70 + 50 + 40,
                       1 + grid.RowHeights(0) + grid.RowHeights(1) + grid.RowHeights(2)));
        // Not blank: the frame is drawn in black.
        QCOMPARE(png.pixelColor(0, 0), QColor(Qt::black));

        const QByteArray svg = clipboardAs(QStringLiteral("image/svg+xml"));
        QSvgRenderer renderer(svg);
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.viewBox().size(), png.size() * 10);
        for (const char *text : {"Name", "Label", "First", "Second", "Alpha"})
            QVERIFY2(svg.contains(text), text);
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TestFloatGridPicture)
#include "tst_floatgridpicture.moc"
