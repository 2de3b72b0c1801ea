// The tab editor's colour box in an activated window on an X server of the test's own, clicked
// and typed at by xdotool: a colour chosen in its drop-down list with Down Down Enter, and Escape
// keeping the colour; the focus stays in the tab editor.
#include "panel/ttabeditorform.h"

#include "controls/tautocompletecombopopup.h"
#include "controls/tcolorpanel.h"
#include "controls/tfastcolorbox.h"
#include "controls/tlistbox2.h"
#include "filesystem/diskfilesmodule.h"
#include "tests/common/xdo.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

using Xdo::Click;
using Xdo::Keys;

} // namespace

class TTabEditorHandTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeDiskFiles(); }
    void cleanupTestCase() { FinalizeDiskFiles(); }

    void colourChosenInTheList()
    {
        TTabEditorForm form;
        TColorPanel *panel = form.ColorBox;
        TFastColorBox *box = panel->ColorBox();
        // The custom entry and a few named colours, whatever the program's colour file holds.
        box->Items().Clear();
        box->Items().Add(QStringLiteral("Custom..."), 0);
        box->Items().Add(QStringLiteral("Black"), 0x000000);
        box->Items().Add(QStringLiteral("Red"), 0x0000FF);
        box->Items().Add(QStringLiteral("Silver"), 0xC0C0C0);
        box->Items().Add(QStringLiteral("Sky Blue"), 0xEBCE87);
        box->Items().Add(QStringLiteral("White"), 0xFFFFFF);
        const TColor start = box->GetColor(2);
        panel->SetSelected(start);
        QCOMPARE(box->ItemIndex(), 2);
        form.show();
        form.activateWindow();
        form.edTabName->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&form, 20000) && Xdo::Send({}));
        QSignalSpy changes(panel, &TColorPanel::OnChange);
        TAutoCompleteComboPopup *popup = box->AutoComplete();

        // Escape after moving in the list keeps the colour.
        QVERIFY(Click(box->mapToGlobal(QPoint(10, box->height() / 2))));
        QTRY_VERIFY(popup->isVisible());
        QTRY_VERIFY(popup->ListBox->hasFocus());
        QCOMPARE(popup->ListBox->currentRow(), 2);
        QVERIFY(Keys({QStringLiteral("Down"), QStringLiteral("Escape")}));
        QTRY_VERIFY(!popup->isVisible());
        QCOMPARE(panel->Selected(), start);
        QCOMPARE(changes.count(), 0);
        QTRY_VERIFY(box->hasFocus());
        QCOMPARE(QApplication::activeWindow(), &form);

        // Down Down Enter: the entry two below, in the box and in the panel's edit.
        QVERIFY(Click(box->mapToGlobal(QPoint(10, box->height() / 2))));
        QTRY_VERIFY(popup->ListBox->hasFocus());
        QVERIFY(Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
        QTRY_VERIFY(!popup->isVisible());
        QCOMPARE(box->ItemIndex(), 4);
        QCOMPARE(panel->Selected(), box->GetColor(4));
        QCOMPARE(box->Text(), box->GetColorName(4));
        QCOMPARE(changes.count(), 1);
        QTRY_VERIFY(box->hasFocus());
        form.hide();
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TTabEditorHandTest)
#include "tst_tabeditorhand.moc"
