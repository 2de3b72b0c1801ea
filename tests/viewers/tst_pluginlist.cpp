// The lister plugin list with the test plugins: which libraries load and in which order, what
// they claim (detect strings, the user's lists), what ListSetDefaultParams gets, and that
// nothing is offered where no other client's window can live in ours (offscreen).
#include "viewers/tpluginlist.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/ttreefilernode.h"
#include "viewers/tzelvotcpluginviewer.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/temptree.h"
#include "tests/viewers/listertestkit.h"

#include <QRegularExpression>
#include <QTest>

using namespace listertest;

class TestPluginList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fTree.path(QStringLiteral("settings"))));
        QCOMPARE(TPluginList::PluginFolder(), fTree.path(QStringLiteral("settings/Plugin")));
        InitializeDiskFiles();
    }
    void cleanupTestCase()
    {
        GlobalPluginList().Clear();
        FinalizeDiskFiles();
    }

    void detectStrings_data()
    {
        QTest::addColumn<QByteArray>("detect");
        QTest::addColumn<QString>("extensions");
        QTest::newRow("two extensions, case kept")
            << QByteArray("EXT=\"JPG\" | EXT=\"png\" & SIZE<1000") << QStringLiteral(".JPG;.png");
        QTest::newRow("size only") << QByteArray("SIZE<1000") << QString();
        QTest::newRow("marker in any case")
            << QByteArray("ext=\"a\"|Ext=\"B\"|eXT=\"c\"") << QStringLiteral(".a;.B;.c");
        QTest::newRow("content test between")
            << QByteArray("EXT=\"DOC\" & [0]=208 | EXT=\"RTF\"") << QStringLiteral(".DOC;.RTF");
        QTest::newRow("no closing quote") << QByteArray("EXT=\"TXT") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void detectStrings()
    {
        QFETCH(QByteArray, detect);
        QFETCH(QString, extensions);
        QCOMPARE(TPluginList::ExtensionsFromDetectString(detect), extensions);
    }

    // What each library claims after loading: its detect string, "office" by its name alone
    // (case matters), nothing without detection; a text file and a missing library stay out.
    void loadingAndClaims()
    {
        QVERIFY(install({QStringLiteral("testlister_jpgpng=pictures"),
                         QStringLiteral("testlister_nodetect=plain"),
                         QStringLiteral("office"),
                         QStringLiteral("office=Office"),
                         QStringLiteral("testlister=text")}));
        QFile broken(TPluginList::PluginFolder() + QStringLiteral("/broken.wlx"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("this is not a library\n");
        broken.close();
        // Not a ".wlx": never tried.
        QVERIFY(QFile::copy(built(QStringLiteral("testlister")),
                            TPluginList::PluginFolder() + QStringLiteral("/other.so")));

        TPluginList list;
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression(QStringLiteral("broken\\.wlx not loaded: .+")));
        list.LoadPlugins();
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names << list.GetPlugin(i)->Name + u'=' + list.GetPlugin(i)->Extensions;
        // Byte order of the file names: capitals first.
        QCOMPARE(names,
                 QStringList({QStringLiteral("Office="),
                              QStringLiteral("office=.doc;.docx"),
                              QStringLiteral("pictures=.JPG;.png"),
                              QStringLiteral("plain="),
                              QStringLiteral("text=.TXT")}));
        QCOMPARE(list.Detect(QStringLiteral(".jpg"))->Name, QStringLiteral("pictures"));
        QCOMPARE(list.Detect(QStringLiteral("PNG"))->Name, QStringLiteral("pictures"));
        QCOMPARE(list.Detect(QStringLiteral(".docx"))->Name, QStringLiteral("office"));
        QCOMPARE(list.Detect(QStringLiteral(".gif")), nullptr);
        QCOMPARE(list.Detect(QString()), nullptr);
        QVERIFY(list.GetPlugin(0)->Handle());
        QVERIFY(list.GetPlugin(0)->Path.endsWith(QStringLiteral("/Plugin/Office.wlx")));

        QVERIFY(list.LoadPlugin(TPluginList::PluginFolder() + QStringLiteral("/missing.wlx"),
                                QString(),
                                QString())
                == nullptr);
        QCOMPARE(list.Count(), 5);
    }

    // Two plugins claiming ".txt": the first by file name wins, whatever order the files were
    // made in.
    void firstByNameWins()
    {
        QVERIFY(install({QStringLiteral("testlister=zeta"), QStringLiteral("testlister=alpha")}));
        TPluginList list;
        list.LoadPlugins();
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.Detect(QStringLiteral(".txt"))->Name, QStringLiteral("alpha"));
    }

    // The user's list under "Plugins" replaces the detected one; an empty value keeps it; a
    // plugin without a value keeps its own.
    void userExtensions()
    {
        QVERIFY(install({QStringLiteral("testlister=replaced"),
                         QStringLiteral("testlister=emptied"),
                         QStringLiteral("testlister=untouched")}));
        TPluginList list;
        list.LoadPlugins();
        TTreeFilerNode settings;
        TTreeFilerNode *node = settings.GetNodeByName(QStringLiteral("Plugins"));
        node->WriteString(QStringLiteral("replaced"), QStringLiteral(".abc;.def"));
        node->WriteString(QStringLiteral("emptied"), QString());
        list.LoadSettings(settings);
        QCOMPARE(list.GetPlugin(0)->Name, QStringLiteral("emptied"));
        QCOMPARE(list.GetPlugin(0)->Extensions, QStringLiteral(".TXT"));
        QCOMPARE(list.GetPlugin(1)->Extensions, QStringLiteral(".abc;.def"));
        QCOMPARE(list.GetPlugin(2)->Extensions, QStringLiteral(".TXT"));
        QCOMPARE(list.Detect(QStringLiteral(".def"))->Name, QStringLiteral("replaced"));
        // Settings without the node: it is made, nothing changes.
        TTreeFilerNode bare;
        list.LoadSettings(bare);
        QVERIFY(bare.GetNodeExists(QStringLiteral("Plugins")));
        QCOMPARE(list.GetPlugin(1)->Extensions, QStringLiteral(".abc;.def"));
    }

    // ListSetDefaultParams gets 272 bytes: the size, version 1.50, the settings file beside the
    // library and zeros to the end; a settings path that does not fit is never cut or sent.
    void defaultParams()
    {
        QVERIFY(install({QStringLiteral("testlister")}));
        TLog log(fTree.path(QStringLiteral("params.log")));
        TPluginList list;
        list.LoadPlugins();
        const QStringList calls = log.calls(QStringLiteral("ListSetDefaultParams"));
        QCOMPARE(calls.size(), 1);
        const QByteArray bytes
            = QByteArray::fromHex(TLog::value(calls.front(), QStringLiteral("bytes")).toLatin1());
        QCOMPARE(bytes.size(), 272);
        QByteArray expected(272, '\0');
        const auto putInt = [&expected](int offset, qint32 value) {
            std::memcpy(expected.data() + offset, &value, sizeof value);
        };
        putInt(0, 272);
        putInt(4, 50);
        putInt(8, 1);
        const QByteArray ini = QFile::encodeName(TPluginList::PluginFolder()) + "/testlister.ini";
        QVERIFY(ini.size() < 200);
        expected.replace(12, ini.size(), ini);
        QCOMPARE(bytes, expected);
        QCOMPARE(log.calls(QStringLiteral("ListGetDetectString")).size(), 1);
        QCOMPARE(TLog::value(log.calls(QStringLiteral("ListGetDetectString")).front(),
                             QStringLiteral("maxlen")),
                 QStringLiteral("260"));

        // 259 bytes fit with their zero; 260 do not.
        TListDefaultParamStruct params;
        QVERIFY(TPluginList::FillDefaultParams(QByteArray(259, 'a'), params));
        QCOMPARE(params.DefaultIniName[258], 'a');
        QCOMPARE(params.DefaultIniName[259], '\0');
        QVERIFY(!TPluginList::FillDefaultParams(QByteArray(260, 'a'), params));

        log.clear();
        const QString longIni = u'/' + QString(299, u'i');
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression(QStringLiteral("gets no settings file.*longer")));
        TPlugin *plugin = list.LoadPlugin(built(QStringLiteral("testlister")), longIni, QString());
        QVERIFY(plugin);
        QVERIFY(log.calls(QStringLiteral("ListSetDefaultParams")).isEmpty());
        // Extensions given: no detection.
        log.clear();
        plugin = list.LoadPlugin(built(QStringLiteral("testlister")),
                                 fTree.path(QStringLiteral("x.ini")),
                                 QStringLiteral(".given"));
        QCOMPARE(plugin->Extensions, QStringLiteral(".given"));
        QVERIFY(log.calls(QStringLiteral("ListGetDetectString")).isEmpty());
    }

    // A plugin with ListLoad alone: no detection, no defaults; the other steps are skipped.
    void missingEntryPoints()
    {
        QVERIFY(install({QStringLiteral("testlister_loadonly")}));
        TLog log(fTree.path(QStringLiteral("loadonly.log")));
        TPluginList list;
        list.LoadPlugins();
        QCOMPARE(list.Count(), 1);
        TPlugin *plugin = list.GetPlugin(0);
        QVERIFY(plugin->ListLoad);
        QVERIFY(!plugin->ListCloseWindow && !plugin->ListSetDefaultParams
                && !plugin->ListGetDetectString && !plugin->ListLoadNext && !plugin->ListSendCommand
                && !plugin->ListPrint && !plugin->ListSearchText && !plugin->ListSearchDialog);
        QCOMPARE(plugin->Extensions, QString());
        QVERIFY(log.lines().isEmpty());
    }

    // Offscreen no window of another client can live in ours: nothing is offered and a frame
    // given a parent starts no plugin.
    void nothingWithoutX11()
    {
        QVERIFY(install({QStringLiteral("testlister")}));
        TLog log(fTree.path(QStringLiteral("offscreen.log")));
        RegisterTCPluginViewer();
        QCOMPARE(GlobalPluginList().Count(), 1);
        const QString file = fTree.file(QStringLiteral("note.txt"), "text\n");
        const std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPath(file);
        QVERIFY(TZelvoTCPluginViewer::CanView(item.get(), {vcFrame}).Empty());
        QWidget parent;
        auto *frame = new TZelvoTCPluginViewerFrame(QFile::encodeName(file));
        frame->setParent(&parent);
        QCOMPARE(frame->Plugin(), nullptr);
        QVERIFY(log.calls(QStringLiteral("ListLoad")).isEmpty());
        GlobalViewers().UnregisterViewer(&ZelvoViewerClass<TZelvoTCPluginViewer>());
        UnregisterTCPluginViewer();
        QCOMPARE(GlobalPluginList().Count(), 0);
    }

private:
    TempTree fTree;
};

QTEST_MAIN(TestPluginList)

#include "tst_pluginlist.moc"
