// The language string table: English under every language, escapes, the missing-text log, the
// language list, command-line choice, retranslation and readers on other threads.
#include "foundation/itranslatable.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "platform/registrystore.h"

#include "tests/common/temptree.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// The stored language choice is the value "Language" under this key; tests write it to steer the
// first load and read it back after FinalizeLanguages.
const QString kLanguageKey = QStringLiteral("\\Software\\MirelVizovAvove");

// The text GetLangText returns for an id it does not have, compared word for word.
QString notFound(int id)
{
    return QStringLiteral("Translation for LangID=%1 not found.").arg(id);
}

// A window that takes its caption from text 100 and counts its translations and their threads.
class TestWindow : public ITranslatable
{
public:
    // With translateNow the registration itself calls Translate, so the count starts at 1,
    // otherwise at 0. The counters are initialised before this body runs, so that first call is
    // not lost.
    explicit TestWindow(bool translateNow = true) { RegisterTranslatable(this, translateNow); }
    // Leaves the list before the object is gone; a later TranslateAll would otherwise call into a
    // destroyed window.
    ~TestWindow() override { UnregisterTranslatable(this); }

    void Translate() override
    {
        fText = GetLangText(100);
        ++translations;
        // The application object lives on the main thread, so its thread is the one to compare
        // with.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++offMainThread;
    }

    QString text() const { return fText; }

    int translations = 0;
    int offMainThread = 0;

private:
    QString fText;
};

} // namespace

// Tests the language table through its public functions, with language files, settings folder and
// registry all inside a temporary tree. The table is global state: init points it at a fresh tree
// and cleanup unloads it, so a test starts with nothing loaded and no stored choice. Some tests
// load by LoadLanguage, others rely on the first fetch doing it.
class tst_Languages : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempTree> fTree;

    // A language file in the language folder ("lang/") or the settings folder ("settings/").
    QString writeLanguage(const QString &relative, const QStringList &lines)
    {
        // UTF-8 with its byte-order mark; without one the file would read as Windows-1252.
        return fTree->file(
            relative,
            "\xef\xbb\xbf"
                + (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }

    // The signature leaves out the signature line itself, so the result can be put anywhere in the
    // lines without becoming wrong.
    QString signedLine(const QStringList &lines)
    {
        return QStringLiteral("Signature=") + GetLanguageSignature(lines);
    }

    // A log that does not exist reads as empty, so comparing with an empty array also covers the
    // case that nothing was ever logged.
    QByteArray missingLog() const
    {
        QFile log(GetMissingLangTextLogFile());
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    // The ids overlap on purpose: 1 and 100 are in both files, 2 and 5 only in English, 6 only in
    // German. That shows which file a text came from.
    void writeEnglishAndGerman()
    {
        writeLanguage(QStringLiteral("lang/lang_en.ini"),
                      {QStringLiteral("Language=English"),
                       QStringLiteral("1=One"),
                       QStringLiteral("2=Two"),
                       QStringLiteral("5=English only"),
                       QStringLiteral("100=Window")});
        writeLanguage(QStringLiteral("lang/lang_de.ini"),
                      {QStringLiteral("Language=Deutsch"),
                       QStringLiteral("Translator=Anna"),
                       QStringLiteral("1=Eins"),
                       QStringLiteral("6=Nur Deutsch"),
                       QStringLiteral("100=Fenster")});
    }

private Q_SLOTS:
    // Runs before each test and each data row, so rows do not see one another's files, log or
    // registry values.
    void init()
    {
        fTree = std::make_unique<TempTree>();
        QVERIFY(fTree->isValid());
        fTree->folder(QStringLiteral("lang"));
        // The variable is set before ResetProgramPaths is called, so that paths worked out from
        // then on can take it in.
        qputenv("ZELVO_SETTINGS_DIR", fTree->path(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        // The registry is a file in the tree, which keeps the tests away from the settings of the
        // user who runs them.
        Platform::SetRegistryFile(fTree->path(QStringLiteral("registry.ini")));
        SetLanguageFolder(fTree->path(QStringLiteral("lang")));
        // Two tests change the default locale; setting it here keeps their choice from reaching
        // the next test.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void cleanup()
    {
        // Must come before the tree is deleted, since it writes the current language code to the
        // registry file in there. It also unloads the language, so the next test's first fetch
        // loads again.
        FinalizeLanguages();
        SetLanguageFolder(QString());
        fTree.reset();
    }

    void englishUnderTheLanguage()
    {
        writeEnglishAndGerman();
        writeLanguage(QStringLiteral("lang/lang_fr.ini"), {QStringLiteral("1=Un")});
        // The last argument says whether registered windows are translated after the load; false
        // leaves them alone.
        QVERIFY(LoadLanguage(QStringLiteral("DE"), QStringLiteral("EN"), false));
        QCOMPARE(GetCurrentLanguageCode(), QStringLiteral("DE"));
        QCOMPARE(GetLangText(1), QStringLiteral("Eins"));
        QCOMPARE(GetLangText(5), QStringLiteral("English only"));
        QCOMPARE(GetLangText(6), QStringLiteral("Nur Deutsch"));
        // Id 0 stands for no text: it gives an empty string and not the message for a missing id.
        QCOMPARE(GetLangText(0), QString());
        QCOMPARE(GetLanguageTranslator(), QStringLiteral("Anna"));
        // The files have no version line, and this is the value reported then.
        QCOMPARE(GetLanguageVersion(), QStringLiteral("0.0.0.0"));

        // Each load starts from English again: nothing of German survives in French.
        QVERIFY(LoadLanguage(QStringLiteral("FR"), QStringLiteral("EN"), false));
        QCOMPARE(GetLangText(1), QStringLiteral("Un"));
        QCOMPARE(GetLangText(6), notFound(6));
        // The raw fetch returns an empty string for a missing id, where GetLangText returns its
        // message.
        QCOMPARE(GetLangRawText(6), QString());

        // A code without a file loads English and makes it the current code.
        QVERIFY(LoadLanguage(QStringLiteral("XX"), QStringLiteral("EN"), false));
        QCOMPARE(GetCurrentLanguageCode(), QStringLiteral("EN"));
        QCOMPARE(GetLangText(1), QStringLiteral("One"));
        QCOMPARE(GetCurrentLanguageFile(), fTree->path(QStringLiteral("lang/lang_en.ini")));
    }

    void escapes_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Copy files"
                               << "Copy files";
        // The file holds a backslash and an n; the text shown has a carriage return and a line
        // feed in their place.
        QTest::newRow("line break") << "one\\ntwo"
                                    << "one\r\ntwo";
        QTest::newRow("two breaks") << "a\\n\\nb"
                                    << "a\r\n\r\nb";
        // Four stored backslashes show as one, and so do the two of the next row, as if pairs were
        // halved again until one is left.
        QTest::newRow("four backslashes") << "a\\\\\\\\b"
                                          << "a\\b";
        QTest::newRow("two backslashes") << "C:\\\\Temp"
                                         << "C:\\Temp";
        // The file holds two backslashes and an n. The second one forms the line break with the n,
        // the first stays: x, backslash, break, y.
        QTest::newRow("backslash before n") << "x\\\\ny"
                                            << "x\\\r\ny";
        // A backslash before any letter but n, or at the end, is ordinary text.
        QTest::newRow("lone backslash") << "a\\tb\\"
                                        << "a\\tb\\";
        // The stored line is "7=a=b"; only its first equals sign parts id from text.
        QTest::newRow("equals in text") << "a=b"
                                        << "a=b";
    }
    void escapes()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        writeLanguage(QStringLiteral("lang/lang_en.ini"), {QStringLiteral("7=") + stored});
        // Nothing was loaded before, so this fetch loads English, as no choice is stored.
        QCOMPARE(GetLangText(7), shown);
        QCOMPARE(GetLangRawText(7), stored);
    }

    void missingTextLog()
    {
        writeLanguage(QStringLiteral("lang/lang_en.ini"), {QStringLiteral("1=One")});
        const QString log = GetMissingLangTextLogFile();
        QCOMPARE(QFileInfo(log).absolutePath(), fTree->path(QStringLiteral("settings")));
        // The log is named after the running program, here the test executable without its last
        // extension.
        QCOMPARE(QFileInfo(log).fileName(),
                 QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                     + QStringLiteral("Lang.Err"));

        QCOMPARE(GetLangText(500), notFound(500));
        QCOMPARE(GetLangText(500), notFound(500));
        QCOMPARE(GetLangText(0), QString());
        // Raw fetches of a missing id are not logged, so 502 does not appear in the log below, and
        // neither does 0.
        QCOMPARE(GetLangRawText(502), QString());
        QCOMPARE(GetLangText(501), notFound(501));
        // Ids outside the table are missing too, and touch nothing outside it.
        QCOMPARE(GetLangText(100001), notFound(100001));
        QCOMPARE(GetLangText(-3), notFound(-3));
        QCOMPARE(GetLangRawText(100001), QString());
        // Once per id and run; a new language does not log the same id again.
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        QCOMPARE(GetLangText(500), notFound(500));
        // The entries stand in the order of the first GetLangText for each id, with CRLF ends. The
        // repeated 500 has one line, even after the reload.
        QCOMPARE(missingLog(),
                 QByteArray("500=Unknown\r\n501=Unknown\r\n100001=Unknown\r\n-3=Unknown\r\n"));
    }

    void missingEnglish_data()
    {
        QTest::addColumn<bool>("loadFirst");
        QTest::newRow("failed load") << true;
        QTest::newRow("failed first fetch") << false;
    }
    void missingEnglish()
    {
        // No language file at all: no exception, every text is missing, and the failed load is
        // kept: fetches neither load again nor see a file written later, until a load on purpose.
        QFETCH(bool, loadFirst);
        // German is the stored choice, so that the row without a load tries German, then English,
        // and finds neither.
        Platform::WriteRegistryValue(
            kLanguageKey, QStringLiteral("Language"), QStringLiteral("DE"));
        // Not translated at once, so its count stays 0 until a load really notifies the windows.
        TestWindow window(false);
        if (loadFirst)
            QVERIFY(!LoadLanguage(QStringLiteral("DE"), QStringLiteral("EN"), true));
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(GetLangText(1), notFound(1));
        // The file comes after the failure. If the second loop found "Eins", fetches would be
        // trying to load again.
        writeLanguage(QStringLiteral("lang/lang_de.ini"), {QStringLiteral("1=Eins")});
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(GetLangText(1), notFound(1));
        // After the failure the code is English, although German was asked for.
        QCOMPARE(GetCurrentLanguageCode(), QStringLiteral("EN"));
        // Two thousand fetches of id 1 leave a single line.
        QCOMPARE(missingLog(), QByteArray("1=Unknown\r\n"));
        QCOMPARE(window.translations, 0);

        // The code REGISTRY stands for the stored choice, here DE. A load on purpose looks at the
        // folder again and now finds the German file.
        QVERIFY(LoadLanguage(QStringLiteral("REGISTRY"), QStringLiteral("EN"), true));
        QCOMPARE(GetLangText(1), QStringLiteral("Eins"));
        QCOMPARE(window.translations, 1);
        // English stays empty for the run: an id only English would have is missing.
        QCOMPARE(GetLangText(2), notFound(2));
    }

    // Placeholders are filled in order whatever their letter; what has no arg stays, what has
    // no placeholder is dropped.
    void formatLangText_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("in order") << "%s does not fit into %s" << QStringList{"a", "b"}
                                  << "a does not fit into b";
        // Arguments are strings throughout, so %d takes "12" just as %s would.
        QTest::newRow("number") << "%d items in %s" << QStringList{"12", "/x"} << "12 items in /x";
        QTest::newRow("upper case") << "%S and %D" << QStringList{"a", "7"} << "a and 7";
        QTest::newRow("more args") << "Folder: %s" << QStringList{"/x", "extra"} << "Folder: /x";
        QTest::newRow("fewer args")
            << "Delete %d items from %s?" << QStringList{"3"} << "Delete 3 items from %s?";
        QTest::newRow("no args") << "%s here" << QStringList{} << "%s here";
        // A doubled percent sign becomes one and uses up no argument.
        QTest::newRow("percent") << "100%% of %s" << QStringList{"/x"} << "100% of /x";
        // The pair of percent signs is read first, so the s behind it is plain text and the
        // argument goes to the real placeholder.
        QTest::newRow("percent before s") << "%%s %s" << QStringList{"a"} << "%s a";
        // Filled-in text is not searched for placeholders; otherwise "b" would land in the first
        // argument's "%s" and the second place would stay open.
        QTest::newRow("arg not formatted again") << "%s, %s" << QStringList{"%s", "b"} << "%s, b";
        // %1, %x and a percent sign at the end are no placeholders; they stay, and the argument is
        // dropped.
        QTest::newRow("other letters") << "%1 %x 50%" << QStringList{"a"} << "%1 %x 50%";
    }
    void formatLangText()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        QCOMPARE(FormatLangText(format, args), expected);
        // Rows with a single argument also go through FormatLangArg, which must give the same
        // text.
        if (args.size() == 1)
            QCOMPARE(FormatLangArg(format, args.first()), expected);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("code");
        QTest::newRow("lower") << QStringList{"/lang:de"} << true << "DE";
        QTest::newRow("upper prefix") << QStringList{"/LANG:de"} << true << "DE";
        QTest::newRow("mixed") << QStringList{"/tmp", "/Lang:De"} << true << "DE";
        QTest::newRow("first one counts") << QStringList{"/lang:nl", "/lang:de"} << true << "NL";
        // The switch must begin the parameter; further inside it is not recognised.
        QTest::newRow("not at the start") << QStringList{"x/lang:de"} << false << "";
        // Without the switch nothing is loaded, and asking for the current code gives an empty
        // string and does not load either.
        QTest::newRow("none") << QStringList{} << false << "";
        // No code after the colon means the locale's language, which the test sets to Dutch.
        QTest::newRow("bare is the locale") << QStringList{"/lang:"} << true << "NL";
        // There is no file for ZZ, so English is loaded, and the call still reports a load.
        QTest::newRow("unknown code falls back") << QStringList{"/lang:zz"} << true << "EN";
    }
    void commandLine()
    {
        QFETCH(QStringList, params);
        QFETCH(bool, loaded);
        QFETCH(QString, code);
        writeEnglishAndGerman();
        writeLanguage(QStringLiteral("lang/lang_nl.ini"), {QStringLiteral("1=Een")});
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
        QCOMPARE(LoadLanguageFromCommandLine(params, QStringLiteral("EN"), true), loaded);
        QCOMPARE(GetCurrentLanguageCode(), code);
    }

    void localeCode_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("code");
        QTest::newRow("english") << QLocale(QLocale::English, QLocale::UnitedStates) << "EN";
        // The region makes no difference here: Dutch in Belgium gives NL like Dutch in the
        // Netherlands.
        QTest::newRow("dutch") << QLocale(QLocale::Dutch, QLocale::Belgium) << "NL";
        // Windows abbreviates Japanese as JPN, so the code is JP and not the ISO code JA; Chinese
        // gives CH and not ZH in the same way.
        QTest::newRow("japanese") << QLocale(QLocale::Japanese) << "JP";
        QTest::newRow("chinese") << QLocale(QLocale::Chinese, QLocale::Taiwan) << "CH";
        QTest::newRow("c locale") << QLocale::c() << "EN";
    }
    void localeCode()
    {
        // The codes follow Windows' language abbreviations, which name the language files.
        QFETCH(QLocale, locale);
        QFETCH(QString, code);
        QLocale::setDefault(locale);
        QCOMPARE(GetLocaleLanguageCode(), code);
    }

    void languageList()
    {
        writeEnglishAndGerman();
        writeLanguage(QStringLiteral("lang/lang_nl.ini"), {QStringLiteral("Language=Nederlands")});
        QStringList german = {QStringLiteral("Language=Deutsch"), QStringLiteral("1=Eins")};
        // The signature is worked out before the line is inserted, and replaces nothing in the
        // signed text.
        german.insert(1, signedLine(german));
        writeLanguage(QStringLiteral("lang/lang_de.ini"), german);
        QStringList french = {QStringLiteral("Language=Fran\u00e7ais"), QStringLiteral("1=Un")};
        french.append(signedLine(french));
        // The signature no longer fits the changed text, so the name gets "(Beta)" in the list,
        // though the file can still be loaded.
        french[1] = QStringLiteral("1=Une"); // changed after signing
        writeLanguage(QStringLiteral("lang/LANG_FR.INI"), french);
        // Italian has no signature and is marked "(Beta)"; English and Dutch have none either and
        // are listed plainly.
        writeLanguage(QStringLiteral("lang/lang_ita.ini"), {QStringLiteral("Language=Italiano")});
        // Does not match the .ini ending, so Russian is missing from the list.
        writeLanguage(QStringLiteral("lang/lang_ru.txt"), {QStringLiteral("Language=Russian")});
        QStringList spanish = {QStringLiteral("Language=Espa\u00f1ol"), QStringLiteral("1=Uno")};
        spanish.append(signedLine(spanish));
        // A file in the settings folder is a user language: its name gets "(user)", and its code a
        // star.
        writeLanguage(QStringLiteral("settings/lang_es.ini"), spanish);

        QVERIFY(LoadLanguage(QStringLiteral("DE"), QStringLiteral("EN"), false));
        QStringList names;
        // The result is the position of the current language in the list: 0 for Deutsch here, 5
        // for the Spanish file at the end.
        QCOMPARE(GetLanguageList(names), 0);
        // The languages of the language folder come first, sorted by name, and the user's follow
        // them.
        QCOMPARE(names,
                 QStringList({QStringLiteral("Deutsch"),
                              QStringLiteral("English"),
                              QStringLiteral("Fran\u00e7ais (Beta)"),
                              QStringLiteral("Italiano (Beta)"),
                              QStringLiteral("Nederlands"),
                              QStringLiteral("Espa\u00f1ol (user)")}));
        QCOMPARE(GetCurrentLanguageName(), QStringLiteral("Deutsch"));
        QCOMPARE(GetLanguageNameOfCode(QStringLiteral("IT")), QStringLiteral("Italiano (Beta)"));

        // A file named with more than two letters is listed under two, and that code has no file.
        QVERIFY(LoadLanguageByName(QStringLiteral("Italiano (Beta)"), QStringLiteral("EN"), false));
        // The name leads to the code IT, but the file is lang_ita.ini and not lang_it.ini, so the
        // load falls back to English.
        QCOMPARE(GetCurrentLanguageCode(), QStringLiteral("EN"));
        // File names in any letter case are found.
        QVERIFY(LoadLanguageByName(
            QStringLiteral("Fran\u00e7ais (Beta)"), QStringLiteral("EN"), false));
        QCOMPARE(GetLangText(1), QStringLiteral("Une"));
        QVERIFY(
            LoadLanguageByName(QStringLiteral("Espa\u00f1ol (user)"), QStringLiteral("EN"), false));
        QCOMPARE(GetCurrentLanguageCode(), QStringLiteral("ES*"));
        QCOMPARE(GetLangText(1), QStringLiteral("Uno"));
        // English also lies under a user language: the Spanish file has no text 100.
        QCOMPARE(GetLangText(100), QStringLiteral("Window"));
        QCOMPARE(GetLanguageList(names), 5);
    }

    void signature()
    {
        const QStringList lines = {QStringLiteral("Language=Test"), QStringLiteral("1=\u010caj")};
        const QString signature = GetLanguageSignature(lines);
        QCOMPARE(signature.size(), 32);
        QVERIFY(signature == signature.toUpper());
        // The signature line itself, wherever it stands and however its name is written, is not
        // signed; characters beyond ASCII count as "?".
        QCOMPARE(GetLanguageSignature({QStringLiteral("signature=0123"), lines[0], lines[1]}),
                 signature);
        // The c with a caron counts as "?", so both files get the same signature, while a plain C
        // gives another.
        QCOMPARE(GetLanguageSignature({lines[0], QStringLiteral("1=?aj")}), signature);
        QVERIFY(GetLanguageSignature({lines[0], QStringLiteral("1=Caj")}) != signature);
        // The order of the lines is part of what is signed.
        QVERIFY(GetLanguageSignature({lines[1], lines[0]}) != signature);
    }

    void storedChoice()
    {
        writeEnglishAndGerman();
        // The first fetch loads the stored choice.
        Platform::WriteRegistryValue(
            kLanguageKey, QStringLiteral("Language"), QStringLiteral("DE"));
        QCOMPARE(GetLangText(1), QStringLiteral("Eins"));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        // Writes the current code to the registry and unloads the language, so EN replaces the DE
        // stored above.
        FinalizeLanguages();
        QCOMPARE(Platform::ReadRegistryString(kLanguageKey, QStringLiteral("Language")),
                 QStringLiteral("EN"));
        // A run that loaded nothing keeps the stored choice.
        FinalizeLanguages();
        QCOMPARE(Platform::ReadRegistryString(kLanguageKey, QStringLiteral("Language")),
                 QStringLiteral("EN"));
        // Without a stored choice English is loaded.
        Platform::DeleteRegistryValue(kLanguageKey, QStringLiteral("Language"));
        // The language was unloaded, so this fetch loads anew and finds no stored choice.
        QCOMPARE(GetLangText(1), QStringLiteral("One"));
        QCOMPARE(GetCurrentLanguageCode(), QStringLiteral("EN"));
    }

    void fileEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // No mark, so the bytes are read as Windows-1252, where 0x80 is the euro sign. The last
        // line counts although it has no end.
        QTest::newRow("ansi") << QByteArray("1=caf\xe9\r\n2=\x80")
                              << QStringList{"1=caf\u00e9", "2=\u20ac"};
        // The literal is split after the mark because a hex escape takes in all hex digits that
        // follow: the 1 would become part of \xbf.
        QTest::newRow("utf-8") << QByteArray("\xef\xbb\xbf"
                                             "1=caf\xc3\xa9\n")
                               << QStringList{"1=caf\u00e9"};
        // The size is given because the data holds zero bytes: 2 for the mark and 2 for each of
        // the five characters make 12.
        QTest::newRow("utf-16le") << QByteArray("\xff\xfe"
                                                "1\0=\0\xe9\0\r\0\n\0",
                                                12)
                                  << QStringList{"1=\u00e9"};
        // Split because \0 followed by a 1 would be read as one octal escape. The mark and three
        // characters make 8 bytes.
        QTest::newRow("utf-16be") << QByteArray("\xfe\xff\0"
                                                "1\0=\0\xe9",
                                                8)
                                  << QStringList{"1=\u00e9"};
        // A lone CR, a lone LF and CRLF each end one line, and the empty line between two CRLF
        // pairs is kept.
        QTest::newRow("line ends")
            << QByteArray("a\rb\nc\r\n\r\nd") << QStringList{"a", "b", "c", "", "d"};
        // An empty file reads successfully and has no lines, not one empty line.
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }
    void fileEncodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QStringList read;
        QVERIFY(ReadLanguageLines(fTree->file(QStringLiteral("x.ini"), bytes), read));
        QCOMPARE(read, lines);
        QVERIFY(!ReadLanguageLines(fTree->path(QStringLiteral("missing.ini")), read));
    }

    void keyLines()
    {
        writeLanguage(QStringLiteral("lang/lang_en.ini"),
                      {QStringLiteral("language=English"),
                       QStringLiteral("VERSION=1.2.3.4"),
                       QStringLiteral("Version=9.9.9.9"),
                       QStringLiteral("Translator"),
                       QStringLiteral("x=not a text"),
                       QStringLiteral("3=first"),
                       QStringLiteral("3=second")});
        // This question loads the language by itself. Key names match in any letter case, and the
        // first version line wins, unlike a text id, where the last one wins.
        QCOMPARE(GetLanguageVersion(), QStringLiteral("1.2.3.4"));
        // A key without an equals sign has no value.
        QCOMPARE(GetLanguageTranslator(), QString());
        QCOMPARE(GetLangText(3), QStringLiteral("second"));
        QStringList names;
        QCOMPARE(GetLanguageList(names), 0);
        QCOMPARE(names, QStringList{QStringLiteral("English")});
    }

    void editAndSaveUserLanguage()
    {
        writeEnglishAndGerman();
        QVERIFY(LoadLanguage(QStringLiteral("DE"), QStringLiteral("EN"), false));
        // Takes the stored form, with a backslash and an n for the break, as a language file would
        // have it.
        SetLangText(7, QStringLiteral("Sieben\\nZeilen"));
        QCOMPARE(GetLangText(7), QStringLiteral("Sieben\r\nZeilen"));
        // An empty text takes the id out of the table; the English text does not come back in its
        // place.
        SetLangText(1, QString());
        QCOMPARE(GetLangText(1), notFound(1));
        SetLanguageValue(QStringLiteral("Translator"), QStringLiteral("Ben"));
        QStringList lines;
        AssignLanguageStrings(lines, false);
        QVERIFY(lines.contains(QStringLiteral("7=Sieben\\nZeilen")));
        QVERIFY(lines.contains(QStringLiteral("Translator=Ben")));
        QVERIFY(!lines.contains(QStringLiteral("1=Eins")));
        // With true the lines are those of English, untouched by the edits: text 1 is still there.
        AssignLanguageStrings(lines, true);
        QVERIFY(lines.contains(QStringLiteral("1=One")));

        TestWindow window;
        // The star saves the current language as the user's own: DE becomes DE*, in a file in the
        // settings folder whose name has no star.
        QVERIFY(SaveUserLanguage(QStringLiteral("*"), QStringLiteral("Mein Deutsch")));
        QCOMPARE(window.translations, 2); // the saved language is loaded with notification
        QCOMPARE(GetCurrentLanguageCode(), QStringLiteral("DE*"));
        QCOMPARE(GetCurrentLanguageName(), QStringLiteral("Mein Deutsch (user)"));
        QCOMPARE(GetLangText(7), QStringLiteral("Sieben\r\nZeilen"));
        QCOMPARE(GetLanguageTranslator(), QStringLiteral("Ben"));
        const QByteArray saved = fTree->read(QStringLiteral("settings/lang_de.ini"));
        // Saved files are UTF-16LE with their mark, whatever encoding the language was loaded
        // from; here it was UTF-8.
        QVERIFY(saved.startsWith("\xff\xfe"));
        // The size is given because of the zero bytes: CR and LF take two bytes each.
        QVERIFY(saved.endsWith(QByteArray("\r\0\n\0", 4)));
        // Saving again under "*" keeps a single "*".
        QVERIFY(SaveUserLanguage(QStringLiteral("*"), QString()));
        QCOMPARE(GetCurrentLanguageCode(), QStringLiteral("DE*"));

        // A folder that cannot be made: nothing written, nothing reloaded.
        fTree->file(QStringLiteral("blocker"));
        // "blocker" is a plain file, so no folder can be made below it. A code without the star is
        // saved to the language folder, which is why that is the one redirected.
        SetLanguageFolder(fTree->path(QStringLiteral("blocker/sub")));
        QVERIFY(!SaveUserLanguage(QStringLiteral("QQ"), QString()));
        QCOMPARE(GetCurrentLanguageCode(), QStringLiteral("DE*"));
    }

    void retranslation()
    {
        writeEnglishAndGerman();
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), true));
        // The constructor translates at once: that is the first of the two translations counted
        // below.
        TestWindow window;
        QCOMPARE(window.text(), QStringLiteral("Window"));
        QVERIFY(LoadLanguage(QStringLiteral("DE"), QStringLiteral("EN"), true));
        QCOMPARE(window.text(), QStringLiteral("Fenster"));
        QCOMPARE(window.translations, 2);
        // Loaded without notice, so the window keeps its German text and its count.
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        QCOMPARE(window.translations, 2);
        {
            TestWindow second;
            TranslateAll();
            QCOMPARE(window.translations, 3);
            // One translation from its constructor and one from TranslateAll.
            QCOMPARE(second.translations, 2);
        }
        TranslateAll(); // the destroyed window has left the list
        QCOMPARE(window.translations, 4);
    }

    void firstFetchOnAWorker()
    {
        // A worker's first fetch loads the language; the windows are retranslated on the main
        // thread.
        writeEnglishAndGerman();
        Platform::WriteRegistryValue(
            kLanguageKey, QStringLiteral("Language"), QStringLiteral("DE"));
        // Starts without a text, so that "Fenster" can come only from the load on the worker.
        TestWindow window(false);
        QString fetched;
        std::thread worker([&fetched] { fetched = GetLangText(1); });
        // The main thread is blocked here, so a worker that waited for the windows to be
        // translated would hang the test.
        worker.join();
        QCOMPARE(fetched, QStringLiteral("Eins"));
        // Waits with the event loop running, which lets work queued for the main thread take
        // place.
        QTRY_COMPARE(window.text(), QStringLiteral("Fenster"));
        QCOMPARE(window.offMainThread, 0);
    }

    void readersDuringReloads()
    {
        // Readers on other threads always see one whole language while the main thread switches.
        QStringList english;
        QStringList german;
        for (int id = 1; id <= 200; ++id) {
            // Both places of %1 get the id, as in "7=en7", so a text returned for the wrong id is
            // noticed as well.
            english.append(QStringLiteral("%1=en%1").arg(id));
            german.append(QStringLiteral("%1=de%1").arg(id));
        }
        writeLanguage(QStringLiteral("lang/lang_en.ini"), english);
        writeLanguage(QStringLiteral("lang/lang_de.ini"), german);
        // Loaded before the readers start, so that they have a complete table from their first
        // fetch on.
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));

        std::atomic<bool> stop = false;
        std::atomic<int> bad = 0;
        std::atomic<int> reads = 0;
        std::vector<std::thread> readers;
        for (int t = 0; t < 3; ++t) {
            // The readers use the local variables by reference, so they are joined below before
            // these go out of scope.
            readers.emplace_back([&] {
                while (!stop) {
                    for (int id = 1; id <= 200; ++id) {
                        const QString text = GetLangText(id);
                        const QString number = QString::number(id);
                        // Either language is right, as a switch may come between any two fetches;
                        // anything else, such as the message for a missing text, is counted.
                        if (text != QStringLiteral("en") + number
                            && text != QStringLiteral("de") + number)
                            ++bad;
                        ++reads;
                    }
                }
            });
        }
        // Even rounds load German and odd ones English, so every load really changes the language.
        for (int i = 0; i < 40; ++i)
            QVERIFY(LoadLanguage(
                i % 2 ? QStringLiteral("EN") : QStringLiteral("DE"), QStringLiteral("EN"), false));
        // Loads may be over before the readers have done much; this waits until enough fetches
        // were made.
        QTRY_VERIFY(reads > 2000);
        stop = true;
        for (std::thread &reader : readers)
            reader.join();
        QCOMPARE(bad.load(), 0);
        // Both languages have all 200 ids, so a single log entry would mean that a reader met a
        // half-filled table.
        QCOMPARE(missingLog(), QByteArray());
    }
};

// The windows here are plain ITranslatable objects, so a core application with its event loop is
// enough and no display is needed.
QTEST_GUILESS_MAIN(tst_Languages)
#include "tst_languages.moc"
