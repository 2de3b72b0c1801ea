// The new-language dialog in an activated window on an X server of the test's own, driven by
// xdotool: the codes and templates offered, a code and its template choosing each other, OK
// writing a template copy or the one "Language" line, and the question before an existing user
// language is replaced, also on a full disk.
#include "foundation/languages.h"
#include "foundation/ui/twidemessageform.h"
#include "options/tnewlanguagedialog.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/xdo.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

bool writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A language file as the program writes one: UTF-16 LE with a byte-order mark, CR LF after each
// line.
QByteArray languageFile(const QStringList &lines)
{
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder.encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Runs steps once a modal window of type T is the active window, from inside its own loop.
template<class T>
class TWhenActive : public QObject
{
public:
    // Only a window that which accepts, when given.
    explicit TWhenActive(std::function<void(T *)> steps, std::function<bool(T *)> which = {})
        : fSteps(std::move(steps))
    {
        connect(&fTimer, &QTimer::timeout, this, [this, which] {
            auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!window || !window->isVisible() || QApplication::activeWindow() != window
                || (which && !which(window)))
                return;
            fTimer.stop();
            fSteps(window);
            ran = true;
        });
        fTimer.start(20);
    }
    bool ran = false;

private:
    std::function<void(T *)> fSteps;
    QTimer fTimer;
};

// A key that closes the window: nothing of ours may have the keyboard afterwards to take the
// marker of Xdo::Send, so this waits for the window to go instead.
bool pressToClose(const QString &key, QWidget *window)
{
    return Xdo::Run({QStringLiteral("key"), key})
           && QTest::qWaitFor([window] { return !window->isVisible(); }, 60000);
}

bool clickToClose(QWidget *button, QWidget *window)
{
    const QPoint at = button->mapToGlobal(button->rect().center());
    return Xdo::Run({QStringLiteral("mousemove"),
                     QString::number(at.x()),
                     QString::number(at.y()),
                     QStringLiteral("click"),
                     QStringLiteral("1")})
           && QTest::qWaitFor([window] { return !window->isVisible(); }, 60000);
}

// What the two lists show: "code line|template".
QString shown(TNewLanguageDialog *dialog)
{
    return dialog->cbCode->currentText() + u'|' + dialog->cbTemplates->currentText();
}

QStringList items(QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

} // namespace

class tst_NewLanguageDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir fRoot;
    QString fUser;

    QString languageFolder() const { return fRoot.filePath(QStringLiteral("lang/Languages")); }
    QString user(const QString &name) const { return QDir(fUser).filePath(name); }

    // Runs the dialog; steps act in it once it is active (the last of them closes it).
    QString execute(const std::function<void(TNewLanguageDialog *)> &steps, bool *ran = nullptr)
    {
        TNewLanguageDialog dialog;
        TWhenActive<TNewLanguageDialog> when(steps);
        const QString code = dialog.Execute();
        if (ran)
            *ran = when.ran;
        return code;
    }

    // The dialog with the code line chosen by keys from the first line and closed by OK (Enter),
    // then the question over it answered by a click on the button "Yes" or "No".
    QString chooseCodeAndConfirm(int downs, const QString &answer, bool *asked)
    {
        TWhenActive<TWideMessageForm> message(
            [answer](TWideMessageForm *box) {
                clickToClose(box->findChild<QPushButton *>(answer), box);
            },
            [](TWideMessageForm *box) { return box->findChild<QPushButton *>("Yes"); });
        const QString code = execute([downs](TNewLanguageDialog *dialog) {
            dialog->cbCode->setFocus();
            QStringList keys(downs, QStringLiteral("Down"));
            Xdo::Keys(keys);
            pressToClose(QStringLiteral("Return"), dialog);
        });
        *asked = message.ran;
        return code;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fRoot.isValid());
        fUser = fRoot.filePath(QStringLiteral("settings"));
        QVERIFY(QDir().mkpath(fUser));
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fUser));
        QVERIFY(QDir().mkpath(languageFolder()));
        const QString english = QDir(qEnvironmentVariable("ZELVO_LANGUAGE_DIR"))
                                    .filePath(QStringLiteral("lang_en.ini"));
        QVERIFY(QFile::copy(english, fRoot.filePath(QStringLiteral("lang/lang_en.ini"))));
        SetLanguageFolder(fRoot.filePath(QStringLiteral("lang")));
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);

        // Lines whose code is not two letters never become a file name.
        QVERIFY(writeFile(QDir(languageFolder()).filePath(QStringLiteral("Codes.ini")),
                          "\xEF\xBB\xBF"
                          "de=German\r\nfr=French\r\nnl=Dutch\r\n../x=Evil\r\nxyz=Three\r\n"
                          "=Nothing\r\nd=One\r\n"));
        QVERIFY(writeFile(QDir(languageFolder()).filePath(QStringLiteral("lang_de.ini")),
                          "\xEF\xBB\xBFLanguage=Deutsch\n40200=Gut\n"));
        QVERIFY(writeFile(QDir(languageFolder()).filePath(QStringLiteral("Lang_NL.ini")),
                          languageFile({QStringLiteral("Language=Nederlands")})));
        QVERIFY(writeFile(QDir(languageFolder()).filePath(QStringLiteral("notes.txt")), "x"));
        QVERIFY(QDir(languageFolder()).mkdir(QStringLiteral("lang_xx.ini")));
    }

    void init()
    {
        QDir folder(fUser);
        for (const QString &name :
             folder.entryList({QStringLiteral("lang_*.ini")}, QDir::Files | QDir::Hidden))
            QVERIFY(folder.remove(name));
    }

    void offersTwoLetterCodesAndTemplateFiles()
    {
        TNewLanguageDialog dialog;
        QCOMPARE(items(dialog.cbCode), QStringList({"de=German", "fr=French", "nl=Dutch"}));
        QCOMPARE(dialog.cbCode->currentIndex(), 0);
        QCOMPARE(items(dialog.cbTemplates),
                 QStringList({GetLangText(40557), "lang_de.ini", "Lang_NL.ini"}));
        QCOMPARE(dialog.cbTemplates->currentIndex(), 0);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create new language file"));
    }

    // Keys as a user presses them on the closed lists; a code without a template keeps the
    // template chosen before, and OK copies that template under the chosen code.
    void codeAndTemplateChooseEachOther()
    {
        QStringList trail;
        bool ran = false;
        const QString code = execute(
            [&trail](TNewLanguageDialog *dialog) {
                const QString none = dialog->cbTemplates->itemText(0);
                auto press = [&](const QString &key) {
                    Xdo::Keys({key});
                    trail << shown(dialog).replace(none, QStringLiteral("-"));
                };
                dialog->cbCode->setFocus();
                for (const char *key : {"Down", "Up", "Down", "shift+Tab", "Down", "Up", "Up"})
                    press(QLatin1String(key));
                // The copy of "lang_de.ini" is to be French.
                for (const char *key : {"Down", "Tab", "Down"})
                    press(QLatin1String(key));
                if (const QByteArray name = qgetenv("ZELVO_NEWLANGUAGE_SHOT"); !name.isEmpty())
                    dialog->grab().save(QString::fromLocal8Bit(name));
                pressToClose(QStringLiteral("Return"), dialog);
            },
            &ran);
        QVERIFY(ran);
        QCOMPARE(trail,
                 QStringList({"fr=French|-",
                              "de=German|lang_de.ini",
                              "fr=French|lang_de.ini",
                              "fr=French|lang_de.ini",
                              "nl=Dutch|Lang_NL.ini",
                              "de=German|lang_de.ini",
                              "de=German|-",
                              "de=German|lang_de.ini",
                              "de=German|lang_de.ini",
                              "fr=French|lang_de.ini"}));
        QCOMPARE(code, QStringLiteral("FR*"));
        QCOMPARE(readFile(user(QStringLiteral("lang_fr.ini"))),
                 languageFile({QStringLiteral("Language=Deutsch"), QStringLiteral("40200=Gut")}));
    }

    // Without a template the language is its name alone: loaded, it shows English.
    void withoutTemplateHoldsTheNameOnly()
    {
        bool asked = false;
        QCOMPARE(chooseCodeAndConfirm(1, QString(), &asked), QStringLiteral("FR*"));
        QVERIFY(!asked);
        QCOMPARE(readFile(user(QStringLiteral("lang_fr.ini"))),
                 languageFile({QStringLiteral("Language=French")}));
        QVERIFY(LoadLanguage(QStringLiteral("FR*"), QStringLiteral("EN"), false));
        QCOMPARE(GetCurrentLanguageCode(), QStringLiteral("FR*"));
        QCOMPARE(GetCurrentLanguageName(), QStringLiteral("French (user)"));
        QCOMPARE(GetLangText(40554), QStringLiteral("Use template"));
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    }

    void cancelMakesNothing()
    {
        QCOMPARE(execute([](TNewLanguageDialog *dialog) {
                     pressToClose(QStringLiteral("Escape"), dialog);
                 }),
                 QString());
        QVERIFY(QDir(fUser).entryList({QStringLiteral("lang_*.ini")}, QDir::Files).isEmpty());
    }

    // An existing user file, whatever the case of its name, is replaced only on Yes, and in
    // place: no second file of the code beside it.
    void existingLanguageReplacedOnlyOnYes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("code");
        QTest::newRow("No keeps it") << "No" << QString();
        QTest::newRow("Yes replaces it") << "Yes" << QStringLiteral("FR*");
    }
    void existingLanguageReplacedOnlyOnYes()
    {
        QFETCH(QString, answer);
        QFETCH(QString, code);
        const QByteArray old = languageFile({QStringLiteral("Language=Mon français")});
        QVERIFY(writeFile(user(QStringLiteral("LANG_FR.ini")), old));
        bool asked = false;
        QCOMPARE(chooseCodeAndConfirm(1, answer, &asked), code);
        QVERIFY(asked);
        QCOMPARE(QDir(fUser).entryList({QStringLiteral("lang_*.ini")}, QDir::Files),
                 QStringList{QStringLiteral("LANG_FR.ini")});
        QCOMPARE(readFile(user(QStringLiteral("LANG_FR.ini"))),
                 code.isEmpty() ? old : languageFile({QStringLiteral("Language=French")}));
    }

    // Yes on a full disk: the message says so, nothing is returned and the user's language is
    // still there as it was.
    void fullDiskKeepsTheOldLanguage()
    {
        ScratchVolume volume;
        QString why;
        if (!volume.mount(fUser, why, "size=16k,mode=0755"))
            QSKIP(qPrintable(why));
        const QByteArray old = languageFile({QStringLiteral("Language=Mon français")});
        QVERIFY(writeFile(user(QStringLiteral("lang_fr.ini")), old));
        QFile filler(user(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(512, 'f')) > 0) {
        }
        filler.close();

        QString error;
        TWhenActive<TWideMessageForm> failure(
            [&error](TWideMessageForm *box) {
                for (QLabel *label : box->findChildren<QLabel *>())
                    error += label->text();
                pressToClose(QStringLiteral("Return"), box);
            },
            [](TWideMessageForm *box) { return !box->findChild<QPushButton *>("Yes"); });
        bool asked = false;
        QCOMPARE(chooseCodeAndConfirm(1, QStringLiteral("Yes"), &asked), QString());
        QVERIFY(asked);
        QVERIFY(failure.ran);
        QVERIFY2(error.contains(user(QStringLiteral("lang_fr.ini"))), qPrintable(error));
        QCOMPARE(readFile(user(QStringLiteral("lang_fr.ini"))), old);
        QVERIFY(filler.remove());
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(tst_NewLanguageDialog)

#include "tst_newlanguagedialog.moc"
