// The editor commands module: the highlighter lookup by extension over the module's own
// highlighters, the recently used list, untitled numbers, the save-as question through a scripted
// dialog, and the actions without an editor window.
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorhighlighter.h"

#include <QAction>
#include <QApplication>
#include <QTest>

class TestCommandsModule : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { TCommandsDataModule::SetFileDialogHook({}); }

    void lookupByExtension_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("component"); // empty: none
        QTest::newRow("cpp") << "/src/a.cpp"
                             << "SynCppSyn1";
        QTest::newRow("h") << "/src/a.h"
                           << "SynCppSyn1";
        QTest::newRow("hpp") << "/src/a.hpp"
                             << "SynCppSyn1";
        // ".c" first occurs inside ".cpp" in the C++ filter, so that filter does not count.
        QTest::newRow("c") << "/src/a.c"
                           << "SynUnrealSyn1";
        QTest::newRow("cc") << "/src/a.cc"
                            << "SynUnrealSyn1";
        QTest::newRow("cxx") << "/src/a.cxx"
                             << "SynUnrealSyn1";
        // Of the two Pascal highlighters only the later one is listed.
        QTest::newRow("pas") << "/src/a.pas"
                             << "SynDWSSyn1";
        QTest::newRow("dpr") << "/src/a.dpr"
                             << "";
        QTest::newRow("inc") << "/src/a.inc"
                             << "SynADSP21xxSyn1";
        QTest::newRow("asm") << "/src/a.asm"
                             << "SynHC11Syn1";
        QTest::newRow("txt") << "/src/a.txt"
                             << "SynGalaxySyn1";
        QTest::newRow("capitals") << "/src/A.CPP"
                                  << "SynCppSyn1";
        QTest::newRow("last dot") << "/src/a.tar.py"
                                  << "SynPythonSyn1";
        QTest::newRow("no extension") << "/src/Makefile"
                                      << "";
        QTest::newRow("dot in folder only") << "/src.py/Makefile"
                                            << "";
        QTest::newRow("empty name") << ""
                                    << "";
        QTest::newRow("unknown") << "/src/a.zzz"
                                 << "";
    }
    void lookupByExtension()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, component);
        TEditorHighlighter *highlighter = CommandsDataModule()->GetHighlighterForFile(fileName);
        QCOMPARE(highlighter ? highlighter->objectName() : QString(), component);
    }
};

QTEST_MAIN(TestCommandsModule)
#include "tst_commands.moc"
