// The editor commands module: the highlighter list and its lookup by extension, the editor
// colours, the recently used list, untitled numbers, the save-as question (scripted and the real
// dialog), and the fifteen actions with and without an active page.
#include "viewers/editor/tcommandsdatamodule.h"

#include "filesystem/tzelvofile.h"
#include "viewers/editor/ieditor.h"
#include "viewers/editor/teditorhighlighter.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPalette>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <Qsci/qscilexercpp.h>

namespace {

// A page that answers Can<name> when name is in fEnabled and records every Exec<name>.
class TCountingPage : public IEditor
{
public:
    // Names are matched exactly, letter case included, against the literals the Can methods pass
    // to can(). A page starts with an empty set and so refuses everything it asks can() about.
    QSet<QString> fEnabled;
    // Holds the calls in the order they came, repeats included, so a comparison with a one-element
    // list also proves that nothing ran twice.
    QStringList fCalls;

    void SetEditorKind(TEditorKind) override {}
    void Activate() override {}
    void FreeEditor() override {}
    bool AskSaveChanges() override { return true; }
    void DiscardChanges() override {}
    bool CanClose() override { return can("Close"); }
    void Close() override { fCalls << "Close"; }
    QPoint GetCaretPos() override { return {}; }
    QString GetEditorState() override { return {}; }
    QString GetFileName() override { return {}; }
    QString GetFileTitle() override { return {}; }
    bool GetModified() override { return false; }
    bool OpenFile(std::unique_ptr<TZelvoFile>, bool, bool, bool) override { return false; }
    TZelvoFile *GetItem() override { return nullptr; }
    bool GetIsViewerFile() override { return false; }
    bool CanCopy() override { return can("Copy"); }
    bool CanCut() override { return can("Cut"); }
    bool CanDelete() override { return can("Delete"); }
    bool CanPaste() override { return can("Paste"); }
    bool CanRedo() override { return can("Redo"); }
    bool CanSelectAll() override { return can("SelectAll"); }
    bool CanUndo() override { return can("Undo"); }
    void ExecCopy() override { fCalls << "Copy"; }
    void ExecCut() override { fCalls << "Cut"; }
    void ExecDelete() override { fCalls << "Delete"; }
    void ExecPaste() override { fCalls << "Paste"; }
    void ExecRedo() override { fCalls << "Redo"; }
    void ExecSelectAll() override { fCalls << "SelectAll"; }
    void ExecUndo() override { fCalls << "Undo"; }
    bool CanPrint() override { return can("Print"); }
    bool CanSave() override { return can("Save"); }
    bool CanSaveAs() override { return can("SaveAs"); }
    // Logged as "ExecClose", while Close() logs "Close", so a test can tell which of the two was
    // called. Permission for both still goes by the single name "Close".
    void ExecClose() override { fCalls << "ExecClose"; }
    void ExecPrint() override { fCalls << "Print"; }
    bool ExecSave() override { return record("Save"); }
    bool ExecSaveAs() override { return record("SaveAs"); }
    bool CanFind() override { return can("Find"); }
    bool CanFindNext() override { return can("FindNext"); }
    bool CanFindPrev() override { return can("FindPrev"); }
    bool CanReplace() override { return can("Replace"); }
    void ExecFind() override { fCalls << "Find"; }
    void ExecFindNext() override { fCalls << "FindNext"; }
    void ExecFindPrev() override { fCalls << "FindPrev"; }
    void ExecReplace() override { fCalls << "Replace"; }

private:
    bool can(const char *name) const { return fEnabled.contains(QString::fromLatin1(name)); }
    // Logs the call for the two Exec methods that return a bool, then reports false, as this page
    // never saves anything.
    bool record(const char *name)
    {
        fCalls << QString::fromLatin1(name);
        return false;
    }
};

// A highlighter of the test's own, without a lexer.
TEditorHighlighter *newHighlighter(QObject *owner, const QString &language, const QString &filter)
{
    // The owner matters beyond lifetime: BuildHighlighterList is later given the same owner and
    // finds the highlighters through it.
    return new TEditorHighlighter(language + QStringLiteral("Syn1"), language, filter, {}, owner);
}

// Null gives a null QString, which compares equal to "". That is how the rows with an empty
// component state that no highlighter is expected.
QString nameOf(const QObject *object)
{
    return object ? object->objectName() : QString();
}

} // namespace

// Tests that change numbers, recent files, windows or actions make a TCommandsDataModule of their
// own. The lookup, colour and save-as tests use the shared one from CommandsDataModule(), so they
// must not leave changed state in it.
class TestCommandsModule : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each data row, also when a check failed and left the test early. The hook is
    // static and saveAsQuestion installs a lambda that refers to its local variables, so it must
    // not outlive that call. realFileDialogs also depends on no hook being set.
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
        // The C++ filter lists only *.cpp, *.h and *.hpp, so .cc and .cxx pass it by for a plainer
        // reason than .c does.
        QTest::newRow("cc") << "/src/a.cc"
                            << "SynUnrealSyn1";
        QTest::newRow("cxx") << "/src/a.cxx"
                             << "SynUnrealSyn1";
        // Of the two Pascal highlighters only the later one is listed.
        QTest::newRow("pas") << "/src/a.pas"
                             << "SynDWSSyn1";
        // The DWScript filter has *.dws, *.pas and *.inc but no *.dpr. With the other Pascal
        // highlighter unlisted, nothing answers for this extension.
        QTest::newRow("dpr") << "/src/a.dpr"
                             << "";
        // The DWScript filter names *.inc too, so this row fixes which of the competing
        // highlighters answers.
        QTest::newRow("inc") << "/src/a.inc"
                             << "SynADSP21xxSyn1";
        QTest::newRow("asm") << "/src/a.asm"
                             << "SynHC11Syn1";
        QTest::newRow("txt") << "/src/a.txt"
                             << "SynGalaxySyn1";
        QTest::newRow("capitals") << "/src/A.CPP"
                                  << "SynCppSyn1";
        // Only the part from the last dot counts: ".py", not ".tar.py".
        QTest::newRow("last dot") << "/src/a.tar.py"
                                  << "SynPythonSyn1";
        QTest::newRow("no extension") << "/src/Makefile"
                                      << "";
        // A dot before the last slash belongs to a folder and must not start an extension, or the
        // lookup would be made with ".py/Makefile".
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
        QCOMPARE(nameOf(CommandsDataModule()->GetHighlighterForFile(fileName)), component);
    }

    void moduleListHoldsOneHighlighterPerLanguageSorted()
    {
        const THighlighterList &list = CommandsDataModule()->Highlighters();
        // An exact count, so adding or dropping a language in the module has to be matched here.
        QCOMPARE(list.size(), 49);
        QSet<QString> names;
        for (qsizetype i = 0; i < list.size(); ++i) {
            QVERIFY(qobject_cast<TEditorHighlighter *>(list.at(i).Object));
            // Compared in lower case because two names differing only in case count as the same
            // language.
            QVERIFY(!names.contains(list.at(i).Name.toLower()));
            names.insert(list.at(i).Name.toLower());
            // The comparison is strictly less than zero, so equal neighbours fail as well as
            // misplaced ones. The first entry has no predecessor to compare with.
            if (i > 0)
                QVERIFY(QString::compare(list.at(i - 1).Name, list.at(i).Name, Qt::CaseInsensitive)
                        < 0);
        }
        QCOMPARE(list.first().Name, QStringLiteral("68HC11_Assembler"));
        QCOMPARE(list.last().Name, QStringLiteral("XML"));
        // The filters the module sets itself, and one made from the language and patterns.
        const auto filterOf = [](const QString &file) {
            // A missing highlighter turns into an empty filter, so the comparison below fails with
            // a readable message instead of a crash on null.
            TEditorHighlighter *h = CommandsDataModule()->GetHighlighterForFile(file);
            return h ? h->DefaultFilter() : QString();
        };
        QCOMPARE(filterOf("a.cpp"), "C++ files (*.cpp,*.h,*.hpp)|*.cpp;*.h;*.hpp");
        QCOMPARE(filterOf("a.sql"), "SQL files (*.sql)|*.sql");
        QCOMPARE(filterOf("a.dws"), "DWScript Files (*.dws;*.pas;*.inc)|*.dws;*.pas;*.inc");
        QCOMPARE(filterOf("a.txt"), "Galaxy files (*.gtv;*.galrep;*.txt)|*.gtv;*.galrep;*.txt");
        QCOMPARE(filterOf("a.sh"), "UNIXShellScript files (*.sh)|*.sh");
        // Lexers where the editor control has one (C++ also for Unreal), plain text otherwise.
        QVERIFY(qobject_cast<QsciLexerCPP *>(
            CommandsDataModule()->GetHighlighterForFile("a.c")->Lexer()));
        QVERIFY(!CommandsDataModule()->GetHighlighterForFile("a.txt")->Lexer());
    }

    void buildListAndLookupOverOwnHighlighters()
    {
        QObject owner;
        // The only filter with *.bb. Its name equals "BETA" below apart from case, so it drops out
        // of the built list and takes *.bb with it.
        TEditorHighlighter *early = newHighlighter(&owner, "Beta", "B|*.b;*.bb");
        new QObject(&owner); // not a highlighter: left out
        newHighlighter(&owner, "Alpha", "A|*.cpp;*.c");
        TEditorHighlighter *late = newHighlighter(&owner, "BETA", "B|*.b");
        TEditorHighlighter *gamma = newHighlighter(&owner, "Gamma", "*.c;*.g"); // no "|"

        BuildHighlighterList(&owner, nullptr, false); // nothing to fill: no crash
        // The seed entry shows what a null owner does: although appending is off, the list is not
        // even cleared and keeps its one entry.
        THighlighterList list{{QStringLiteral("zeta"), &owner}};
        BuildHighlighterList(nullptr, &list, false);
        QCOMPARE(list.size(), 1);

        // With appending off the old content goes first, so "zeta" is missing from the names
        // below.
        BuildHighlighterList(&owner, &list, false);
        QStringList names;
        for (const THighlighterEntry &e : list)
            names << e.Name;
        QCOMPARE(names, QStringList({"Alpha", "BETA", "Gamma"}));
        // Of two names equal but for case, the highlighter created later wins, and the list shows
        // its spelling.
        QCOMPARE(list.at(1).Object, late);
        Q_UNUSED(early);

        // Appending keeps what is there and adds only names not yet listed; an entry whose object
        // is no highlighter never answers.
        THighlighterList appended{{QStringLiteral("alpha"), &owner}};
        // "Alpha" is held back by the "alpha" already there, so only BETA and Gamma join it: 1 + 2
        // = 3 entries.
        BuildHighlighterList(&owner, &appended, true);
        QCOMPARE(appended.size(), 3);
        QCOMPARE(appended.first().Name, QStringLiteral("alpha"));
        QCOMPARE(HighlighterForExtension(&appended, ".g"), gamma);
        // Alpha's own highlighter is not in this list and the "alpha" entry holds a plain QObject,
        // which the lookup passes over, so Gamma is reached.
        QCOMPARE(HighlighterForExtension(&appended, ".c"), gamma);

        // In "A|*.cpp;*.c" the first ".c" is followed by "pp", so the filter is rejected although
        // "*.c" stands further on. In "*.c;*.g" the first ".c" is followed by ";", which ends the
        // pattern. The capital C shows that case is ignored.
        QCOMPARE(HighlighterForExtension(&list, ".C"), gamma); // ".c" first meets ".cpp" in Alpha
        QCOMPARE(HighlighterForExtension(&list, ".cpp"), list.at(0).Object);
        // Here the pattern ends with the filter string itself, with no ";" after it.
        QCOMPARE(HighlighterForExtension(&list, ".b"), late);
        // Only the dropped "Beta" had *.bb, and the "*.b" of the listed one must not pass for it.
        QCOMPARE(HighlighterForExtension(&list, ".bb"), nullptr);
        QCOMPARE(HighlighterForExtension(&list, ""), nullptr);
        QCOMPARE(HighlighterForExtension(nullptr, ".c"), nullptr);
    }

    void editorColoursOnLexersAndTheirCopies()
    {
        TEditorHighlighter *cpp = CommandsDataModule()->GetHighlighterForFile("a.cpp");
        // Not owned here: this is the highlighter's own lexer, and only the copy below goes into a
        // unique_ptr.
        QsciLexer *model = cpp->Lexer();
        // Made without a parent, so the test is its only owner and has to delete it.
        std::unique_ptr<QsciLexer> copy(cpp->CreateLexer(nullptr));
        QVERIFY(qobject_cast<QsciLexerCPP *>(copy.get()));
        // Both are checked alike because a copy that missed the module's colours would show the
        // library's defaults in the pages that use it.
        for (QsciLexer *lexer : {model, copy.get()}) {
            QVERIFY(lexer->font(QsciLexerCPP::Comment).italic());
            QCOMPARE(lexer->color(QsciLexerCPP::Comment), QColor(0, 128, 0));
            // The paper follows the palette of the running desktop, so the expected value is read
            // from it and not written as a fixed colour.
            QCOMPARE(lexer->paper(QsciLexerCPP::CommentLine),
                     QApplication::palette().color(QPalette::Base));
            QCOMPARE(lexer->color(QsciLexerCPP::DoubleQuotedString), QColor(0, 0, 128));
            // Keywords serve as the counter-check: the comment style must not have been spread
            // over the other styles.
            QVERIFY(!lexer->font(QsciLexerCPP::Keyword).italic());
            QVERIFY(lexer->color(QsciLexerCPP::Keyword) != QColor(0, 128, 0));
        }
        QVERIFY(!CommandsDataModule()->GetHighlighterForFile("a.txt")->CreateLexer(nullptr));
    }

    void recentlyUsedList()
    {
        TCommandsDataModule module;
        module.AddMRUEntry("");
        QCOMPARE(module.GetMRUEntries(), 0);
        // Six paths go into a list that holds five. The newest stands first, so the result is f6,
        // f5, f4, f3, f2, and f1 has fallen off the end.
        for (int i = 1; i <= 6; ++i)
            module.AddMRUEntry(QStringLiteral("/d/f%1.txt").arg(i));
        QCOMPARE(module.GetMRUEntries(), 5);
        QCOMPARE(module.GetMRUEntry(0), "/d/f6.txt");
        QCOMPARE(module.GetMRUEntry(4), "/d/f2.txt");
        // An index below zero or past the last entry gives an empty string, so callers may probe
        // without checking the count.
        QCOMPARE(module.GetMRUEntry(-1), QString());
        QCOMPARE(module.GetMRUEntry(5), QString());

        // The same path again moves to the head; paths differing in letter case are two files.
        module.AddMRUEntry("/d/f3.txt");
        module.AddMRUEntry("/d/F3.txt");
        // From f6 f5 f4 f3 f2, adding f3 again gives f3 f6 f5 f4 f2 with no growth. Adding F3 as a
        // new path gives F3 f3 f6 f5 f4 and pushes f2 out.
        QCOMPARE(module.GetMRUEntries(), 5);
        QCOMPARE(module.GetMRUEntry(0), "/d/F3.txt");
        QCOMPARE(module.GetMRUEntry(1), "/d/f3.txt");
        QCOMPARE(module.GetMRUEntry(4), "/d/f4.txt");

        // Removal heeds letter case as well: F3 stays at the head, and f6 moves up from index 2 to
        // 1.
        module.RemoveMRUEntry("/d/f3.txt");
        QCOMPARE(module.GetMRUEntries(), 4);
        QCOMPARE(module.GetMRUEntry(1), "/d/f6.txt");
    }

    void untitledNumbers()
    {
        TCommandsDataModule module;
        // No room is set aside until the first number is asked for.
        QCOMPARE(module.UntitledNumberCapacity(), 0);
        module.ReleaseUntitledNumber(1); // before the first number: ignored
        QCOMPARE(module.GetUntitledNumber(), 1);
        QCOMPARE(module.GetUntitledNumber(), 2);
        QCOMPARE(module.GetUntitledNumber(), 3);
        module.ReleaseUntitledNumber(2);
        // 0 and -1 lie below the first number, 33 and 1000 beyond the current capacity of 32. None
        // of them may free a number or enlarge the table.
        for (int ignored : {0, -1, 33, 1000})
            module.ReleaseUntitledNumber(ignored);
        // The lowest free number is handed out, so the released 2 comes back before the count goes
        // on with 4.
        QCOMPARE(module.GetUntitledNumber(), 2);
        QCOMPARE(module.GetUntitledNumber(), 4);
        QCOMPARE(module.UntitledNumberCapacity(), 32);

        // Takes 5 to 32 and stops once 32 has been handed out. Now the whole first block is in
        // use, and the next request has to add another 32.
        while (module.GetUntitledNumber() < 32) {
        }
        QCOMPARE(module.GetUntitledNumber(), 33);
        QCOMPARE(module.UntitledNumberCapacity(), 64);
        module.ReleaseUntitledNumber(33);
        module.ReleaseUntitledNumber(7);
        // 33 was released before 7, yet 7 comes first: the order of release plays no part, only
        // the size of the number.
        QCOMPARE(module.GetUntitledNumber(), 7);
        QCOMPARE(module.GetUntitledNumber(), 33);
    }

    void saveAsQuestion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("highlighterFor"); // the file whose highlighter is passed
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("filter");
        // The filter starts with an entry for the file's own extension. The highlighter's filter
        // follows, or "All files" when none is passed.
        QTest::newRow("md, no highlighter") << "/home/u/notes.md"
                                            << ""
                                            << "/home/u"
                                            << "notes.md"
                                            << "md"
                                            << "md files (*.md)|*.md|All files (*.*)|*.*";
        // The folder has a dot too, but the extension must come from run.py. The file's own entry
        // is kept even though the highlighter's filter has the same pattern.
        QTest::newRow("py with its highlighter") << "/home/u/a.b/run.py"
                                                 << "x.py"
                                                 << "/home/u/a.b"
                                                 << "run.py"
                                                 << "py"
                                                 << "py files (*.py)|*.py|Python files (*.py)|*.py";
        QTest::newRow("untitled") << ""
                                  << ""
                                  << ""
                                  << ""
                                  << ""
                                  << "All files (*.*)|*.*";
        // Without a name there is no extension entry, so the highlighter's filter stands alone and
        // "All files" is not added to it.
        QTest::newRow("untitled with highlighter") << ""
                                                   << "x.sql"
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << "SQL files (*.sql)|*.sql";
        QTest::newRow("no extension") << "/etc/hosts"
                                      << ""
                                      << "/etc"
                                      << "hosts"
                                      << ""
                                      << "All files (*.*)|*.*";
        // The folder of a file in the root has to stay "/"; cutting the path at its last slash
        // would leave nothing.
        QTest::newRow("in the root") << "/a.md"
                                     << ""
                                     << "/"
                                     << "a.md"
                                     << "md"
                                     << "md files (*.md)|*.md|All files (*.*)|*.*";
    }
    void saveAsQuestion()
    {
        QFETCH(QString, name);
        QFETCH(QString, highlighterFor);
        QFETCH(QString, folder);
        QFETCH(QString, fileName);
        QFETCH(QString, extension);
        QFETCH(QString, filter);
        TEditorHighlighter *highlighter
            = highlighterFor.isEmpty()
                  ? nullptr
                  : CommandsDataModule()->GetHighlighterForFile(highlighterFor);
        QList<TEditorFileDialogRequest> asked;
        // Read by the hook through a reference, so the one hook plays a cancelled dialog first and
        // a confirmed one after the switch below.
        bool confirm = false;
        TCommandsDataModule::SetFileDialogHook(
            [&](const TEditorFileDialogRequest &request, QString &chosen) {
                asked << request;
                if (confirm)
                    chosen = QStringLiteral("/chosen/file.txt");
                return confirm;
            });

        // The name goes in as the proposal and comes out as the choice. After a cancelled question
        // it must still be the proposal.
        QString newName = name;
        QVERIFY(!CommandsDataModule()->GetSaveFileName(newName, highlighter));
        QCOMPARE(newName, name);
        QCOMPARE(asked.size(), 1);
        // Refers into the asked list, which grows when the hook runs again, so it may only be read
        // before the second call below.
        const TEditorFileDialogRequest &request = asked.first();
        QVERIFY(request.Save);
        QCOMPARE(request.InitialFolder, folder);
        QCOMPARE(request.FileName, fileName);
        QCOMPARE(request.DefaultExtension, extension);
        QCOMPARE(request.Filter, filter);

        confirm = true;
        QVERIFY(CommandsDataModule()->GetSaveFileName(newName, highlighter));
        QCOMPARE(newName, "/chosen/file.txt");
    }

    // The real dialogs, owned by the editor window: their filters and start; the save dialog
    // asks before replacing a file, the open dialog takes existing files only.
    void realFileDialogs_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("highlighterFor");
        QTest::addColumn<QStringList>("filters");
        // The expected filters are in Qt's form: "*.*" has become "*", and the patterns stand in
        // the brackets separated by spaces instead of after a "|" separated by ";".
        QTest::newRow("save md") << true << "/tmp/notes.md"
                                 << "" << QStringList{"md files (*.md)", "All files (*)"};
        QTest::newRow("save with the C++ filter")
            << true << "/tmp/a.hpp"
            << "x.cpp" << QStringList{"hpp files (*.hpp)", "C++ files (*.cpp *.h *.hpp)"};
        QTest::newRow("open") << false << ""
                              << "" << QStringList{"All files (*)"};
    }
    void realFileDialogs()
    {
        QFETCH(bool, save);
        QFETCH(QString, name);
        QFETCH(QString, highlighterFor);
        QFETCH(QStringList, filters);
        QTemporaryDir folder;
        const QString existing = folder.filePath("existing.txt");
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        QWidget window;
        window.show();
        // Declared after the window and so destroyed before it, which means the module does not
        // outlive the window it was given.
        TCommandsDataModule module;
        module.SetEditorWindow(&window, [] { return nullptr; });
        bool seen = false;
        bool asksBeforeReplacing = false;
        bool existingOnly = false;
        QStringList shownFilters;
        QString directory;
        QWidget *parent = nullptr;
        // The dialog calls below return only once the dialog is closed, so the test must act from
        // inside the dialog's event loop. A repeating timer does this, as the dialog may not be
        // visible at the first tick.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            // The search covers only children of the window, so a dialog with another parent would
            // not be found and nothing would close it.
            QFileDialog *dialog = window.findChild<QFileDialog *>();
            if (!dialog || !dialog->isVisible() || seen)
                return;
            seen = true;
            // DontConfirmOverwrite is a negative option: the dialog asks before replacing a file
            // when it is not set.
            asksBeforeReplacing = dialog->acceptMode() == QFileDialog::AcceptSave
                                  && !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            existingOnly = dialog->acceptMode() == QFileDialog::AcceptOpen
                           && dialog->fileMode() == QFileDialog::ExistingFile;
            shownFilters = dialog->nameFilters();
            directory = dialog->directory().absolutePath();
            parent = dialog->parentWidget();
            if (save) {
                dialog->reject();
            } else {
                dialog->selectFile(existing);
                // QFileDialog declares accept() protected, while it is public in QDialog. The call
                // is virtual, so the cast only opens the access and QFileDialog's version still
                // runs.
                static_cast<QDialog *>(dialog)->accept(); // the file dialog's own check runs
            }
        });
        poll.start(10);
        QString chosen = name;
        if (save) {
            TEditorHighlighter *highlighter
                = highlighterFor.isEmpty() ? nullptr : module.GetHighlighterForFile(highlighterFor);
            QVERIFY(!module.GetSaveFileName(chosen, highlighter));
            QVERIFY(asksBeforeReplacing);
            QCOMPARE(directory, "/tmp");
            QCOMPARE(chosen, name);
        } else {
            QVERIFY(module.ExecuteOpenDialog(chosen));
            QVERIFY(existingOnly);
            QCOMPARE(chosen, existing);
        }
        // Proves that the timer met a real dialog, so the values recorded there were read from it
        // and are not just the initial ones.
        QVERIFY(seen);
        QCOMPARE(shownFilters, filters);
        QCOMPARE(parent, &window);
    }

    void actions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("page"); // the page's Can/Exec name
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<QString>("call");
        const auto row
            = [](const char *action, const char *page, const char *caption, QKeySequence key) {
                  // Close is the one page whose Can name and logged call differ: the action asks
                  // CanClose but runs ExecClose.
                  QTest::newRow(action) << action << page << caption << key
                                        << (QByteArray(page) == "Close" ? "ExecClose" : page);
              };
        row("actFileSave", "Save", "&Save", QKeySequence("Ctrl+S"));
        row("actFileSaveAs", "SaveAs", "Save &As...", QKeySequence());
        row("actFileClose", "Close", "&Close", QKeySequence("Ctrl+F4"));
        row("actFilePrint", "Print", "&Print...", QKeySequence());
        row("actEditCut", "Cut", "Cu&t", QKeySequence("Ctrl+X"));
        row("actEditCopy", "Copy", "&Copy", QKeySequence("Ctrl+C"));
        row("actEditPaste", "Paste", "&Paste", QKeySequence("Ctrl+V"));
        row("actEditDelete", "Delete", "De&lete", QKeySequence());
        row("actEditUndo", "Undo", "&Undo", QKeySequence("Ctrl+Z"));
        row("actEditRedo", "Redo", "&Redo", QKeySequence("Ctrl+Shift+Z"));
        row("actEditSelectAll", "SelectAll", "Select &All", QKeySequence("Ctrl+A"));
        row("actSearchFind", "Find", "&Find...", QKeySequence("Ctrl+F"));
        row("actSearchFindNext", "FindNext", "Find &Next", QKeySequence("F3"));
        row("actSearchFindPrev", "FindPrev", "Find &Previous", QKeySequence("Shift+F3"));
        row("actSearchReplace", "Replace", "&Replace...", QKeySequence("Ctrl+H"));
    }
    void actions()
    {
        QFETCH(QString, action);
        QFETCH(QString, page);
        QFETCH(QString, caption);
        QFETCH(QKeySequence, shortcut);
        QFETCH(QString, call);
        TCommandsDataModule module;
        QCOMPARE(module.Actions().size(), 15);
        // Found by object name, so renaming an action in the module breaks this lookup even when
        // caption and shortcut stay the same.
        auto *act = module.findChild<QAction *>(action);
        QVERIFY(act);
        QCOMPARE(act->text(), caption);
        QCOMPARE(act->shortcut(), shortcut);

        TCountingPage counting;
        counting.fEnabled = {page};
        // Without a window, and with a window but no page, everything is disabled and does nothing.
        module.UpdateActions();
        for (QAction *a : module.Actions())
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        // Declared after the module and so destroyed before it, like the page variable its getter
        // reads. The module therefore has to be detached from both at the end.
        QWidget window;
        // Captured by reference, so the test can switch the active page without setting the window
        // again.
        IEditor *active = nullptr;
        module.SetEditorWindow(&window, [&] { return active; });
        for (QAction *a : module.Actions())
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        act->setEnabled(true); // as a stale state would leave it
        // QAction ignores trigger() while disabled, so only the forced enabling above lets the
        // handler run and meet the missing page.
        act->trigger();
        QVERIFY(counting.fCalls.isEmpty());

        // With the page: only the action the page allows, and it runs on the page.
        active = &counting;
        // Changing the variable tells the module nothing; the actions follow the new page only
        // once they are updated.
        module.UpdateActions();
        for (QAction *a : module.Actions())
            QCOMPARE(a->isEnabled(), a == act);
        act->trigger();
        QCOMPARE(counting.fCalls, QStringList{call});

        // The window gone: disabled again.
        module.SetEditorWindow(nullptr, {});
        // No UpdateActions() call comes between, so taking the window away must refresh the
        // actions by itself.
        QVERIFY(!act->isEnabled());
        counting.fEnabled.clear();
    }

    void accessorMakesOneModuleUntilFreed()
    {
        TCommandsDataModule *first = CommandsDataModule();
        QCOMPARE(CommandsDataModule(), first);
        first->AddMRUEntry("/x");
        FreeCommandsDataModule();
        // The empty list shows that this is a new module. Comparing addresses would prove nothing,
        // as the new object may be placed where the freed one was, and the old pointer must no
        // longer be used.
        QCOMPARE(CommandsDataModule()->GetMRUEntries(), 0);
        // The check above made a module again, so it is freed here while the application object
        // still exists.
        FreeCommandsDataModule();
    }
};

// Creates the QApplication that the widgets, dialogs and palette above need. The moc output is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestCommandsModule)
#include "tst_commands.moc"
