// Loading 7-Zip's library: refused for a missing file, for a library lacking any entry point we
// rely on, and for one of another interface type. The stubs are built beside this test. And the
// library's wide strings as text.
#include "archives/library/sevenziplibrary.h"

#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

#include <string>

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

    // The check the start makes reads the file and never loads it; it refuses what loading
    // would refuse, except the interface type, which only a loaded library tells.
    void checkFile_data()
    {
        QTest::addColumn<QString>("path"); // empty: a text file
        QTest::addColumn<QString>("error");

        QTest::newRow("interface type 1") << Stub(QStringLiteral("type1")) << QString();
        QTest::newRow("missing file")
            << Stub(QStringLiteral("absent")) << QStringLiteral("Cannot load ");
        QTest::newRow("text file") << QString() << QStringLiteral("not a shared library");
        for (const QString &name : kEntryPoints) {
            QTest::addRow("lacks %s", qPrintable(name))
                << Stub(QStringLiteral("no_") + name)
                << QStringLiteral("lacks the entry point ") + name;
        }
    }
    void checkFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        // A copy under a name of its own, which nothing else in this program loads.
        QTemporaryDir folder;
        const QString copy = folder.filePath(QStringLiteral("7z.so"));
        if (path.isEmpty()) {
            QFile text(copy);
            QVERIFY(text.open(QIODevice::WriteOnly) && text.write("CreateObject\n") > 0);
        } else if (QFile::exists(path)) {
            QVERIFY(QFile::copy(path, copy));
        }
        QString reason = QStringLiteral("unset");
        QCOMPARE(CheckSevenzipLibraryFile(QFile::encodeName(copy), &reason), error.isEmpty());
        if (error.isEmpty())
            QVERIFY(reason.isEmpty());
        else
            QVERIFY2(reason.contains(error), qPrintable(reason));
        QVERIFY(!::dlopen(QFile::encodeName(copy).constData(), RTLD_NOW | RTLD_NOLOAD));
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

    // Names outside the basic plane, surrogates and byte-order marks convert as Qt's decoder
    // converts them, whichever way each is taken.
    void stringText_data()
    {
        QTest::addColumn<std::wstring>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << std::wstring() << QString();
        QTest::newRow("ascii") << std::wstring(L"docs/a.txt") << QStringLiteral("docs/a.txt");
        QTest::newRow("latin and cyrillic")
            << std::wstring(L"caf\u00e9/\u0444\u0430\u0439\u043b") << QStringLiteral("café/файл");
        QTest::newRow("above the basic plane")
            << std::wstring(L"a\U0001F600b") << QString::fromUtf16(u"a\U0001F600b");
        QTest::newRow("private use, last of the plane")
            << std::wstring(L"\uE000\uFFFD") << QString::fromUtf16(u"\uE000\uFFFD");
        QTest::newRow("leading byte-order mark dropped")
            << std::wstring(L"\uFEFFname") << QStringLiteral("name");
        QTest::newRow("inner byte-order mark kept")
            << std::wstring(L"na\uFEFFme") << QString::fromUtf16(u"na\uFEFFme");
        std::wstring lone = L"a?b";
        lone[1] = wchar_t(0xD800);
        QTest::newRow("lone surrogate kept") << lone << u'a' + QChar(0xD800) + u'b';
    }
    void stringText()
    {
        QFETCH(std::wstring, text);
        QFETCH(QString, expected);
        QCOMPARE(SevenzipStringText(text.c_str()), expected);
        QCOMPARE(SevenzipStringText(text.c_str()), QString::fromWCharArray(text.c_str()));
    }
};

QTEST_GUILESS_MAIN(tst_SevenzipLoading)
#include "tst_sevenziploading.moc"
