// The self-extracting archive's page: which controls each choice enables, and what the operation
// takes from it into the stub's fields.

#include "foundation/languages.h"
#include "operations/tzelvooperationconfig.h"
#include "specialops/tzelvocreatesfxoperation.h"
#include "specialops/ui/specialopsframes.h"
#include "specialops/ui/tsfxform.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// The enabled state of the controls that change, in this order.
QString enabledOf(const TSFXForm &form)
{
    // The order here fixes the order of names in the result, so the expected strings in
    // enabling_data must follow it; SpeedButton1 comes last there.
    const QList<QPair<const char *, const QWidget *>> controls
        = {{"Label2", form.Label2},
           {"Edit2", form.Edit2},
           {"CheckBox4", form.CheckBox4},
           {"CheckBox1", form.CheckBox1},
           {"Label3", form.Label3},
           {"Edit3", form.Edit3},
           {"CheckBox2", form.CheckBox2},
           {"SpeedButton1", form.SpeedButton1}};
    QStringList on;
    for (const auto &[name, widget] : controls)
        if (widget->isEnabled())
            on << QLatin1String(name);
    return on.join(u' ');
}

} // namespace

class tst_SFXForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        RegisterSpecialOperationFrames();
    }
    void cleanupTestCase() { UnregisterSpecialOperationFrames(); }

    // Each step clicks one control, as a user would; the enabled controls after it.
    void enabling_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("enabled");
        // Extract mode is the starting state, and rows that undo their choice expect exactly this
        // set again.
        const QString extract = QStringLiteral("CheckBox1 Label3 Edit3 CheckBox2");
        QTest::newRow("start: extract mode") << QStringList() << extract;
        QTest::newRow("autorun") << QStringList{"RadioButton1"}
                                 << QStringLiteral("Label2 Edit2 CheckBox4");
        QTest::newRow("autorun and back") << QStringList{"RadioButton1", "RadioButton2"} << extract;
        // CheckBox1 must stay enabled while it turns off Label3 and Edit3, otherwise the next row
        // could not click it a second time.
        QTest::newRow("current folder")
            << QStringList{"CheckBox1"} << QStringLiteral("CheckBox1 CheckBox2");
        QTest::newRow("current folder off again")
            << QStringList{"CheckBox1", "CheckBox1"} << extract;
        QTest::newRow("icon") << QStringList{"CheckBox3"}
                              << extract + QStringLiteral(" SpeedButton1");
        // SpeedButton1 follows CheckBox3 alone: changing the mode swaps the other controls but
        // leaves it on.
        QTest::newRow("icon, autorun keeps the browse button")
            << QStringList{"CheckBox3", "RadioButton1"}
            << QStringLiteral("Label2 Edit2 CheckBox4 SpeedButton1");
        QTest::newRow("icon off") << QStringList{"CheckBox3", "CheckBox3"} << extract;
    }
    void enabling()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, enabled);
        TSFXForm form;
        for (const QString &name : clicks) {
            auto *button = form.findChild<QAbstractButton *>(name);
            QVERIFY(button);
            // click() does nothing on a disabled button, so a row has to enable a control before
            // it can click it.
            button->click();
        }
        QCOMPARE(enabledOf(form), enabled);
    }

    // The page's defaults and limits, and the choices the operation writes into the stub.
    void choicesReachTheStub()
    {
        const TZelvoOperationClass &sfx = ZelvoOperationClass<TZelvoCreateSFXOperation>();
        // No remembered choices are passed, so the frame shows its defaults. The pointer takes the
        // object before the cast, which frees it even when the cast fails and QVERIFY returns.
        std::unique_ptr<QObject> object(
            sfx.GetOptionsFrame(TZelvoOperationDialogConfig(), nullptr));
        auto *form = qobject_cast<TSFXForm *>(object.get());
        QVERIFY(form);
        QCOMPARE(form->Edit2->text(), QStringLiteral("setup.sh"));
        QCOMPARE(form->Edit3->text(), QStringLiteral("/tmp"));
        QVERIFY(form->RadioButton2->isChecked() && form->CheckBox2->isChecked());
        // With the two characters that precede the name in the stub, 55 makes 57, which fits the
        // 58-byte field compared below.
        QCOMPARE(form->Edit2->maxLength(), 55);
        QCOMPARE(form->Edit3->maxLength(), 55);
        QCOMPARE(form->RadioButton1->text(), GetLangText(40398));
        QCOMPARE(form->toolTip(), GetLangText(40394));
        // QPlainTextEdit has no length limit of its own, so the form has to cut the text: 260
        // characters become 200, the width of the stub field.
        form->Edit4->setPlainText(QString(260, u'x'));
        QCOMPARE(form->Edit4->toPlainText().size(), 200);

        // An icon chosen and then unticked is no icon.
        form->ChooseIconFile = [](QWidget *) {
            return QStringLiteral("/icons/box.ico");
        };
        form->CheckBox3->click();
        form->SpeedButton1->click();
        QCOMPARE(form->Values().IconFile, QStringLiteral("/icons/box.ico"));
        form->CheckBox3->click();
        QVERIFY(form->Values().IconFile.isEmpty());

        // The mode is switched first, since CheckBox4 is disabled in extract mode and its click
        // would be lost.
        form->RadioButton1->click();
        form->Edit2->setText(QStringLiteral("install.sh"));
        form->CheckBox4->click();
        form->Edit4->setPlainText(QStringLiteral("Photos 2024"));
        TZelvoCreateSFXOperation operation(nullptr);
        operation.ReadOptionsFrame(form, nullptr);
        // 2 + 4 + 30 puts YYYY at offset 36, and 36 + 4 + 70 puts ZZZZ at 110; the dots after ZZZZ
        // leave room for its 200 bytes.
        QByteArray stub = QByteArray("..XXXX") + QByteArray(30, '.') + "YYYY" + QByteArray(70, '.')
                          + "ZZZZ" + QByteArray(210, '.');
        bool refused = false;
        operation.PatchStub(stub, refused, QByteArray());
        // The field begins on the YYYY marker itself and overwrites it. "&@install.sh" is 12
        // bytes, so 46 spaces follow and no old dots remain in the field.
        QCOMPARE(stub.mid(36, 58), QByteArray("&@install.sh").leftJustified(58, ' '));
        QCOMPARE(stub.mid(110, 200), QByteArray("Photos 2024").leftJustified(200, ' '));
    }
};

QTEST_MAIN(tst_SFXForm)

#include "tst_sfxform.moc"
