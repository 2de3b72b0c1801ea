// Loading 7-Zip's library: refused for a missing file, for a library lacking any entry point we
// rely on, and for one of another interface type. The stubs are built beside this test.
#include "archives/library/sevenziplibrary.h"

#include <QTest>

using namespace Archives;

namespace {

const QStringList kEntryPoints = {
    QStringLiteral("CreateObject"),
    QStringLiteral("GetHandlerProperty2"),
    QStringLiteral("GetHandlerProperty"),
    QStringLiteral("GetMethodProperty"),
    QStringLiteral("GetNumberOfFormats"),
    QStringLiteral("GetNumberOfMethods"),
    QStringLiteral("SetLargePageMode"),
    QStringLiteral("GetModuleProp"),
    QStringLiteral("SysAllocString"),
    QStringLiteral("SysFreeString"),
    QStringLiteral("VariantClear"),
};

QString Stub(const QString &variant)
{
    return QStringLiteral(ZELVO_SEVENZIP_STUB_DIR "/libsevenzipstub_%1.so").arg(variant);
}

} // namespace

class tst_SevenzipLoading : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void probe_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error"); // a part of the reason; empty when it loads

        QTest::newRow("complete stub") << Stub(QStringLiteral("complete")) << QString();
        QTest::newRow("missing file")
            << Stub(QStringLiteral("absent")) << QStringLiteral("Cannot load ");
        QTest::newRow("interface type 1")
            << Stub(QStringLiteral("type1"))
            << QStringLiteral("has the interface type 1; only 0 is supported");
        for (const QString &name : kEntryPoints) {
            QTest::addRow("lacks %s", qPrintable(name))
                << Stub(QStringLiteral("no_") + name)
                << QStringLiteral("lacks the entry point ") + name;
        }
    }
    void probe()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        SevenzipEntryPoints entryPoints;
        QString reason = QStringLiteral("unset");
        const bool loaded = ProbeSevenzipLibrary(QFile::encodeName(path), entryPoints, &reason);
        QCOMPARE(loaded, error.isEmpty());
        if (error.isEmpty()) {
            QVERIFY(reason.isEmpty());
            QVERIFY(entryPoints.CreateObject && entryPoints.VariantClear);
        } else {
            QVERIFY2(reason.contains(error), qPrintable(reason));
            QVERIFY(!entryPoints.CreateObject); // nothing handed out from a refused library
        }
    }

    // The program's load answers once, from $ZELVO_7Z_LIBRARY, and keeps its first answer.
    void loadOnce()
    {
        qputenv("ZELVO_7Z_LIBRARY", QFile::encodeName(Stub(QStringLiteral("type1"))));
        QVERIFY(!LoadSevenzipLibrary());
        QVERIFY(SevenzipLibraryError().contains(QStringLiteral("interface type 1")));
        qputenv("ZELVO_7Z_LIBRARY", QFile::encodeName(Stub(QStringLiteral("complete"))));
        QVERIFY(!LoadSevenzipLibrary());
        QVERIFY(!IsSevenzipLibraryLoaded());
    }
};

QTEST_GUILESS_MAIN(tst_SevenzipLoading)
#include "tst_sevenziploading.moc"
