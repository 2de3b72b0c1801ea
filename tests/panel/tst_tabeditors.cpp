// The tab editor and the link editor on real temporary folders: the rows each kind of strip
// hides, the user-caption rule, a new folder naming a tab unless a name is typed, OK held back
// while the folder field names nothing usable, Cancel changing nothing, and a file as a link's
// target. With ZELVO_SHOTS_DIR set, pictures of both editors.
#include "panel/ttabeditorform.h"
#include "panel/ttablinkeditorform.h"

#include "controls/taeropanel.h"
#include "controls/tcolorpanel.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/tzelvocolors.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabs.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

enum class Kind { PanelSet, Project, Folder };

struct Strip
{
    explicit Strip(Kind kind)
    {
        tabs = new TZelvoTabs(&host);
        if (kind == Kind::PanelSet)
            tabs->ConfigurePanelSetStrip(nullptr, -1);
        else if (kind == Kind::Project)
            tabs->ConfigureProjectStrip();
        else
            tabs->ConfigureFolderStrip(false);
        host.resize(600, 100);
        host.show();
    }
    QWidget host;
    TZelvoTabs *tabs;
};

std::unique_ptr<TZelvoFile> disk(const QString &path)
{
    return DiskFileFromPath(path);
}

// Switches the path bar to its editor and types there, as the user would.
void typeFolder(TCustomTabEditorForm &form, const QString &text)
{
    if (form.Browse->Mode() != TZelvoBrowseMode::bmEditor)
        form.Browse->SwitchMode(TZelvoBrowseMode::bmEditor, nullptr, true);
    form.Browse->Editor()->setText(text);
}

void typeName(TCustomTabEditorForm &form, const QString &text)
{
    form.edTabName->setText(text);
    form.edTabName->setModified(true);
}

// Runs act on the modal editor once it is shown (the editor a call opens itself).
template<typename Form>
void whenShown(std::function<void(Form &)> act)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto *form = qobject_cast<Form *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(*form);
        }
    });
    poll->start(10);
}

} // namespace

class TestTabEditors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        InitializeDiskFiles();
        RegisterTabColors(*ZelvoColors());
    }
    void cleanupTestCase() { FinalizeDiskFiles(); }

    // A tab's double click opens the editor with the rows its strip allows: no colour row on
    // fixed-colour strips, no folder row (and a form shorter by it) on the panel-set strip.
    void rowsFollowTheStrip_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("colourRow");
        QTest::addColumn<bool>("folderRow");
        QTest::newRow("project strip") << int(Kind::Project) << true << true;
        QTest::newRow("folder strip") << int(Kind::Folder) << false << true;
        QTest::newRow("panel-set strip") << int(Kind::PanelSet) << false << false;
    }
    void rowsFollowTheStrip()
    {
        QFETCH(int, kind);
        QFETCH(bool, colourRow);
        QFETCH(bool, folderRow);
        TempTree tree;
        Strip s{Kind(kind)};
        TZelvoTab *tab = s.tabs->Add();
        tab->SetItem(disk(tree.folder(QStringLiteral("work"))).get());
        tab->SetCaption(QStringLiteral("work"));
        int modified = 0;
        s.tabs->OnTabModified = [&](QObject *, TZelvoTab *) {
            ++modified;
        };
        whenShown<TTabEditorForm>([&](TTabEditorForm &form) {
            QCOMPARE(form.lbColor->isVisible(), colourRow);
            QCOMPARE(form.ColorBox->isVisible(), colourRow);
            QCOMPARE(form.lbFolder->isVisible(), folderRow);
            QCOMPARE(form.Browse->isVisible(), folderRow);
            QVERIFY(form.edTabName->isEnabled());
            QCOMPARE(form.btnOK->y(), form.AeroPanel1->geometry().bottom() + 1 + 5);
            QCOMPARE(form.height(), form.btnOK->geometry().bottom() + 1 + 5);
            QCOMPARE(form.AeroPanel1->height(), form.lbFolder->y() + (folderRow ? form.Delta : 0));
            QCOMPARE(form.edTabName->text(), QStringLiteral("work"));
            typeName(form, QStringLiteral("renamed"));
            form.btnOK->click();
        });
        QVERIFY(tab->Edit());
        QCOMPARE(modified, 1);
        QCOMPARE(tab->ComputeDisplayCaption(), QStringLiteral("renamed"));
    }

    // On a strip with user captions a name the user gave survives typing the automatic caption;
    // anything else replaces it. Other strips rename the caption itself.
    void userCaptions_data()
    {
        QTest::addColumn<bool>("userCaptions");
        QTest::addColumn<QString>("userCaption");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expectedUser");
        QTest::addColumn<QString>("expectedCaption");
        QTest::newRow("automatic caption typed") << true << "Work"
                                                 << "Home"
                                                 << "Work"
                                                 << "Home";
        QTest::newRow("new name typed") << true << "Work"
                                        << "Play"
                                        << "Play"
                                        << "Home";
        QTest::newRow("no user name yet") << true << ""
                                          << "Home"
                                          << "Home"
                                          << "Home";
        QTest::newRow("plain strip") << false << ""
                                     << "Renamed"
                                     << ""
                                     << "Renamed";
    }
    void userCaptions()
    {
        QFETCH(bool, userCaptions);
        QFETCH(QString, userCaption);
        QFETCH(QString, typed);
        QFETCH(QString, expectedUser);
        QFETCH(QString, expectedCaption);
        Strip s(Kind::PanelSet);
        s.tabs->SetUserCaptions(userCaptions);
        TZelvoTab *tab = s.tabs->Add();
        tab->SetCaption(QStringLiteral("Home"));
        tab->SetUserCaption(userCaption);
        TTabEditorForm form;
        form.SetCanEditItem(false);
        form.Load(tab);
        QCOMPARE(form.edTabName->text(),
                 userCaption.isEmpty() ? QStringLiteral("Home") : userCaption);
        typeName(form, typed);
        form.Apply(tab);
        QCOMPARE(tab->UserCaption(), expectedUser);
        QCOMPARE(tab->Caption(), expectedCaption);
    }

    // A new folder renames a project tab to the folder's name, unless a name is typed too: the
    // typed name is applied after the folder. The colour chosen is applied as well.
    void newFolderAndTypedName_data()
    {
        QTest::addColumn<bool>("newFolder");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expectedCaption");
        QTest::newRow("folder only") << true << ""
                                     << "beta";
        QTest::newRow("folder and name") << true << "Mine"
                                         << "Mine";
        QTest::newRow("name only") << false << "Mine"
                                   << "Mine";
    }
    void newFolderAndTypedName()
    {
        QFETCH(bool, newFolder);
        QFETCH(QString, typed);
        QFETCH(QString, expectedCaption);
        TempTree tree;
        const QString alpha = tree.folder(QStringLiteral("alpha"));
        const QString beta = tree.folder(QStringLiteral("beta"));
        Strip s(Kind::Project);
        TZelvoTab *tab = s.tabs->Add();
        tab->SetItem(disk(alpha).get());
        TTabEditorForm form;
        form.Load(tab);
        if (newFolder)
            typeFolder(form, beta);
        if (!typed.isEmpty())
            typeName(form, typed);
        form.ColorBox->SetSelected(0x204060);
        QVERIFY(form.btnOK->isEnabled());
        form.Apply(tab);
        QCOMPARE(tab->Caption(), expectedCaption);
        QCOMPARE(tab->Item()->ZelvoPath(), newFolder ? beta : alpha);
        QCOMPARE(tab->GetColor(), TColor(0x204060));
    }

    // OK waits for a usable target: not while the field is empty or names nothing, nor a file
    // for a tab. The unchanged target of a tab whose folder is gone still allows OK, and the
    // tab keeps it.
    void okNeedsAUsableTarget_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("tab: empty") << false << "" << false;
        QTest::newRow("tab: nowhere") << false << "nowhere/at/all" << false;
        QTest::newRow("tab: file") << false << "notes.txt" << false;
        QTest::newRow("tab: folder") << false << "other" << true;
        QTest::newRow("link: empty") << true << "" << false;
        QTest::newRow("link: nowhere") << true << "nowhere/at/all" << false;
        QTest::newRow("link: file") << true << "notes.txt" << true;
        QTest::newRow("link: folder") << true << "other" << true;
    }
    void okNeedsAUsableTarget()
    {
        QFETCH(bool, link);
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        TempTree tree;
        tree.file(QStringLiteral("notes.txt"), "x");
        tree.folder(QStringLiteral("other"));
        const QString start = tree.folder(QStringLiteral("start"));
        const QString text = typed.isEmpty() ? QString() : tree.path(typed);
        std::unique_ptr<TCustomTabEditorForm> form;
        if (link) {
            auto *editor = new TTabLinkEditorForm;
            form.reset(editor);
            editor->Load(QStringLiteral("start"), disk(start).get());
        } else {
            auto *editor = new TTabEditorForm;
            form.reset(editor);
            Strip s(Kind::Project);
            TZelvoTab *tab = s.tabs->Add();
            tab->SetItem(disk(start).get());
            editor->Load(tab);
        }
        QVERIFY(form->btnOK->isEnabled());
        typeFolder(*form, text);
        QCOMPARE(form->btnOK->isEnabled(), enabled);
        // A label or a hidden folder row never holds OK back.
        form->SetCanEditItem(false);
        QVERIFY(form->btnOK->isEnabled());
    }
    void goneFolderKeepsItsTab()
    {
        TempTree tree;
        const QString gone = tree.folder(QStringLiteral("gone"));
        Strip s(Kind::Project);
        TZelvoTab *tab = s.tabs->Add();
        tab->SetItem(disk(gone).get());
        QVERIFY(QDir(gone).removeRecursively());
        TTabEditorForm form;
        form.Load(tab);
        QVERIFY(form.btnOK->isEnabled());
        typeName(form, QStringLiteral("archive"));
        form.Apply(tab);
        QVERIFY(tab->Item());
        QCOMPARE(tab->Item()->ZelvoPath(), gone);
        QCOMPARE(tab->Caption(), QStringLiteral("archive"));
    }

    // Cancel leaves the tab as it was, whatever was typed.
    void cancelChangesNothing()
    {
        TempTree tree;
        const QString alpha = tree.folder(QStringLiteral("alpha"));
        const QString beta = tree.folder(QStringLiteral("beta"));
        Strip s(Kind::Project);
        TZelvoTab *tab = s.tabs->Add();
        tab->SetItem(disk(alpha).get());
        const TColor colour = tab->GetColor();
        TTabEditorForm form;
        whenShown<TTabEditorForm>([&](TTabEditorForm &shown) {
            typeFolder(shown, beta);
            typeName(shown, QStringLiteral("Mine"));
            shown.ColorBox->SetSelected(0x00FF00);
            shown.btnCancel->click();
        });
        QVERIFY(!form.Execute(tab));
        QCOMPARE(tab->Caption(), QStringLiteral("alpha"));
        QCOMPARE(tab->Item()->ZelvoPath(), alpha);
        QCOMPARE(tab->GetColor(), colour);
    }

    // The link editor takes a file as target; the caption follows a new target unless a name is
    // typed, and Cancel gives back nothing.
    void linkEditorTakesFiles()
    {
        TempTree tree;
        const QString plan = tree.file(QStringLiteral("plan.odt"), "p");
        const QString folder = tree.folder(QStringLiteral("docs"));
        QString caption = QStringLiteral("docs");
        std::unique_ptr<TZelvoFile> target = disk(folder);

        TTabLinkEditorForm form;
        QVERIFY(form.Browse->IncludeFiles());
        QVERIFY(!form.findChild<TColorPanel *>());
        whenShown<TTabLinkEditorForm>([&](TTabLinkEditorForm &shown) {
            QCOMPARE(shown.edTabName->text(), QStringLiteral("docs"));
            typeFolder(shown, plan);
            shown.btnOK->click();
        });
        QVERIFY(form.Execute(caption, target));
        QCOMPARE(target->ZelvoPath(), plan);
        QCOMPARE(caption, QStringLiteral("plan.odt"));

        form.Load(caption, target.get());
        typeFolder(form, folder);
        typeName(form, QStringLiteral("Project docs"));
        form.Apply(caption, target);
        QCOMPARE(target->ZelvoPath(), folder);
        QCOMPARE(caption, QStringLiteral("Project docs"));

        whenShown<TTabLinkEditorForm>([&](TTabLinkEditorForm &shown) {
            typeName(shown, QStringLiteral("other"));
            shown.btnCancel->click();
        });
        QVERIFY(!form.Execute(caption, target));
        QCOMPARE(caption, QStringLiteral("Project docs"));
        QCOMPARE(target->ZelvoPath(), folder);
    }

    // Pictures for a look by eye, when ZELVO_SHOTS_DIR names a folder (run under a display
    // server: QT_QPA_PLATFORM=xcb).
    void pictures()
    {
        const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        if (shots.isEmpty())
            QSKIP("ZELVO_SHOTS_DIR not set");
        TempTree tree;
        Strip s(Kind::Project);
        TZelvoTab *tab = s.tabs->Add();
        tab->SetItem(disk(tree.folder(QStringLiteral("Projects/Website"))).get());
        whenShown<TTabEditorForm>([&](TTabEditorForm &form) {
            QTest::qWait(300);
            QVERIFY(form.grab().save(shots + QStringLiteral("/tab-editor.png")));
            form.reject();
        });
        QVERIFY(!tab->Edit());

        Strip panelSet(Kind::PanelSet);
        TZelvoTab *setTab = panelSet.tabs->Add();
        setTab->SetCaption(QStringLiteral("Work & play"));
        whenShown<TTabEditorForm>([&](TTabEditorForm &form) {
            QTest::qWait(300);
            QVERIFY(form.grab().save(shots + QStringLiteral("/tab-editor-panel-set.png")));
            form.reject();
        });
        QVERIFY(!setTab->Edit());

        QString caption = QStringLiteral("Plan");
        std::unique_ptr<TZelvoFile> target = disk(tree.file(QStringLiteral("Projects/plan.odt")));
        TTabLinkEditorForm link;
        whenShown<TTabLinkEditorForm>([&](TTabLinkEditorForm &form) {
            QTest::qWait(300);
            QVERIFY(form.grab().save(shots + QStringLiteral("/link-editor.png")));
            form.reject();
        });
        QVERIFY(!link.Execute(caption, target));
    }
};

QTEST_MAIN(TestTabEditors)
#include "tst_tabeditors.moc"
