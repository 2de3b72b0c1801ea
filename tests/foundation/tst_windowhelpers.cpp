// The window and drawing helpers that need widgets, offscreen; the screen colour pick on a real X
// server is tst_screencolorpick.
#include "foundation/ui/screencursors.h"
#include "foundation/ui/tcaptureform.h"
#include "foundation/ui/windowhelpers.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// The style's own check box at rect, as it draws one for a check box that is enabled or not.
void drawStyleCheckBox(
    QPainter &painter, QWidget *control, const QRect &rect, QStyle::State checkState, bool enabled)
{
    QWidget box;
    box.setEnabled(enabled);
    QStyleOptionButton option;
    option.initFrom(&box);
    option.rect = rect;
    option.state |= checkState;
    control->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, control);
}

QImage styleCheckBox(QWidget *control,
                     const QSize &canvasSize,
                     const QRect &rect,
                     QStyle::State checkState,
                     bool enabled)
{
    QImage image(canvasSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawStyleCheckBox(painter, control, rect, checkState, enabled);
    return image;
}

} // namespace

class tst_WindowHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // One style throughout, so that the box measured once matches every case.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        InitScreenCursors();
    }

    void drawCheckBox_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("styleState");
        QTest::newRow("unchecked") << 0 << true << int(QStyle::State_Off);
        QTest::newRow("checked") << 1 << true << int(QStyle::State_On);
        QTest::newRow("mixed") << 2 << true << int(QStyle::State_NoChange);
        QTest::newRow("unchecked, disabled") << 0 << false << int(QStyle::State_Off);
        QTest::newRow("checked, disabled") << 1 << false << int(QStyle::State_On);
        QTest::newRow("mixed, disabled") << 2 << false << int(QStyle::State_NoChange);
    }
    void drawCheckBox()
    {
        QFETCH(int, state);
        QFETCH(bool, enabled);
        QFETCH(int, styleState);
        QWidget control;
        control.setFocus(); // its focus is not the box's
        const QRect rect(40, 5, 60, 36);
        const QSize canvasSize(110, 50);
        const QColor brush(250, 220, 20);
        QImage canvas(canvasSize, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            painter.setBrush(brush);
            DrawCheckBox(&control, painter, rect, state, enabled);
        }

        QStyleOptionButton option;
        option.initFrom(&control);
        const int width
            = control.style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, &control);
        const int height
            = control.style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, &control);
        const int x = rect.left() - width - 2;
        const QRect strip(x, rect.top(), width, rect.height());
        const QRect box(x, rect.top() + (rect.height() - height) / 2, width, height);

        // The strip outside the box holds the brush; nothing else is touched.
        QCOMPARE(canvas.pixelColor(x, rect.top()), brush);
        QCOMPARE(canvas.pixelColor(x + width - 1, rect.top() + rect.height() - 1), brush);
        QCOMPARE(canvas.pixelColor(x - 1, box.center().y()).alpha(), 0);
        QCOMPARE(canvas.pixelColor(x + width, box.center().y()).alpha(), 0);
        QCOMPARE(canvas.pixelColor(x, rect.top() - 1).alpha(), 0);

        // The box is the style's own check box over the brush.
        QImage expected(canvasSize, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            painter.setBrush(brush);
            painter.fillRect(strip, brush);
            drawStyleCheckBox(painter, &control, box, QStyle::State(styleState), enabled);
        }
        QCOMPARE(canvas, expected);

        // The state and the enabled flag show: the box differs from the unchecked one and from
        // the one of the other enabled state.
        QVERIFY(styleCheckBox(&control, canvasSize, box, QStyle::State(styleState), enabled)
                != styleCheckBox(&control, canvasSize, box, QStyle::State(styleState), !enabled));
        if (state != 0) {
            const QImage unchecked
                = styleCheckBox(&control, canvasSize, box, QStyle::State_Off, enabled);
            QVERIFY(styleCheckBox(&control, canvasSize, box, QStyle::State(styleState), enabled)
                    != unchecked);
        }
    }

    void isVisibleWithParents()
    {
        QWidget window;
        auto *panel = new QWidget(&window);
        auto *control = new QWidget(panel);
        QVERIFY(!IsVisibleWithParents(control)); // the window is not shown yet
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(IsVisibleWithParents(control));
        QVERIFY(IsVisibleWithParents(&window));

        panel->hide();
        QVERIFY(!control->isHidden()); // the control itself is still set visible
        QVERIFY(!IsVisibleWithParents(control));
        panel->show();
        QVERIFY(IsVisibleWithParents(control));
        control->hide();
        QVERIFY(!IsVisibleWithParents(control));
        QVERIFY(IsVisibleWithParents(panel));
        QVERIFY(!IsVisibleWithParents(nullptr));
    }

    void taskbarWindow()
    {
        auto owner = std::make_unique<QWidget>();
        owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(owner.get()));
        QPointer<QDialog> viewer = new QDialog(owner.get());
        SetTaskbarWindowParams(viewer);
        QVERIFY(!viewer->parentWidget());
        QVERIFY(viewer->isWindow());
        QCOMPARE(viewer->windowType(), Qt::Window);
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer.data()));
        QVERIFY(!viewer->windowHandle()->transientParent());

        // A window shown already stays shown.
        QPointer<QWidget> tool = new QWidget(owner.get(), Qt::Tool);
        tool->show();
        QVERIFY(QTest::qWaitForWindowExposed(tool.data()));
        SetTaskbarWindowParams(tool);
        QVERIFY(tool->isVisible());
        QCOMPARE(tool->windowType(), Qt::Window);
        QVERIFY(!tool->windowHandle()->transientParent());

        // They still go with the widget that owned them.
        owner.reset();
        QVERIFY(viewer.isNull());
        QVERIFY(tool.isNull());

        // A window closed before its former owner is simply gone.
        auto owner2 = std::make_unique<QWidget>();
        auto *early = new QWidget(owner2.get(), Qt::Window);
        SetTaskbarWindowParams(early);
        delete early;
        owner2.reset();
    }

    void colorPickCursor()
    {
        const QCursor cursor = ScreenCursor(crColorPick);
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        const QImage picture = cursor.pixmap().toImage();
        QCOMPARE(cursor.pixmap().deviceIndependentSize().toSize(), QSize(32, 32));
        QCOMPARE(cursor.hotSpot(), QPoint(2, 29));
        // The hot spot is the dropper's tip: drawn there, clear far from the dropper.
        QVERIFY(qAlpha(picture.pixel(3, 28)) > 0);
        QCOMPARE(qAlpha(picture.pixel(28, 28)), 0);
        QCOMPARE(qAlpha(picture.pixel(2, 2)), 0);

        // Drawn at the first ask, then kept: later asks give the same picture.
        QCOMPARE(ScreenCursor(crColorPick).pixmap().cacheKey(), cursor.pixmap().cacheKey());

        QCOMPARE(ScreenCursor(12345).shape(), Qt::ArrowCursor);
        SetScreenCursor(12345, QCursor(Qt::CrossCursor));
        QCOMPARE(ScreenCursor(12345).shape(), Qt::CrossCursor);

        // A cursor set over a picture not drawn yet replaces it for good.
        InitScreenCursors();
        SetScreenCursor(crColorPick, QCursor(Qt::CrossCursor));
        QCOMPARE(ScreenCursor(crColorPick).shape(), Qt::CrossCursor);
        InitScreenCursors();
        QCOMPARE(ScreenCursor(crColorPick).shape(), Qt::BitmapCursor);
    }

    void captureForm()
    {
        QPixmap shot(120, 80);
        shot.fill(QColor(10, 20, 30));
        TCaptureForm form;
        form.SetBitmap(shot);
        form.setGeometry(0, 0, 120, 80);
        QCOMPARE(form.CapturePoint(), QPoint(0, 0));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.grab().toImage().pixelColor(60, 40), QColor(10, 20, 30));
        QTest::mouseClick(&form, Qt::RightButton, Qt::NoModifier, QPoint(70, 33));
        QCOMPARE(form.CapturePoint(), QPoint(70, 33));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(tst_WindowHelpers)
#include "tst_windowhelpers.moc"
