// The operation type table: names, texts that follow the language, icon names of both designs,
// colours and the scaled image list.
#include "controls/icons/thiresicon.h"
#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/toperationtypesmodule.h"
#include "foundation/tzelvocolors.h"
#include "platform/registrystore.h"
#include "tests/common/temptree.h"

#include <QTest>

#include <memory>

// Checks the operation type table together with the modules that read it: languages, named
// colours, icon libraries and image lists. initTestCase() points settings, registry and language
// files at a temporary folder before the first test. The tests share process-wide state, namely
// the current language, the design of the global icon library and the screen scale. A test that
// changes one of these sets it back to English, the standard design or 96 dpi, because other tests
// count on those values.
class tst_OperationTypes : public QObject
{
    Q_OBJECT

private:
    // Owns the temporary folder for the whole run. It is released with the test object, thus after
    // cleanupTestCase() has let go of the language folder.
    std::unique_ptr<TempTree> fTree;

    // Writes the lines as UTF-8 with a byte order mark and CRLF line ends, the last line included.
    void writeLanguage(const QString &relative, const QStringList &lines)
    {
        fTree->file(relative,
                    "\xef\xbb\xbf"
                        + (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }

private Q_SLOTS:
    void initTestCase()
    {
        fTree = std::make_unique<TempTree>();
        // The variable has to be set before the program paths are reset, so that paths worked out
        // afterwards see it.
        qputenv("ZELVO_SETTINGS_DIR", fTree->path(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        Platform::SetRegistryFile(fTree->path(QStringLiteral("registry.ini")));
        writeLanguage(QStringLiteral("lang/lang_en.ini"),
                      {QStringLiteral("Language=English"),
                       QStringLiteral("40083=Copy"),
                       QStringLiteral("40097=Copying"),
                       QStringLiteral("40053=Synchronize"),
                       QStringLiteral("40629=Synchronizing"),
                       QStringLiteral("40630=Synchronize %s"),
                       QStringLiteral("40086=Compress")});
        // German has only two of the numbered texts. The gap at 40097 is needed:
        // textsFollowTheLanguage() uses it to see the English text show through.
        writeLanguage(QStringLiteral("lang/lang_de.ini"),
                      {QStringLiteral("Language=Deutsch"),
                       QStringLiteral("40083=Kopieren"),
                       QStringLiteral("40053=Abgleichen")});
        SetLanguageFolder(fTree->path(QStringLiteral("lang")));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
    }

    void cleanupTestCase()
    {
        FinalizeLanguages();
        SetLanguageFolder(QString());
    }

    void namesAndColours()
    {
        // The table's name need not match the enumerator: otArchive is called "Compress".
        QCOMPARE(OperationTypeText(otArchive, ottName), QStringLiteral("Compress"));
        // The name finds the type's colour in the named colours.
        QCOMPARE(ZelvoColors()->GetColor(OperationTypeText(otArchive, ottName)),
                 OperationTypeColors[otArchive]);
        // The number is spelled out here so that a change made to the table and the named colours
        // alike is still noticed.
        QCOMPARE(ZelvoColors()->GetColor(QStringLiteral("Compress")), TColor(6146783));
        QCOMPARE(OperationTypeText(otFileList, ottName), QStringLiteral("FileList"));

        // The new text file has no name, no texts, no icon and no colour entry.
        QCOMPARE(OperationTypeText(otNewTextFile, ottName), QString());
        // ottName was checked just above, so the loop starts at ottTitle. It relies on the text
        // kinds up to ottIconName having consecutive values.
        for (int t = ottTitle; t <= ottIconName; ++t)
            QCOMPARE(OperationTypeText(otNewTextFile, TZelvoOperationTextType(t)), QString());
        // Entries 0 to 18 are the other types, in order, with their title texts and colours.
        for (int type = 0; type < otNewTextFile; ++type) {
            // The operation type itself serves as the index into the named colours, so both lists
            // must keep the same order.
            QCOMPARE(ZelvoColors()->NameByIndex(type),
                     QString::fromLatin1(OperationTypeNames[type]));
            QCOMPARE(ZelvoColors()->GetDefaultColorByIndex(type), OperationTypeColors[type]);
        }
        // As the new text file has no colour entry, its number already belongs to the first colour
        // after the types.
        QCOMPARE(ZelvoColors()->NameByIndex(otNewTextFile), QStringLiteral("Background"));
        QCOMPARE(ZelvoColors()->PrettyNameByIndex(otCopy), QStringLiteral("Copy"));
    }

    void textsFollowTheLanguage()
    {
        QCOMPARE(OperationTypeText(otCopy, ottTitle), QStringLiteral("Copy"));
        QCOMPARE(OperationTypeText(otCopy, ottAction), QStringLiteral("Copy"));
        QCOMPARE(OperationTypeText(otCopy, ottProgress), QStringLiteral("Copying"));
        // The placeholder comes back unfilled; putting a name in is left to the caller. A type
        // without a text for several items gives an empty string.
        QCOMPARE(OperationTypeText(otSynchronize, ottDialogSingle),
                 QStringLiteral("Synchronize %s"));
        QCOMPARE(OperationTypeText(otSynchronize, ottDialogMultiple), QString());

        // The images module keeps the texts translated: a change of language fetches them again.
        QVERIFY(OperationTypeImages());
        // The module was fetched before this switch, so its stored texts are English and must be
        // replaced: 40083 turns from "Copy" into "Kopieren".
        QVERIFY(LoadLanguage(QStringLiteral("DE"), QStringLiteral("EN"), true));
        QCOMPARE(OperationTypeText(otCopy, ottTitle), QStringLiteral("Kopieren"));
        QCOMPARE(OperationTypeText(otSynchronize, ottAction), QStringLiteral("Abgleichen"));
        // English lies under the language.
        QCOMPARE(OperationTypeText(otCopy, ottProgress), QStringLiteral("Copying"));
        // Back to English, which the other tests expect.
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), true));
        QCOMPARE(OperationTypeText(otCopy, ottTitle), QStringLiteral("Copy"));
    }

    void iconNames()
    {
        // The test program's folder holds no icon library: the standard design is loaded.
        QVERIFY(!GlobalIconLibrary()->Flat());
        QCOMPARE(OperationTypeText(otDelete, ottIconName), QStringLiteral("Alert"));
        QCOMPARE(OperationTypeText(otArchive, ottIconName), QStringLiteral("Compresspack"));
        // The icon name is chosen at the time of the call by the design of the global library: the
        // same type gives "Alert" before this line and "Warning" after it.
        GlobalIconLibrary()->SetFlat(true);
        QCOMPARE(OperationTypeText(otDelete, ottIconName), QStringLiteral("Warning"));
        QCOMPARE(OperationTypeText(otNewFolder, ottIconName), QStringLiteral("favourite"));
        QCOMPARE(OperationTypeText(otCreateISO, ottIconName), QStringLiteral("Drive"));
        GlobalIconLibrary()->SetFlat(false);
        // Every icon name of the table has a picture in both designs.
        TZelvoIconLibrary standard, flat;
        // Two local libraries hold both designs side by side, so the global one stays as it is.
        standard.LoadBuiltInPictures(false);
        flat.LoadBuiltInPictures(true);
        // Stops before the new text file, which has no icon name to look up.
        for (int type = 0; type < otNewTextFile; ++type) {
            for (int design = 0; design < 2; ++design) {
                const QString name = QString::fromLatin1(OperationTypeIconNames[type][design]);
                // Each name is looked up in both libraries, not just its own design's. A name from
                // the standard column must therefore also exist among the flat pictures, and the
                // other way round.
                QVERIFY2(standard.GetIcon(name, ic32) && flat.GetIcon(name, ic32),
                         qPrintable(name));
            }
        }
    }

    void scaleFactors_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("factor");
        QTest::newRow("96") << 96 << 1;
        QTest::newRow("120: 1.25") << 120 << 1;
        // The factor is dpi / 96 rounded to a whole number, with ties going to the even one: 144 /
        // 96 = 1.5 gives 2, and 240 / 96 = 2.5 also gives 2, where rounding up would give 3.
        QTest::newRow("144: 1.5 to even") << 144 << 2;
        QTest::newRow("192") << 192 << 2;
        QTest::newRow("240: 2.5 to even") << 240 << 2;
        QTest::newRow("288") << 288 << 3;
        // 40 / 96 is about 0.42 and would round to 0; the factor never goes below 1 here, since a
        // picture of size 0 would be useless.
        QTest::newRow("low density") << 40 << 1;
    }

    void scaleFactors()
    {
        QFETCH(int, dpi);
        QFETCH(int, factor);
        QCOMPARE(TOperationTypesModule::ScaleFactor(dpi, 96), factor);
    }

    // The pictures are the standard design's whichever design the global set shows.
    void imagesOfTheStandardDesign_data()
    {
        QTest::addColumn<bool>("globalFlat");
        QTest::newRow("global standard") << false;
        QTest::newRow("global flat") << true;
    }
    void imagesOfTheStandardDesign()
    {
        QFETCH(bool, globalFlat);
        // The row's design must be in place before the module is constructed, as the test asks
        // whether construction depends on it. The standard design returns right after, ahead of
        // the comparisons, so that a failing one cannot leave the flat design behind.
        QVERIFY(GlobalIconLibrary()->LoadBuiltInPictures(globalFlat));
        TOperationTypesModule module;
        QVERIFY(GlobalIconLibrary()->LoadBuiltInPictures(false));
        TZelvoIconLibrary standard;
        QVERIFY(standard.LoadBuiltInPictures(false));
        // The new text file has no entry in the icon name table, so its picture "TextNew" is named
        // here.
        for (int type : {int(otCopy), int(otDelete), int(otArchive), int(otNewTextFile)}) {
            const QString name = type == otNewTextFile
                                     ? QStringLiteral("TextNew")
                                     : QString::fromLatin1(OperationTypeIconNames[type][0]);
            // QImage counts images of different pixel formats as unequal, so both sides are
            // converted to one format first.
            QCOMPARE(module.ImageList1()->Image(type).convertToFormat(QImage::Format_ARGB32),
                     standard.GetIcon(name, ic16)->Handle().convertToFormat(QImage::Format_ARGB32));
        }
    }

    void imageListsScaled()
    {
        // The scale matters only while the module is built: 144 dpi gives factor 2. It goes back
        // to 96 at once, and the lists must keep the sizes they were made with.
        InitDpiScaling(144);
        TOperationTypesModule module;
        InitDpiScaling(96);
        QCOMPARE(module.ImageList1()->Count(), ZelvoOperationTypeCount);
        // The first list stays at 16 pixels whatever the scale; the second has 16 * 2 = 32.
        QCOMPARE(module.ImageList1()->Width(), 16);
        QCOMPARE(module.ImageList2()->Count(), ZelvoOperationTypeCount);
        QCOMPARE(module.ImageList2()->Width(), 32);
        for (int i = 0; i < ZelvoOperationTypeCount; ++i) {
            const QImage small = module.ImageList1()->Image(i);
            const QImage large = module.ImageList2()->Image(i);
            QCOMPARE(large.size(), QSize(32, 32));
            // The scaled picture keeps its transparency: corners stay clear where the small
            // picture's corners are clear, and something is drawn.
            QCOMPARE(qAlpha(large.pixel(0, 0)) == 0, qAlpha(small.pixel(0, 0)) == 0);
            // Counts pixels that are more than half opaque. Over 40 of the 32 * 32 = 1024 are
            // required, which an empty or nearly clear picture cannot reach; a failure names the
            // index of the type.
            int opaque = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    opaque += qAlpha(large.pixel(x, y)) > 128 ? 1 : 0;
            QVERIFY2(opaque > 40, qPrintable(QString::number(i)));
        }
    }
};

// The pictures are compared as QImage, which needs no window system, so a main without a GUI is
// enough.
QTEST_GUILESS_MAIN(tst_OperationTypes)
#include "tst_operationtypes.moc"
