// The grid as a screen reader reads it: a python3-pyatspi script on the desktop's accessibility
// bus reads the table of this program and hears the focus move after a key typed by xdotool.
#include "grid/tdrawgridex.h"
#include "grid/tgridaccessible.h"
#include "tests/common/xvfb.h"
#include "tests/grid/accessibilitybus.h"

#include <QAccessible>
#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

class TTextGrid : public TDrawGridEx
{
public:
    using TDrawGridEx::TDrawGridEx;
    QString GetAccessibleCellText(int ACol, int ARow) const override
    {
        return QStringLiteral("%1:%2").arg(ACol).arg(ARow);
    }
};

} // namespace

class tst_ScreenReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheGrid()
    {
        InstallGridAccessibility();
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *grid = new TTextGrid(&window);
        grid->SetColCount(6);
        grid->SetRowCount(40);
        layout->addWidget(grid);
        window.resize(500, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 60000);

        const QString script = QString::fromLocal8Bit(qgetenv("ZELVO_SOURCE_DIR"))
                               + QStringLiteral("/tests/grid/readgrid.py");
        QProcess reader;
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList lines;
        connect(&reader, &QProcess::readyReadStandardOutput, &reader, [&] {
            while (reader.canReadLine())
                lines.append(QString::fromUtf8(reader.readLine()).trimmed());
        });
        // The system's interpreter: python3-pyatspi belongs to it, not to another python3 on PATH.
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {script, QString::number(QCoreApplication::applicationPid())});
        QVERIFY(reader.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(lines.contains(QStringLiteral("READY"))
                                     || reader.state() == QProcess::NotRunning,
                                 180000);
        QVERIFY2(lines.contains(QStringLiteral("READY")), qPrintable(lines.join(u'|')));
        QCOMPARE(lines.value(0), QStringLiteral("COUNTS 39 5"));
        QCOMPARE(lines.value(1), QStringLiteral("CELL 2:3"));
        QCOMPARE(lines.value(2), QStringLiteral("HEADER 2:0"));
        QCOMPARE(lines.value(3), QStringLiteral("HEADERCELL 2:0"));

        // A key typed into the activated window moves the current cell; the reader hears it.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("key"), QStringLiteral("Down")}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(reader.state() == QProcess::NotRunning, 180000);
        QCOMPARE(grid->Row(), 2);
        QVERIFY2(lines.contains(QStringLiteral("FOCUS 1:2")), qPrintable(lines.join(u'|')));
    }
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    TXvfb xvfb;
    TMiniWindowManager windowManager;
    if (!UseOwnDisplay(xvfb, windowManager))
        return 1;
    TAccessibilityBus bus;
    if (!bus.start())
        return 1;
    QApplication app(argc, argv);
    tst_ScreenReader test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenreader.moc"
