// The main window and the search store: the query history in "Zelvo.xml", the form's defaults
// from the settings, and stored searches that a run which never opened them leaves byte for byte.
#include "mainwindow/tzelvomainform.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvostoragefolder.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "panel/tzelvolistview.h"
#include "tools/search/tzelvosearch.h"
#include "tools/search/tzelvosearchfolder.h"

#include "tests/common/temptree.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n";

QMap<QString, QByteArray> filesOf(const QString &folder, const QStringList &patterns)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(patterns, QDir::Files)) {
        QFile file(folder + u'/' + name);
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

} // namespace

class tst_MainFormSearch : public QObject
{
    Q_OBJECT

    TempTree fSettings;
    TempTree fTree;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8());
        ResetProgramPaths();
        InitializeFileModel();
        InitializeDiskFiles();
        RegisterStorageFolderClasses();
        RegisterSearchFolders();
        fTree.file(QStringLiteral("a.txt"), "a");
        fTree.file(QStringLiteral("b.log"), "b");
    }
    void cleanupTestCase()
    {
        UnregisterSearchFolders();
        UnregisterStorageFolderClasses();
        FreeZelvoListWorkers();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    void init()
    {
        FreeZelvoSettings();
        FreeGlobalSearch();
        GlobalSearch();
        for (const QString &name : QDir(fSettings.path()).entryList(QDir::Files))
            QFile::remove(fSettings.path(name));
    }

    // The history goes into the store and back, with "*.*" on top when it is missing; the
    // defaults of the form come from the settings.
    void historyAndDefaults()
    {
        {
            TTreeFilerNode state;
            state.WriteInteger(QStringLiteral("ZelvoVersion"), 7);
            state.WriteStrings(QStringLiteral("SearchHistory"), {"*.txt", "report"});
            QVERIFY(state.SaveToXML(fSettings.path(QStringLiteral("Zelvo.xml"))));
        }
        fSettings.file(QStringLiteral("Settings.xml"),
                       kDecl
                           + "<NODE>\r\n  <Search>\r\n    <DefaultIncludeFolders>False"
                             "</DefaultIncludeFolders>\r\n    <DefaultIncludeArchives>True"
                             "</DefaultIncludeArchives>\r\n  </Search>\r\n</NODE>\r\n");
        {
            TZelvoMainForm form;
            form.StartForFirstTime();
            QCOMPARE(GlobalSearch()->History(), (QStringList{"*.*", "*.txt", "report"}));
            QVERIFY(!GlobalSearch()->DefaultIncludeFolders());
            QVERIFY(GlobalSearch()->DefaultIncludeArchives());
            GlobalSearch()->History().prepend(QStringLiteral("new"));
            form.close();
        }
        TTreeFilerNode state;
        QVERIFY(state.LoadFromXML(fSettings.path(QStringLiteral("Zelvo.xml"))));
        QStringList history;
        state.ReadStrings(QStringLiteral("SearchHistory"), history);
        QCOMPARE(history, (QStringList{"new", "*.*", "*.txt", "report"}));
        // An empty store of a run that made no search is written without entries.
        TTreeFilerNode store;
        QVERIFY(store.LoadFromXML(fSettings.path(QStringLiteral("Search.xml"))));
        QCOMPARE(store.NodeCount(), 0);
    }

    // A run that never opened the stored searches leaves "Search.xml" and every result file as
    // they were, byte for byte.
    void unopenedSearchesStayByteForByte()
    {
        for (const char *text : {"*.txt", "b"}) {
            const std::unique_ptr<TZelvoFile> item = DiskFileFromPath(fTree.path());
            const auto result = GlobalSearch()->AddResult(*item);
            result->Reset();
            result->Settings().SetSearchText(QLatin1String(text));
            result->StartSearch();
            QTRY_VERIFY(result->State() == sfsSearched && !result->HasThread());
        }
        QString error;
        QVERIFY2(GlobalSearch()->Save(&error), qPrintable(error));
        const QStringList patterns = {QStringLiteral("Search.xml"), QStringLiteral("*.xsr")};
        const QMap<QString, QByteArray> before = filesOf(fSettings.path(), patterns);
        QCOMPARE(before.size(), 3);
        FreeGlobalSearch();
        GlobalSearch();
        {
            TZelvoMainForm form;
            form.StartForFirstTime();
            form.close();
        }
        QCOMPARE(filesOf(fSettings.path(), patterns), before);
        QCOMPARE(GlobalSearch()->Count(), 2); // read for the write, and kept
    }
};

QTEST_MAIN(tst_MainFormSearch)
#include "tst_mainformsearch.moc"
