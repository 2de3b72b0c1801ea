// The appearance pages offscreen: colour rows, the panel font, the update channel, the theme list
// with its apply and save, and the layout presets with their picture.
#include "controls/aeropaint.h"
#include "controls/tfastcolorbox.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvocolors.h"
#include "foundation/tzelvosettings.h"
#include "operations/zelvooperationhooks.h"
#include "options/optionsmodule.h"
#include "options/toptionpagecolor.h"
#include "options/toptionpagelayout.h"
#include "options/toptionpagepanelfont.h"
#include "options/toptionpagetheme.h"
#include "options/toptionpageupdater.h"
#include "options/toptionspagesmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Finds the dialog's page of type T by its Qt type and builds its controls before returning it,
// because the tests go straight on to Frame() and its widgets. The page belongs to the dialog, so
// the pointer must not outlive it. The result is nullptr when no page of that type is registered.
template<class T>
T *findPage(TOptionsPagesMain &dialog)
{
    for (TOptionsPagesCustomItem *page : dialog.Pages().Pages()) {
        if (auto *typed = qobject_cast<T *>(page)) {
            typed->BuildControls();
            return typed;
        }
    }
    return nullptr;
}

// Replaces any earlier content, and a partial write counts as a failure.
bool writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A user's text in a row's field, the whole of it at once (as a paste gives it).
void typeText(QLineEdit *edit, const QString &text)
{
    // setText emits textChanged but not textEdited, which Qt keeps for a user's edits, so that
    // signal is emitted by hand.
    edit->setText(text);
    Q_EMIT edit->textEdited(text);
}

} // namespace

// Tests the pages through a real options dialog. The settings tree, the colour table, the message
// hook and the theme name query are global, so init clears the first two before each test, and a
// test that sets a hook removes it through a scope guard. A typical test makes a dialog with
// newDialog, gets a page from findPage, feeds it a tree with LoadPage, works its frame, and reads
// the outcome from SaveToFiler or the global settings.
class tst_AppearancePages : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    // Used as the program's data folder: it holds Colors.ini, the Theme folder and, during
    // updateChanges, Changes.txt.
    QTemporaryDir fData;

    // Makes a dialog whose apply step always reports success, so Apply can run with no main
    // program behind it. The wizard mode is set before findPage builds any controls; the update
    // page shows or hides its change list by it.
    std::unique_ptr<TOptionsPagesMain> newDialog(bool wizard = false)
    {
        auto dialog = std::make_unique<TOptionsPagesMain>(nullptr);
        dialog->SetOnApply([] { return true; });
        dialog->SetWizardMode(wizard);
        return dialog;
    }

    // The index in the colour table is also the tag under which the colour frame finds a row's
    // box, edit, button and label.
    static int indexOf(const QString &name) { return ZelvoColors()->IndexOfName(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // Both folders are redirected before anything else is loaded, so the tests do not read or
        // write the user's own settings.
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        qputenv("ZELVO_DATA_DIR", QFile::encodeName(fData.path()));
        QVERIFY(QDir(fData.path()).mkpath(QStringLiteral("Theme")));
        QVERIFY(writeFile(fData.filePath(QStringLiteral("Colors.ini")),
                          "Red=$FF0000\nNavy=$000080\nTeal=$008080\n"));
        // The language comes before the pages because tests compare texts: themeList looks up text
        // 41215 and updateChanges expects the English "Cannot load".
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        RegisterOptionsPages();
    }

    void cleanupTestCase()
    {
        // Empty functions take the global hooks away before the page registry is freed.
        SetMessageDlgHook({});
        TFrame3::SetNameQuery({});
        FreeGlobalOptionsPages();
    }

    void init()
    {
        // Tests leave settings and colours changed. colourText, for one, expects no "Colors" node
        // after a refused text, which holds only if an earlier test's node is gone.
        ZelvoSettings().RemoveChilds();
        ZelvoColors()->RevertToDefault();
    }

    // Each page once, on its tab and at its order.
    void registered()
    {
        const auto dialog = newDialog();
        const QList<std::tuple<QString, QString, int>> pages{{"ColorPage", "Visual", 30},
                                                             {"PanelFontPage", "Panel", 40},
                                                             {"UpdaterPage", "Update", 20},
                                                             {"ThemePage", "Themes", 50},
                                                             {"LayoutPage", "Themes", 100}};
        for (const auto &[name, tab, order] : pages) {
            // Counted rather than searched for, so that a page registered twice (2) fails just as
            // a missing one (0) does.
            int found = 0;
            for (TOptionsPagesCustomItem *page : dialog->Pages().Pages()) {
                if (page->objectName() == name) {
                    ++found;
                    QCOMPARE(page->Tab(), tab);
                    QCOMPARE(page->Order(), order);
                }
            }
            QVERIFY2(found == 1, qPrintable(name));
        }
        // Neither the update nor the layout page is ever a search's answer.
        QVERIFY(findPage<TOptionPageUpdater>(*dialog)->SearchText().isEmpty());
        QVERIFY(findPage<TOptionPageLayout>(*dialog)->SearchText().isEmpty());
    }

    // ---- colours

    void colourText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::newRow("rgb") << "255,0,0" << true << 255 << 0 << 0;
        QTest::newRow("hex without $") << "ff0000" << true << 255 << 0 << 0;
        // Two hex digits for each channel, red first: 0C is 12, 22 is 34 and 38 is 56.
        QTest::newRow("hex with $") << "$0C2238" << true << 12 << 34 << 56;
        // Each channel is held within 0 to 255, so 300 becomes 255 and -5 becomes 0; the blue that
        // was not given counts as 0.
        QTest::newRow("clamped") << "300,-5" << true << 255 << 0 << 0;
        // A lone digit lands in red. Padding it on the left to 000007 would have put it in blue.
        QTest::newRow("short hex") << "7" << true << 7 << 0 << 0;
        // The fourth number is dropped, leaving 1, 2 and 3.
        QTest::newRow("third keeps the rest") << "1,2,3,4" << true << 1 << 2 << 3;
        // G is no hex digit, so the text is refused as a whole. The zeros in this row are not
        // compared with anything, since the test then expects the earlier colour.
        QTest::newRow("half-typed hex") << "$12G" << false << 0 << 0 << 0;
        QTest::newRow("empty") << "" << false << 0 << 0 << 0;
    }
    void colourText()
    {
        QFETCH(QString, text);
        QFETCH(bool, changes);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        const auto dialog = newDialog();
        auto *page = findPage<TOptionPageColor>(*dialog);
        TOptionPageColorFrame *frame = page->Frame();
        const int tag = indexOf(QStringLiteral("PanelBackground"));
        // Kept for the refused texts, after which the box must still show this colour.
        const TColor before = frame->ColorBox(tag)->Selected();
        typeText(frame->ColorEdit(tag), text);
        QCOMPARE(frame->ColorBox(tag)->Selected(), changes ? RGBColor(red, green, blue) : before);
        // Only a text that gives a colour may start the apply timer; half-typed input must leave
        // it alone.
        QCOMPARE(dialog->ApplyTimer().isActive(), changes);
        if (!changes)
            QVERIFY(!ZelvoSettings().GetNodeExists(QStringLiteral("Colors")));
    }

    // The box's choice writes the text, in $RRGGBB.
    void colourBoxToText()
    {
        const auto dialog = newDialog();
        TOptionPageColorFrame *frame = findPage<TOptionPageColor>(*dialog)->Frame();
        const int tag = indexOf(QStringLiteral("PanelBackground"));
        TFastColorBox *box = frame->ColorBox(tag);
        // The test picks entry 2, counted from 0, so at least three must be there.
        QVERIFY(box->Items().Count() > 2);
        // What the box's popup does with a choice (the page lies in a closed section here).
        box->TakeChoice(2, box->Items().Strings(2));
        // An entry may be a system colour rather than plain channels, so it is resolved to RGB
        // before it is split.
        const TColor rgb = ColorToRGB(box->GetColor(2));
        const QString expected
            = QString::asprintf("$%02X%02X%02X", ColorRed(rgb), ColorGreen(rgb), ColorBlue(rgb));
        // Retries for a while, because the text may be written only once the event loop has run.
        QTRY_COMPARE(frame->ColorEdit(tag)->text(), expected);
        QVERIFY(dialog->ApplyTimer().isActive());
    }

    void colourReset()
    {
        const auto dialog = newDialog();
        auto *page = findPage<TOptionPageColor>(*dialog);
        TOptionPageColorFrame *frame = page->Frame();
        const int a = indexOf(QStringLiteral("PanelBackground"));
        const int b = indexOf(QStringLiteral("ZebraColor"));
        // Two rows are changed, so that the button of one row can be told apart from a reset of
        // them all.
        typeText(frame->ColorEdit(a), QStringLiteral("1,2,3"));
        typeText(frame->ColorEdit(b), QStringLiteral("4,5,6"));
        // One row's button: that row only.
        frame->DefaultButton(a)->click();
        QCOMPARE(frame->ColorBox(a)->Selected(), ZelvoColors()->GetDefaultColorByIndex(a));
        QCOMPARE(frame->ColorBox(b)->Selected(), RGBColor(4, 5, 6));
        // Reset: every row, and saved at once into the settings.
        page->ButtonClicked(2);
        // i counts places in category order and CategoryColorIndex turns each into the colour's
        // own index, which is the row's tag.
        for (int i = 0; i < ZelvoColors()->Count(); ++i) {
            const int tag = ZelvoColors()->CategoryColorIndex(i);
            QCOMPARE(frame->ColorBox(tag)->Selected(), ZelvoColors()->GetDefaultColorByIndex(tag));
        }
        TTreeFilerNode *colors = ZelvoSettings().GetNodeByName(QStringLiteral("Colors"));
        QCOMPARE(colors->ReadInteger(QStringLiteral("ZebraColor"), -1),
                 int(ZelvoColors()->GetDefaultColorByIndex(b)));
        // Reset stores through a normal save, so it marks the panels' theme as the user's as well.
        QCOMPARE(ZelvoSettings()
                     .GetNodeByName(QStringLiteral("Panels"))
                     ->ReadString(QStringLiteral("Theme"), QString()),
                 QStringLiteral("UserDefined"));
    }

    // A normal save marks the panels' theme as the user's; a theme save does not. A theme
    // without colours leaves every colour at its default; with some, it sets them.
    void colourStore()
    {
        const auto dialog = newDialog();
        auto *page = findPage<TOptionPageColor>(*dialog);
        TTreeFilerNode normal;
        page->SaveToFiler(normal, soNormal);
        QCOMPARE(normal.GetNodeByName(QStringLiteral("Panels"))
                     ->ReadString(QStringLiteral("Theme"), QString()),
                 QStringLiteral("UserDefined"));
        TTreeFilerNode theme;
        page->SaveToFiler(theme, soTheme);
        QVERIFY(!theme.GetNodeExists(QStringLiteral("Panels")));
        QVERIFY(theme.GetNodeExists(QStringLiteral("Colors")));

        const int tag = indexOf(QStringLiteral("PanelBackground"));
        // Moved off its default first; otherwise loading the empty theme would have nothing to put
        // back.
        ZelvoColors()->SetColorByIndex(tag, RGBColor(1, 2, 3));
        TTreeFilerNode empty;
        page->LoadPage(empty, soTheme);
        for (int i = 0; i < ZelvoColors()->Count(); ++i)
            QCOMPARE(ZelvoColors()->GetColorByIndex(i), ZelvoColors()->GetDefaultColorByIndex(i));
        QCOMPARE(page->Frame()->ColorBox(tag)->Selected(),
                 ZelvoColors()->GetDefaultColorByIndex(tag));

        TTreeFilerNode coloured;
        coloured.GetNodeByName(QStringLiteral("Colors"))
            ->WriteInteger(QStringLiteral("PanelBackground"), RGBColor(9, 8, 7));
        page->LoadPage(coloured, soTheme);
        QCOMPARE(page->Frame()->ColorBox(tag)->Selected(), RGBColor(9, 8, 7));
        // Each channel is written with two digits, so 9, 8, 7 becomes $090807 with its zeros kept.
        QCOMPARE(page->Frame()->ColorEdit(tag)->text(), QStringLiteral("$090807"));
        // A layout leaves the colours alone.
        TTreeFilerNode layout;
        page->LoadPage(empty, soLayout);
        page->SaveToFiler(layout, soLayout);
        QCOMPARE(layout.NodeCount(), 0);
        // The empty tree that reset every colour under soTheme leaves 9, 8, 7 in place under
        // soLayout.
        QCOMPARE(ZelvoColors()->GetColorByIndex(tag), RGBColor(9, 8, 7));
    }

    // Rows follow a 30-pixel grid; the first row of each later category sits 10 lower.
    void colourRowPlaces()
    {
        const auto dialog = newDialog();
        TOptionPageColorFrame *frame = findPage<TOptionPageColor>(*dialog)->Frame();
        TZelvoColors &colors = *ZelvoColors();
        // Sum of the gaps so far. If the second category began at row 5, that row would sit at 10
        // + 30 * 5 = 160 before scaling for the screen's DPI.
        int extra = 0;
        int categories = 1;
        for (int i = 0; i < colors.Count(); ++i) {
            // Comparing neighbours is enough, because this order keeps the colours of one category
            // together.
            if (i > 0 && colors.CategoryName(i) != colors.CategoryName(i - 1)) {
                extra += 10;
                ++categories;
            }
            const int tag = colors.CategoryColorIndex(i);
            QCOMPARE(frame->ColorBox(tag)->y(), ScaleForDpi(extra + 30 * i));
            QCOMPARE(frame->RowLabel(tag)->text(), colors.PrettyNameByIndex(tag));
        }
        // With a single category the extra 10 pixels would never be tested.
        QVERIFY(categories > 1);
    }

    // ---- panel font

    void fontSizeTyped()
    {
        const auto dialog = newDialog();
        TOptionPagePanelFont *frame = findPage<TOptionPanelLayoutPage>(*dialog)->Frame();
        // Text set from code is not a finished edit, so the preview is updated by a direct call.
        frame->cbFontSize->setCurrentText(QStringLiteral("14"));
        frame->UpdatePreview();
        QCOMPARE(frame->pnPreview->font().pointSize(), 14);
        frame->cbFontSize->setCurrentText(QStringLiteral("1x"));
        // Stands for the user leaving the field. "1x" is no number, so the last good size, 14, has
        // to come back in the list and stay in the preview.
        Q_EMIT frame->cbFontSize->lineEdit()->editingFinished();
        QCOMPARE(frame->cbFontSize->currentText(), QStringLiteral("14"));
        QCOMPARE(frame->pnPreview->font().pointSize(), 14);
    }

    // Families whole, from the font database.
    void fontFamilies()
    {
        const auto dialog = newDialog();
        TOptionPagePanelFont *frame = findPage<TOptionPanelLayoutPage>(*dialog)->Frame();
        QStringList listed;
        for (int i = 0; i < frame->cbFont->count(); ++i)
            listed << frame->cbFont->itemText(i);
        // Order counts here as well as content: the list must match the database entry for entry.
        QCOMPARE(listed, QFontDatabase::families());
    }

    void fontStore()
    {
        const auto dialog = newDialog();
        auto *page = findPage<TOptionPanelLayoutPage>(*dialog);
        TOptionPagePanelFont *frame = page->Frame();
        // Taken from the installed fonts so that the page's list can show it; "Sans" only fills in
        // when there are none.
        const QString family = QFontDatabase::families().value(0, QStringLiteral("Sans"));
        TTreeFilerNode tree;
        // Asking for a node by name creates it when it is absent, which is why the result can be
        // used at once on an empty tree.
        TTreeFilerNode &panels = *tree.GetNodeByName(QStringLiteral("Panels"));
        panels.WriteString(QStringLiteral("FontName"), family);
        panels.WriteInteger(QStringLiteral("FontSize"), 18);
        panels.WriteInteger(QStringLiteral("FontColor"), RGBColor(10, 20, 30));
        panels.WriteBool(QStringLiteral("FontBold"), true);
        panels.WriteBool(QStringLiteral("FontItalic"), true);
        panels.WriteBool(QStringLiteral("FontUnderlined"), true);
        page->LoadPage(tree, soNormal);
        // A fresh tree, so that every value read below must have come from the page and not from
        // the input.
        TTreeFilerNode saved;
        page->SaveToFiler(saved, soNormal);
        TTreeFilerNode &out = *saved.GetNodeByName(QStringLiteral("Panels"));
        QCOMPARE(out.ReadString(QStringLiteral("FontName"), QString()), family);
        QCOMPARE(out.ReadInteger(QStringLiteral("FontSize"), 0), 18);
        QCOMPARE(out.ReadInteger(QStringLiteral("FontColor"), 0), int(RGBColor(10, 20, 30)));
        QVERIFY(out.ReadBool(QStringLiteral("FontUnderlined"), false));
        QCOMPARE(frame->pnPreview->font().pointSize(), 18);
        QVERIFY(frame->pnPreview->font().bold());

        // A layout changes nothing and carries nothing.
        TTreeFilerNode empty;
        page->LoadPage(empty, soLayout);
        // Still 18 from the normal load: under soLayout the missing keys do not count as defaults.
        QCOMPARE(frame->cbFontSize->currentText(), QStringLiteral("18"));
        TTreeFilerNode layout;
        page->SaveToFiler(layout, soLayout);
        QCOMPARE(layout.NodeCount(), 0);

        // A theme without the keys: the application's font and size, the list's colour, no
        // styles.
        page->LoadPage(empty, soTheme);
        QCOMPARE(frame->cbFont->currentText(), QApplication::font().family());
        QCOMPARE(frame->cbFontSize->currentText(),
                 QString::number(TOptionPagePanelFont::DefaultFontSize()));
        QVERIFY(!frame->cbBold->isChecked() && !frame->cbItalic->isChecked()
                && !frame->cbUnderlined->isChecked());
        TTreeFilerNode theme;
        page->SaveToFiler(theme, soTheme);
        QCOMPARE(theme.GetNodeByName(QStringLiteral("Panels"))
                     ->ReadInteger(QStringLiteral("FontColor"), 0),
                 int(kWindowTextColor));

        // Reset: the application's font and the list's colour, saved.
        page->LoadPage(tree, soNormal);
        // The stored font was loaded again just before, so Reset has a size, a colour and styles
        // to undo. It writes to the global settings straight away, which is where the result is
        // read.
        page->ButtonClicked(2);
        TTreeFilerNode &settings = *ZelvoSettings().GetNodeByName(QStringLiteral("Panels"));
        QCOMPARE(settings.ReadString(QStringLiteral("FontName"), QString()),
                 QApplication::font().family());
        QCOMPARE(settings.ReadInteger(QStringLiteral("FontColor"), 0), int(kWindowTextColor));
        // The fallback is the opposite of the expected value, so a key that was never written
        // fails the test.
        QCOMPARE(settings.ReadBool(QStringLiteral("FontUnderlined"), true), false);
    }

    // ---- update channel

    void updateRows_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("row"); // 0 major, 1 latest, 2 beta, -1 none
        QTest::newRow("0") << true << 0 << 0;
        QTest::newRow("1") << true << 1 << 1;
        QTest::newRow("2") << true << 2 << 2;
        // A stored number with no row of its own, here -1 and below 7, selects nothing rather than
        // the nearest row.
        QTest::newRow("-1") << true << -1 << -1;
        QTest::newRow("7") << true << 7 << -1;
        // A missing key counts as 0, the first row; the stored value in this line is not written
        // to the tree.
        QTest::newRow("missing") << false << 0 << 0;
    }
    void updateRows()
    {
        QFETCH(bool, present);
        QFETCH(int, stored);
        QFETCH(int, row);
        const auto dialog = newDialog();
        auto *page = findPage<TOptionPageUpdater>(*dialog);
        TTreeFilerNode tree;
        if (present)
            tree.WriteInteger(QStringLiteral("UpdateUserType"), stored);
        page->LoadPage(tree, soNormal);
        TFrame2 *frame = page->Frame();
        QCOMPARE(frame->RadioButton2->isChecked(), row == 0);
        QCOMPARE(frame->RadioButton3->isChecked(), row == 1);
        QCOMPARE(frame->RadioButton4->isChecked(), row == 2);
        TTreeFilerNode out;
        page->SaveToFiler(out, soNormal);
        // The selected row is saved, not the number that was read: a stored 7 comes back as -1.
        // The fallback 99 would show that no key was written.
        QCOMPARE(out.ReadInteger(QStringLiteral("UpdateUserType"), 99), row);
        // Themes and layouts carry no channel.
        TTreeFilerNode other;
        other.WriteInteger(QStringLiteral("UpdateUserType"), 2);
        page->LoadPage(other, soTheme);
        page->LoadPage(other, soLayout);
        // The 2 offered as a theme and as a layout must not have moved the selection.
        QCOMPARE(frame->GetUserType(), row);
        TTreeFilerNode theme;
        page->SaveToFiler(theme, soTheme);
        QVERIFY(!theme.GetNodeExists(QStringLiteral("UpdateUserType")));
    }

    void updateClicks()
    {
        const auto dialog = newDialog();
        auto *page = findPage<TOptionPageUpdater>(*dialog);
        TTreeFilerNode tree;
        tree.WriteInteger(QStringLiteral("UpdateUserType"), 0);
        page->LoadPage(tree, soNormal);
        // The same frame as a window of its own, so that clicks land where a user's do.
        auto owned = std::make_unique<TFrame2>(nullptr);
        TFrame2 *frame = owned.get();
        // A frame made outside the page has no link to it, so the link is set by hand; the
        // ApplyOnClose check below depends on a click reaching the dialog through it.
        frame->fPage = page;
        frame->SetUserType(0);
        frame->resize(500, 400);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        // A title selects its row, a picture its row.
        QTest::mouseClick(frame->AeroPanel2->findChild<QLabel *>(QStringLiteral("AeroPanel2Title")),
                          Qt::LeftButton);
        // The title in AeroPanel2 belongs to row 2 and the picture in Panel2 to row 1, so each
        // click has to change the selection.
        QCOMPARE(frame->GetUserType(), 2);
        QVERIFY(dialog->ApplyOnClose());
        QTest::mouseClick(frame->Panel2->findChild<QLabel *>(QStringLiteral("Panel2Picture")),
                          Qt::LeftButton);
        QCOMPARE(frame->GetUserType(), 1);
        QTest::mouseClick(frame->RadioButton2, Qt::LeftButton);
        QCOMPARE(frame->GetUserType(), 0);
        QVERIFY(!frame->RadioButton3->isChecked() && !frame->RadioButton4->isChecked());
        // A stray click on the change list's border or the frame changes nothing.
        QTest::mouseClick(frame->AeroPanel3, Qt::LeftButton, {}, QPoint(2, 2));
        // Two pixels in from the bottom right corner, on the frame itself and not on a control.
        QTest::mouseClick(
            frame, Qt::LeftButton, {}, QPoint(frame->width() - 2, frame->height() - 2));
        QCOMPARE(frame->GetUserType(), 0);
        frame->hide();
    }

    void updateChanges()
    {
        const QString file = fData.filePath(QStringLiteral("Changes.txt"));
        // A file left by an earlier run would hide the missing-file case. The message gives the
        // file's name without its folder.
        QFile::remove(file);
        QCOMPARE(TFrame2::LoadChanges(file), QStringLiteral("Cannot load Changes.txt"));
        {
            // This dialog has its own block, so its page is built while the file is missing and is
            // gone before the file is written.
            const auto dialog = newDialog();
            QCOMPARE(findPage<TOptionPageUpdater>(*dialog)->Frame()->Memo1->toPlainText(),
                     QStringLiteral("Cannot load Changes.txt"));
        }
        // The bytes C3 A9 are the UTF-8 form of the accented e.
        QVERIFY(writeFile(file, "caf\xc3\xa9\n"));
        QCOMPARE(TFrame2::LoadChanges(file), QStringLiteral("caf\u00e9\n"));
        // Not UTF-8: the Windows code page.
        QVERIFY(writeFile(file, "caf\xe9 \x80\n"));
        // E9 followed by a space is not valid UTF-8, so the whole text is read in the Windows code
        // page, where E9 is the accented e and 80 the euro sign.
        QCOMPARE(TFrame2::LoadChanges(file), QStringLiteral("caf\u00e9 \u20ac\n"));
        QFile::remove(file);
        // The wizard shows no change list.
        const auto wizard = newDialog(true);
        // The same page is built in both modes, since a list that was hidden everywhere would pass
        // the wizard check alone.
        auto *page = findPage<TOptionPageUpdater>(*wizard);
        QVERIFY(page->Frame()->AeroPanel3->isHidden());
        const auto normal = newDialog(false);
        QVERIFY(!findPage<TOptionPageUpdater>(*normal)->Frame()->AeroPanel3->isHidden());
    }

    // ---- themes

    void themeNames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        // The folder and the ending are dropped; the space in the name stays.
        QTest::newRow("plain") << "/a/Windows 11.xml"
                               << "Windows 11";
        // Both endings go, whatever their case, and not just the last one.
        QTest::newRow("any case, every one") << "x.XML.xml"
                                             << "x";
        // ".xml" is taken out in the middle too, which joins "a" and "b" into "ab". Two different
        // files can therefore show the same theme name.
        QTest::newRow("inside") << "a.xmlb.xml"
                                << "ab";
    }
    void themeNames()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QCOMPARE(TFrame3::ThemeNameOfFile(file), name);
    }

    void themeValidNames()
    {
        QVERIFY(TFrame3::ValidThemeName(QStringLiteral("mine")));
        // The empty name, a path separator, a leading dot and a null character are refused. The
        // null is appended as a QChar so that it really becomes part of the string.
        for (const QString &bad : {QString(),
                                   QStringLiteral("a/b"),
                                   QStringLiteral(".x"),
                                   QString(QStringLiteral("a")) + QChar(0)})
            QVERIFY2(!TFrame3::ValidThemeName(bad), qPrintable(bad));
    }

    // Both folders listed, each name once, sorted without regard to case; the running version's
    // theme drawn bold.
    void themeList()
    {
        const QString shipped = TFrame3::ShippedThemeFolder();
        const QString user = TFrame3::UserThemeFolder();
        QVERIFY(QDir().mkpath(user));
        // Clears both folders but makes the shipped one again, because it is first created once in
        // initTestCase and themeApply writes into it without creating it.
        const auto cleanup = qScopeGuard([&] {
            QDir(shipped).removeRecursively();
            QDir(user).removeRecursively();
            QDir().mkpath(shipped);
        });
        const QByteArray tree
            = "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\n<NODE>\n</NODE>\n";
        QVERIFY(writeFile(shipped + QStringLiteral("/Windows 11.xml"), tree));
        QVERIFY(writeFile(shipped + QStringLiteral("/beta.xml"), tree));
        // The same name goes into both folders: it must be listed once, and ThemeFile must then
        // return the user's copy.
        QVERIFY(writeFile(shipped + QStringLiteral("/Same.xml"), tree));
        QVERIFY(writeFile(user + QStringLiteral("/Same.xml"), tree));
        QVERIFY(writeFile(user + QStringLiteral("/alpha.xml"), tree));
        // Only .xml files are themes, so this one must not turn up in the list.
        QVERIFY(writeFile(user + QStringLiteral("/notes.txt"), tree));
        const auto dialog = newDialog();
        TFrame3 *frame = findPage<TOptionPageTheme>(*dialog)->Frame();
        QStringList listed;
        for (int i = 0; i < frame->cbThemes->count(); ++i)
            listed << frame->cbThemes->itemText(i);
        // The default entry stays first, outside the sorting. Sorting by character code would put
        // "Same" and "Windows 11" before "alpha".
        QCOMPARE(listed, QStringList({GetLangText(41215), "alpha", "beta", "Same", "Windows 11"}));
        QCOMPARE(frame->ThemeFile(QStringLiteral("Same")), user + QStringLiteral("/Same.xml"));
        QCOMPARE(frame->ThemeFile(QStringLiteral("beta")), shipped + QStringLiteral("/beta.xml"));
        QCOMPARE(frame->fDefaultTheme, QStringLiteral("Windows 11"));
    }

    // Apply of a theme loads it into every page, saves and names it; the default entry brings
    // the defaults back and empties the name; a damaged file changes nothing.
    void themeApply()
    {
        const QString shipped = TFrame3::ShippedThemeFolder();
        const auto cleanup = qScopeGuard([&] {
            QDir(shipped).removeRecursively();
            QDir().mkpath(shipped);
        });
        // The two keys sit under different nodes, Colors and Panels, so the checks below see
        // whether Apply reaches more than the colour page.
        QVERIFY(
            writeFile(shipped + QStringLiteral("/Dark.xml"),
                      "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\n<NODE>\n"
                      "  <Colors>\n    <PanelBackground>1193046</PanelBackground>\n  </Colors>\n"
                      "  <Panels>\n    <ShowFolderTabs>True</ShowFolderTabs>\n  </Panels>\n"
                      "</NODE>\n"));
        // Ends with both elements still open, so it cannot be read as XML.
        QVERIFY(writeFile(shipped + QStringLiteral("/Broken.xml"), "<NODE><Colors>"));
        QStringList messages;
        // Collects the text and answers OK in place of a message box, which would otherwise wait
        // for a click that never comes.
        SetMessageDlgHook([&](const QString &text, TMsgDlgType, TMsgDlgButtons, int) {
            messages << text;
            return int(mrOk);
        });
        const auto resetHook = qScopeGuard([] { SetMessageDlgHook({}); });
        const auto dialog = newDialog();
        auto *page = findPage<TOptionPageTheme>(*dialog);
        // The settings are empty here, so the page starts on the default entry and there is
        // nothing to apply until another one is chosen.
        page->LoadPage(ZelvoSettings(), soNormal);
        TFrame3 *frame = page->Frame();
        QVERIFY(!frame->btnApply->isEnabled());
        frame->cbThemes->setCurrentIndex(frame->cbThemes->findText(QStringLiteral("Dark")));
        QVERIFY(frame->btnApply->isEnabled());
        frame->btnApply->click();
        QVERIFY(!frame->btnApply->isEnabled());
        QCOMPARE(ZelvoSettings().ReadString(QStringLiteral("Theme"), QString()),
                 QStringLiteral("Dark"));
        const int tag = indexOf(QStringLiteral("PanelBackground"));
        QCOMPARE(ZelvoColors()->GetColorByIndex(tag), TColor(1193046));
        QCOMPARE(ZelvoSettings()
                     .GetNodeByName(QStringLiteral("Panels"))
                     ->ReadBool(QStringLiteral("ShowFolderTabs"), false),
                 true);
        QCOMPARE(frame->cbThemes->currentText(), QStringLiteral("Dark"));

        // Damaged: a message naming the file, nothing changed.
        frame->cbThemes->setCurrentIndex(frame->cbThemes->findText(QStringLiteral("Broken")));
        frame->btnApply->click();
        // Exactly one message in all, so applying "Dark" before it was silent.
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(shipped + QStringLiteral("/Broken.xml")));
        QCOMPARE(ZelvoSettings().ReadString(QStringLiteral("Theme"), QString()),
                 QStringLiteral("Dark"));
        QCOMPARE(ZelvoColors()->GetColorByIndex(tag), TColor(1193046));

        // The default entry: every theme key back to its default, the name empty.
        frame->cbThemes->setCurrentIndex(0);
        frame->btnApply->click();
        // The fallback "?" tells a name stored as empty from a key that is missing.
        QCOMPARE(ZelvoSettings().ReadString(QStringLiteral("Theme"), QStringLiteral("?")),
                 QString());
        QCOMPARE(ZelvoColors()->GetColorByIndex(tag), ZelvoColors()->GetDefaultColorByIndex(tag));
        // The fallback is true, so this passes only if false was really written to the settings.
        QCOMPARE(ZelvoSettings()
                     .GetNodeByName(QStringLiteral("Panels"))
                     ->ReadBool(QStringLiteral("ShowFolderTabs"), true),
                 false);

        // A theme that went away shows the default entry, and the next save empties the name.
        ZelvoSettings().WriteString(QStringLiteral("Theme"), QStringLiteral("Gone"));
        page->LoadPage(ZelvoSettings(), soNormal);
        // No file called "Gone" exists in either folder, so the stored name cannot be shown.
        QCOMPARE(frame->cbThemes->currentIndex(), 0);
        TTreeFilerNode out;
        page->SaveToFiler(out, soNormal);
        QCOMPARE(out.ReadString(QStringLiteral("Theme"), QStringLiteral("?")), QString());
    }

    // Save: the user's folder gets the theme keys of every page; refused names write nothing.
    void themeSave()
    {
        const QString user = TFrame3::UserThemeFolder();
        const auto cleanup = qScopeGuard([&] { QDir(user).removeRecursively(); });
        // Used up in order, one for each click of the save button: three names to refuse, then a
        // good one. A fifth click would find the list empty.
        QStringList answers{
            QString(), QStringLiteral("a/b"), QStringLiteral(".x"), QStringLiteral("mine")};
        // Takes the place of the name prompt: it sets the name through the reference and returns
        // true, as if the user had accepted it.
        TFrame3::SetNameQuery([&](const QString &, const QString &, QString &name) {
            name = answers.takeFirst();
            return true;
        });
        QStringList messages;
        SetMessageDlgHook([&](const QString &text, TMsgDlgType, TMsgDlgButtons, int) {
            messages << text;
            return int(mrOk);
        });
        const auto resetHooks = qScopeGuard([] {
            SetMessageDlgHook({});
            TFrame3::SetNameQuery({});
        });
        const auto dialog = newDialog();
        TFrame3 *frame = findPage<TOptionPageTheme>(*dialog)->Frame();
        QVERIFY(frame->Button1->isHidden());
        // The save button is hidden until Ctrl+Shift+Alt+S is pressed in the theme list.
        QTest::keyClick(
            frame->cbThemes, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        QVERIFY(!frame->Button1->isHidden());
        for (int i = 0; i < 3; ++i)
            frame->Button1->click();
        // One message for each refused name.
        QCOMPARE(messages.size(), 3);
        // A refused name may leave the folder missing or empty; either way nothing was written.
        QVERIFY(!QFileInfo::exists(user) || QDir(user).isEmpty());
        frame->Button1->click();
        const QString mine = user + QStringLiteral("/mine.xml");
        QVERIFY(QFileInfo::exists(mine));
        // Greater than 0 rules out both -1, for not found, and 0, the place of the default entry.
        QVERIFY(frame->cbThemes->findText(QStringLiteral("mine")) > 0);
        // The saved file is read back with the normal loader, so the check covers its form as well
        // as its keys.
        TTreeFilerNode saved;
        QVERIFY(saved.LoadFromXML(mine));
        QVERIFY(saved.GetNodeExists(QStringLiteral("Colors")));
        // Only theme keys: no update channel, no theme name, no start-up keys.
        QVERIFY(!saved.GetNodeExists(QStringLiteral("UpdateUserType")));
        QVERIFY(!saved.GetNodeExists(QStringLiteral("Theme")));
        QVERIFY(!saved.GetNodeExists(QStringLiteral("TrayIcon")));
    }

    // ---- layouts

    void layoutPresets_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("boxes"); // state, folder, project tabs, panel, drag, tools
        // Read from the left as listed above: state on, folder off, project tabs on, panel on,
        // drag off, tools off.
        QTest::newRow("default") << 1 << "101100";
        QTest::newRow("all") << 2 << "111111";
        QTest::newRow("minimal") << 3 << "000000";
        QTest::newRow("tablet") << 4 << "101111";
        QTest::newRow("4.x") << 5 << "001000";
        QTest::newRow("5.x") << 6 << "101110";
    }
    void layoutPresets()
    {
        QFETCH(int, preset);
        QFETCH(QString, boxes);
        const auto dialog = newDialog();
        TFrameOptionLayout *frame = findPage<TOptionPageLayout>(*dialog)->Frame();
        frame->SetPreset(preset);
        QString shown;
        // Turns the six features into the same form as the data row, so a failure shows which box
        // is wrong.
        for (bool on : frame->Features())
            shown += on ? u'1' : u'0';
        QCOMPARE(shown, boxes);
        QCOMPARE(frame->GetPreset(), preset);
        // Ticked by hand into the combination, the list shows the preset.
        frame->SetPreset(preset == 2 ? 3 : 2);
        // Starts from a different preset, so there are boxes to click. For "001000" all six are on
        // at first and five are clicked off. FeatureBox counts from 1 but the string from 0, hence
        // i + 1.
        for (int i = 0; i < 6; ++i) {
            if (frame->FeatureBox(i + 1)->isChecked() != (boxes[i] == u'1'))
                frame->FeatureBox(i + 1)->click();
        }
        QCOMPARE(frame->cbLayouts->currentIndex(), preset);
        // 0 and values outside change nothing.
        frame->SetPreset(0);
        // Presets run from 1 to 6, so 9 is ignored and the earlier choice stays.
        frame->SetPreset(9);
        QCOMPARE(frame->GetPreset(), preset);
    }

    void layoutLoadAndApply()
    {
        const auto dialog = newDialog();
        auto *page = findPage<TOptionPageLayout>(*dialog);
        TFrameOptionLayout *frame = page->Frame();
        TTreeFilerNode empty;
        page->LoadPage(empty, soNormal);
        // Entry 0 stands for boxes that match none of the presets.
        QCOMPARE(frame->cbLayouts->currentIndex(), 0);
        QVERIFY(frame->cbPanelStateTab->isChecked() && frame->cbDragIcons->isChecked());
        QVERIFY(!frame->cbFolderTab->isChecked() && !frame->cbPanelTools->isChecked());
        // Its own defaults do not reach a tree that stores defaults.
        page->LoadPage(ZelvoSettings(), soNormal);
        QVERIFY(!ZelvoSettings().GetNodeExists(QStringLiteral("SplitDragIcons")));

        // Make the owning pages load the settings first, as the dialog does.
        for (TOptionsPagesCustomItem *other : dialog->Pages().Pages()) {
            // The layout page is built a second time here and frame is still used afterwards, so
            // BuildControls has to keep controls that already exist.
            other->BuildControls();
            other->LoadPage(ZelvoSettings(), soNormal);
        }
        TTreeFilerNode before;
        // A copy rather than a reference, so it still shows the old values when it is compared
        // after the choice.
        before.Assign(ZelvoSettings());

        // "Minimal features": boxes cleared, only background and toolbar, nothing saved yet.
        frame->cbLayouts->setCurrentIndex(3);
        // Setting the index from code does not emit activated, which Qt keeps for a user's choice,
        // so it is emitted by hand.
        Q_EMIT frame->cbLayouts->activated(3);
        for (bool on : frame->Features())
            QVERIFY(!on);
        QVERIFY(frame->btnApply->isEnabled());
        QImage expected(frame->PaintBox1->size(), QImage::Format_ARGB32);
        expected.fill(Qt::transparent);
        {
            // The painter has its own block because it must finish before the image is compared.
            QPainter painter(&expected);
            // Layer 0 is the background and layer 7 the toolbar; the layers between them belong to
            // features and are left out.
            painter.drawImage(0, 0, frame->Layers[0]);
            painter.drawImage(0, 0, frame->Layers[7]);
        }
        QCOMPARE(frame->Picture(), expected);
        // Choosing a preset only changes the boxes and the picture. The timer may start with
        // Apply, as checked further down.
        QVERIFY(!dialog->ApplyTimer().isActive());
        for (const QString &key : {QStringLiteral("PanelState"), QStringLiteral("SplitDragIcons")})
            QCOMPARE(ZelvoSettings().ReadBool(key, true), before.ReadBool(key, true));

        frame->btnApply->click();
        QVERIFY(!frame->btnApply->isEnabled());
        // This reference is read again after the second Apply, so it relies on Apply writing into
        // the same node and not replacing it.
        TTreeFilerNode &panels = *ZelvoSettings().GetNodeByName(QStringLiteral("Panels"));
        // Here and in the checks that follow, the fallback differs from the expected value, so a
        // key that was not written cannot pass.
        QCOMPARE(ZelvoSettings().ReadBool(QStringLiteral("PanelState"), true), false);
        QCOMPARE(ZelvoSettings().ReadBool(QStringLiteral("SplitDragIcons"), true), false);
        QCOMPARE(panels.ReadBool(QStringLiteral("ShowFolderTabs"), true), false);
        QCOMPARE(panels.ReadBool(QStringLiteral("ShowProjectTabs"), true), false);
        QCOMPARE(panels.ReadBool(QStringLiteral("ShowProjectPanel"), true), false);
        QCOMPARE(panels.ReadInteger(QStringLiteral("ShowPanelTools"), 9), 0);
        QVERIFY(dialog->ApplyTimer().isActive());

        // "All features" through the owners too; panel tools as 1.
        frame->cbLayouts->setCurrentIndex(2);
        Q_EMIT frame->cbLayouts->activated(2);
        frame->btnApply->click();
        QCOMPARE(panels.ReadInteger(QStringLiteral("ShowPanelTools"), 9), 1);
        QCOMPARE(ZelvoSettings().ReadBool(QStringLiteral("SplitDragIcons"), false), true);
        QCOMPARE(panels.ReadBool(QStringLiteral("ShowProjectPanel"), false), true);

        // A theme's keys set the boxes.
        TTreeFilerNode theme;
        theme.WriteBool(QStringLiteral("PanelState"), false);
        theme.GetNodeByName(QStringLiteral("Panels"))
            ->WriteBool(QStringLiteral("ShowProjectTabs"), true);
        theme.WriteBool(QStringLiteral("SplitDragIcons"), false);
        page->LoadPage(theme, soTheme);
        // Project tabs are on, the state and drag keys are off, and the three keys the theme does
        // not have count as off. That gives "001000", which is preset 5.
        QCOMPARE(frame->GetPreset(), 5);
    }

    void layoutClickAreas()
    {
        // Made without a page or a dialog: a click has to work on the boxes by the frame alone.
        auto owned = std::make_unique<TFrameOptionLayout>(nullptr);
        TFrameOptionLayout *frame = owned.get();
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        for (const TFrameOptionLayout::TClickArea &area : TFrameOptionLayout::ClickAreas()) {
            auto *widget = frame->findChild<QWidget *>(QLatin1String(area.name));
            QVERIFY2(widget, area.name);
            // Read anew for each area, because several areas may belong to one feature and an
            // earlier click may already have changed its box.
            const bool was = frame->FeatureBox(area.feature)->isChecked();
            QTest::mouseClick(widget, Qt::LeftButton);
            QCOMPARE(frame->FeatureBox(area.feature)->isChecked(), !was);
        }
        frame->hide();
    }
};

QTEST_MAIN(tst_AppearancePages)
#include "tst_appearancepages.moc"
