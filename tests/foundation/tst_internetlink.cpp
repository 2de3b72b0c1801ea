// The link label: its size and text, and what a click does.
#include "foundation/ui/tinternetlink.h"

#include "tests/common/fakedesktop.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

// Stands in for the desktop's file opener; web and mail links reach fake programs instead.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

class tst_InternetLink : public QObject
{
    Q_OBJECT

private:
    UrlCatcher fCatcher;
    std::unique_ptr<TFakeDesktop> fDesktop;

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &fCatcher, "open");
    }

    void cleanupTestCase()
    {
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // A browser and a mail handler of the test's own; a browser that knows new windows, so
    // that the label's choice of none shows.
    void init()
    {
        fCatcher.opened.clear();
        fDesktop = std::make_unique<TFakeDesktop>();
        QVERIFY(fDesktop->isValid());
        fDesktop->addRecorder(QStringLiteral("firefox"));
        fDesktop->addRecorder(QStringLiteral("xdg-email"));
        fDesktop->file(QStringLiteral("config/mimeapps.list"),
                       "[Default Applications]\nx-scheme-handler/http=web.desktop\n");
        fDesktop->file(QStringLiteral("data/applications/web.desktop"),
                       TFakeDesktop::entry(QStringLiteral("firefox %u")));
    }

    void cleanup() { fDesktop.reset(); }

    void defaults()
    {
        TinternetLink link;
        QVERIFY(link.IsLink());
        QVERIFY(!link.IsEmail() && !link.Clicked() && !link.FixedWidth());
        QCOMPARE(link.Link(), DefaultInternetLink());
        QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(link.LinkColor(), QColor(0, 0, 128));
        QVERIFY(link.LinkFont().underline());
        QCOMPARE(link.LinkFont().pointSize(), 8);
        QVERIFY(!link.autoFillBackground());
        link.SetUseHandCursor(false);
        QCOMPARE(link.cursor().shape(), Qt::ArrowCursor);
        link.SetUseHandCursor(true);
        QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
    }

    // Without a fixed width the label takes its caption's size (lines break at line breaks
    // only); an empty caption leaves the size alone.
    void sizeFollowsCaption()
    {
        TinternetLink link;
        link.resize(33, 44);
        link.SetCaption(QString());
        QCOMPARE(link.size(), QSize(33, 44));
        const QString caption = QStringLiteral("Visit the web site\nand more");
        link.SetCaption(caption);
        QCOMPARE(link.size(), QFontMetrics(link.LinkFont()).size(Qt::TextExpandTabs, caption));
        QVERIFY(link.height() > QFontMetrics(link.LinkFont()).height());
    }

    // With a fixed width a long caption keeps its start and end around an ellipsis.
    void fixedWidthElidesTheMiddle()
    {
        TinternetLink link;
        link.SetFixedWidth(true);
        link.resize(120, 20);
        const QString caption
            = QStringLiteral("/home/user/") + QString(200, u'x') + QStringLiteral("/file.txt");
        link.SetCaption(caption);
        QCOMPARE(link.size(), QSize(120, 20));
        const QString shown = link.ShownCaption();
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(shown.startsWith(QStringLiteral("/h")));
        QVERIFY(shown.endsWith(QStringLiteral("txt")));
        link.SetCaption(QStringLiteral("short"));
        QCOMPARE(link.ShownCaption(), QStringLiteral("short"));
    }

    // A click: marked clicked (dark red), signalled, and the target opened when it is a link:
    // a web address in the browser, a mail address in the mail handler, a file by the desktop.
    void click_data()
    {
        QTest::addColumn<bool>("isLink");
        QTest::addColumn<bool>("isEmail");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("program"); // the fake that opens it; "": the file opener
        QTest::addColumn<QString>("opened");  // empty: nothing opens
        QTest::newRow("web") << true << false << "https://zelvo.example.org/a page"
                             << "firefox"
                             << "https://zelvo.example.org/a page";
        QTest::newRow("e-mail") << true << true << "someone@example.org"
                                << "xdg-email"
                                << "mailto:someone@example.org";
        QTest::newRow("file") << true << false << "/tmp/readme.txt"
                              << ""
                              << "file:///tmp/readme.txt";
        QTest::newRow("not a link") << false << false << "https://zelvo.example.org/"
                                    << "firefox"
                                    << "";
    }

    void click()
    {
        QFETCH(bool, isLink);
        QFETCH(bool, isEmail);
        QFETCH(QString, target);
        QFETCH(QString, program);
        QFETCH(QString, opened);
        TinternetLink link;
        link.SetCaption(QStringLiteral("Zelvo on the web"));
        link.SetIsLink(isLink);
        link.SetIsEmail(isEmail);
        link.SetLink(target);
        QSignalSpy clicks(&link, &TinternetLink::OnLinkClick);
        QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(clicks.size(), 1);
        QVERIFY(link.Clicked());
        QCOMPARE(link.LinkColor(), QColor(128, 0, 0));
        if (opened.isEmpty()) {
            QVERIFY(fCatcher.opened.isEmpty());
            QVERIFY(!fDesktop->started(program));
        } else if (program.isEmpty()) {
            QCOMPARE(fCatcher.opened, QList<QUrl>{QUrl(opened)});
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(fDesktop->started(program), TFakeDesktop::kStartTimeout);
            QCOMPARE(fDesktop->arguments(program), QStringList{opened});
            QVERIFY(fCatcher.opened.isEmpty());
        }
    }

    // Pressed inside and released outside: nothing happens.
    void releaseOutside()
    {
        TinternetLink link;
        link.SetCaption(QStringLiteral("Zelvo"));
        QSignalSpy clicks(&link, &TinternetLink::OnLinkClick);
        QTest::mousePress(&link, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(link.width() + 5, 2));
        QCOMPARE(clicks.size(), 0);
        QVERIFY(!link.Clicked());
        QVERIFY(fCatcher.opened.isEmpty());
        QVERIFY(!fDesktop->started(QStringLiteral("firefox")));
        // Any other button clicks too.
        QTest::mouseClick(&link, Qt::RightButton, {}, QPoint(1, 1));
        QCOMPARE(clicks.size(), 1);
    }
};

QTEST_MAIN(tst_InternetLink)
#include "tst_internetlink.moc"
