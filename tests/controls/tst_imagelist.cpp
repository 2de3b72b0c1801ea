// Deferred images of an image list: made once, on first use only, fitted like any other, and
// their icons draw in every mode exactly as icons of the finished image do, even after the list
// is gone.
#include "controls/icons/timagelist.h"

#include <QPainter>
#include <QTest>

#include <memory>

namespace {

// A picture with a visible shape (so that disabled and selected looks differ from normal).
QImage picture(int size, QColor colour)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(size / 4, size / 4, size / 2, size / 2, colour);
    painter.fillRect(0, 0, size / 4, size / 4, Qt::white);
    return image;
}

QImage painted(const QIcon &icon, QIcon::Mode mode, QIcon::State state)
{
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::darkGray);
    QPainter painter(&canvas);
    icon.paint(&painter, QRect(2, 3, 32, 32), Qt::AlignCenter, mode, state);
    return canvas;
}

} // namespace

class tst_ImageList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void madeOnFirstUseOnly()
    {
        TImageList list(16, 16);
        int made = 0;
        QCOMPARE(list.Add(picture(16, Qt::red)), 0);
        QCOMPARE(list.AddDeferred([&made] {
            ++made;
            return picture(32, Qt::blue); // scaled to the list's size when made
        }),
                 1);
        QCOMPARE(list.AddDeferred([] { return QImage(); }), 2);
        QCOMPARE(list.Count(), 3);
        QVERIFY(list.IsMade(0));
        QVERIFY(!list.IsMade(1));

        // An icon, its null test and its sizes cost no drawing.
        const QIcon icon = list.Icon(1);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.actualSize(QSize(64, 64)), QSize(16, 16));
        QCOMPARE(icon.actualSize(QSize(8, 8)), QSize(8, 8));
        QCOMPARE(made, 0);

        const QImage first = list.Image(1);
        QCOMPARE(made, 1);
        QVERIFY(list.IsMade(1));
        QCOMPARE(first.size(), QSize(16, 16));
        QCOMPARE(first.pixelColor(8, 8), QColor(Qt::blue));
        QCOMPARE(list.Image(1), first);
        QCOMPARE(painted(icon, QIcon::Normal, QIcon::Off).pixelColor(2 + 16, 3 + 16),
                 QColor(Qt::blue));
        QCOMPARE(made, 1);

        // A maker that gives nothing leaves a transparent image, as Add does.
        const QImage blank = list.Image(2);
        QCOMPARE(blank.size(), QSize(16, 16));
        QCOMPARE(blank.pixelColor(8, 8).alpha(), 0);

        for (int index : {-1, 3}) {
            QVERIFY(list.Icon(index).isNull());
            QVERIFY(list.Image(index).isNull());
            QVERIFY(!list.IsMade(index));
        }
    }

    // Drawn where a shown button or an open menu draws it: every mode and state, at the list's
    // size, smaller, larger and at twice the pixel density.
    void iconsDrawAsPlainOnes()
    {
        TImageList plain(16, 16);
        TImageList deferred(16, 16);
        const QImage image = picture(16, Qt::darkGreen);
        plain.Add(image);
        deferred.AddDeferred([image] { return image; });
        const QIcon expected = plain.Icon(0);
        const QIcon icon = deferred.Icon(0);
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            for (QIcon::State state : {QIcon::Off, QIcon::On}) {
                const QByteArray what
                    = QByteArray::number(int(mode)) + '/' + QByteArray::number(int(state));
                QVERIFY2(painted(icon, mode, state) == painted(expected, mode, state),
                         what.constData());
                for (const QSize &size : {QSize(16, 16), QSize(8, 8), QSize(32, 32)})
                    QVERIFY2(icon.pixmap(size, mode, state).toImage()
                                 == expected.pixmap(size, mode, state).toImage(),
                             what.constData());
                const QPixmap dense = icon.pixmap(QSize(16, 16), 2.0, mode, state);
                const QPixmap denseExpected = expected.pixmap(QSize(16, 16), 2.0, mode, state);
                QCOMPARE(dense.devicePixelRatio(), denseExpected.devicePixelRatio());
                QVERIFY2(dense.toImage() == denseExpected.toImage(), what.constData());
            }
        }
        QCOMPARE(icon.availableSizes(), expected.availableSizes());
        // A copy of the icon keeps drawing the same.
        QIcon copy = icon;
        copy.detach();
        QVERIFY(painted(copy, QIcon::Disabled, QIcon::Off)
                == painted(expected, QIcon::Disabled, QIcon::Off));
    }

    // Icons handed out before the list is cleared or freed still draw their picture.
    void iconsOutliveTheList()
    {
        auto list = std::make_unique<TImageList>(16, 16);
        list->AddDeferred([] { return picture(16, Qt::magenta); });
        list->AddDeferred([] { return picture(16, Qt::cyan); });
        const QIcon early = list->Icon(0);
        const QIcon other = list->Icon(1);
        list->Clear();
        QCOMPARE(list->Count(), 0);
        list.reset();
        QCOMPARE(painted(early, QIcon::Normal, QIcon::Off).pixelColor(18, 19), QColor(Qt::magenta));
        QCOMPARE(other.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::cyan));
    }
};

QTEST_MAIN(tst_ImageList)
#include "tst_imagelist.moc"
