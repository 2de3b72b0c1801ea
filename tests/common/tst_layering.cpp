// Arrows point down only: every quoted include of a source file must name a folder its layer
// may use. A higher service reaches a lower layer through an interface or registry instead.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Tiers from the bottom; folders of one tier do not use each other.
const QList<QStringList> kTiers = {
    {QStringLiteral("platform")},
    {QStringLiteral("controls/icons")},
    {QStringLiteral("foundation")},
    {QStringLiteral("filesystem")},
    {QStringLiteral("operations")},
    {QStringLiteral("audio")},
    {QStringLiteral("archives"), QStringLiteral("specialops")},
    {QStringLiteral("controls")},
    {QStringLiteral("grid")},
    {QStringLiteral("panel")},
    {QStringLiteral("viewers"), QStringLiteral("tools")},
    {QStringLiteral("options")},
    {QStringLiteral("mainwindow")},
    {QStringLiteral("app")},
};

// The index in kTiers, so 0 is the bottom, or -1 for a folder not listed. The table holds no "/ui"
// names, so callers strip that suffix first.
int tierOf(const QString &folder)
{
    for (int i = 0; i < kTiers.size(); ++i) {
        if (kTiers[i].contains(folder))
            return i;
    }
    return -1;
}

// The layer a path belongs to: "foundation/ui/x.h" -> "foundation/ui".
QString layerOf(const QString &path)
{
    // Tested before the split, which would yield "controls" (tier 7) for an icon header that
    // belongs to tier 1, and foundation could then no longer include it.
    if (path.startsWith(QStringLiteral("controls/icons/")))
        return QStringLiteral("controls/icons");
    const QStringList parts = path.split(u'/');
    // Three parts are needed so that "ui" is a folder with something in it. Other subfolders count
    // as part of their top folder: "panel/x/y.h" gives "panel".
    if (parts.size() >= 3 && parts[1] == u"ui")
        return parts[0] + QStringLiteral("/ui");
    return parts.first();
}

// Decides whether layer from may include layer to, both named as layerOf returns them. The special
// cases for ui libraries must come before the tier comparison at the end, which would answer some
// of them differently.
bool mayInclude(const QString &from, const QString &to)
{
    if (from == to)
        return true;
    const bool fromUi = from.endsWith(QStringLiteral("/ui"));
    const bool toUi = to.endsWith(QStringLiteral("/ui"));
    // A ui library has the tier of its engine: "operations/ui" becomes "operations", tier 4.
    const QString fromFolder = fromUi ? from.chopped(3) : from;
    const QString toFolder = toUi ? to.chopped(3) : to;
    const int fromTier = tierOf(fromFolder);
    const int toTier = tierOf(toFolder);
    const int controlsTier = tierOf(QStringLiteral("controls"));
    // An unlisted folder on either side is refused, so sources() filters out foreign targets
    // before it asks.
    if (fromTier < 0 || toTier < 0)
        return false;
    // Both sides have the same tier here, so the final comparison would refuse this. The reverse,
    // an engine using its own ui library, is refused at every tier.
    if (fromUi && toFolder == fromFolder)
        return true; // a ui library uses its own engine
    // Engines below the controls never use widgets: their dialogs live in their ui library.
    if (toUi && !fromUi && fromTier < controlsTier)
        return false;
    // The ui libraries of the engines may use the painted controls.
    if (fromUi && toFolder == QStringLiteral("controls")
        && fromTier > tierOf(QStringLiteral("foundation")))
        return true;
    // Strictly lower, which keeps folders of one tier apart: archives and specialops are both 6,
    // and 6 < 6 is false.
    return toTier < fromTier;
}

} // namespace

// Checks the layer rules on fixed pairs of names, then applies them to the source tree, and
// separately checks what moc reads in the configured build.
class tst_Layering : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before table() and runs table() once for each row. The column names and
    // types must match the QFETCH lines there.
    void table_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("down") << "filesystem"
                              << "foundation" << true;
        QTest::newRow("up") << "foundation"
                            << "filesystem" << false;
        QTest::newRow("same tier") << "archives"
                                   << "specialops" << false;
        QTest::newRow("audio below the special operations") << "specialops"
                                                            << "audio" << true;
        QTest::newRow("audio uses no special operation") << "audio"
                                                         << "specialops" << false;
        // Tier 2 is below tier 4, so only the rule that keeps engines away from widgets refuses
        // this pair.
        QTest::newRow("engine to widgets") << "operations"
                                           << "foundation/ui" << false;
        QTest::newRow("ui to own engine") << "operations/ui"
                                          << "operations" << true;
        // Controls are tier 7, above operations at 4: this pair passes only through the exception
        // for ui libraries.
        QTest::newRow("ui to controls") << "operations/ui"
                                        << "controls" << true;
        // That exception asks for a tier above foundation's own, so this pair falls through to the
        // comparison, where 7 < 2 is false.
        QTest::newRow("foundation ui to controls") << "foundation/ui"
                                                   << "controls" << false;
        QTest::newRow("icons below foundation") << "foundation"
                                                << "controls/icons" << true;
        // Panel is tier 9, not below the controls, so it may use widgets and 2 < 9 decides.
        QTest::newRow("panel to foundation ui") << "panel"
                                                << "foundation/ui" << true;
        QTest::newRow("platform up") << "platform"
                                     << "foundation" << false;
    }
    void table()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, allowed);
        QCOMPARE(mayInclude(from, to), allowed);
    }

    // Reads the headers and sources of every listed folder and collects all forbidden includes
    // before failing, so that one run reports the whole list.
    void sources()
    {
        const QString root = qEnvironmentVariable("ZELVO_SOURCE_DIR");
        QVERIFY2(!root.isEmpty(), "ZELVO_SOURCE_DIR is not set");
        // The multiline option lets ^ match at each line start, not just at the start of the text.
        // Includes in angle brackets do not match.
        const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                         QRegularExpression::MultilineOption);
        QStringList violations;
        int files = 0;
        for (const QStringList &tier : kTiers) {
            for (const QString &folder : tier) {
                QDirIterator it(root + u'/' + folder,
                                {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                                QDir::Files,
                                QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    const QString file = it.next();
                    // The extra 1 drops the slash after the root: "/src/panel/a.h" under "/src"
                    // becomes "panel/a.h", the form layerOf expects.
                    const QString relative = file.mid(root.size() + 1);
                    // The icons have a tier of their own and are walked there; without this skip
                    // their files would be counted and reported twice.
                    if (folder == u"controls"
                        && relative.startsWith(QStringLiteral("controls/icons/")))
                        continue;
                    QFile f(file);
                    QVERIFY(f.open(QIODevice::ReadOnly));
                    ++files;
                    const QString text = QString::fromUtf8(f.readAll());
                    const QString from = layerOf(relative);
                    auto matches = include.globalMatch(text);
                    while (matches.hasNext()) {
                        const QString target = matches.next().captured(1);
                        if (!target.contains(u'/'))
                            continue; // generated or local headers
                        const QString to = layerOf(target);
                        // The suffix is stripped because "foundation/ui" itself has no tier, and
                        // its includes would otherwise be skipped unchecked.
                        if (tierOf(to.endsWith(QStringLiteral("/ui")) ? to.chopped(3) : to) < 0)
                            continue; // not one of ours
                        if (!mayInclude(from, to))
                            violations << relative + QStringLiteral(" includes ") + target;
                    }
                }
            }
        }
        // With a wrong root the walk finds nothing, and the empty list of violations would pass.
        QVERIFY(files > 0);
        QVERIFY2(violations.isEmpty(), qPrintable(violations.join(u'\n')));
    }

    // The libraries' moc is given Qt's include folders by AUTOMOC but must not read them: doing so
    // for each class was most of the build's moc time. Its dependency list shows what it read.
    void automocReadsNoQtHeaders()
    {
        // A set, because many targets name the same moc and one run of each executable is enough.
        QSet<QString> mocs;
        QStringList qtFolders;
        // A build folder keeps the files of targets an earlier configuration had: only those the
        // build names count.
        QFile ninja(QStringLiteral(ZELVO_BUILD_DIR "/build.ninja"));
        // When build.ninja cannot be read this stays empty, and the filter below then lets every
        // target through.
        const QByteArray built = ninja.open(QIODevice::ReadOnly) ? ninja.readAll() : QByteArray();
        QDirIterator it(QStringLiteral(ZELVO_BUILD_DIR),
                        {QStringLiteral("AutogenInfo.json")},
                        QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            const QString target = QFileInfo(f.fileName()).dir().dirName(); // <target>_autogen.dir
            // Chopping ".dir" turns "x_autogen.dir" into "x_autogen/", the path searched for in
            // build.ninja.
            if (!built.isEmpty() && !built.contains(target.chopped(4).toUtf8() + '/'))
                continue;
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QJsonObject info = QJsonDocument::fromJson(f.readAll()).object();
            const QString moc = info.value(QStringLiteral("QT_MOC_EXECUTABLE")).toString();
            if (moc.isEmpty())
                continue;
            mocs << moc;
            for (const QJsonValue folder : info.value(QStringLiteral("MOC_INCLUDES")).toArray())
                if (folder.toString().contains(QStringLiteral("qt6")))
                    qtFolders << folder.toString();
        }
        // Without a moc or a Qt folder the loops below would check nothing and still pass.
        QVERIFY(!mocs.isEmpty());
        QVERIFY(!qtFolders.isEmpty());
        qtFolders.removeDuplicates();

        QTemporaryDir dir;
        QFile header(dir.filePath(QStringLiteral("counter.h")));
        QVERIFY(header.open(QIODevice::WriteOnly));
        // The include of QObject gives moc a Qt header to look for; without it the check could not
        // fail.
        header.write("#include <QObject>\nclass TCounter : public QObject\n{\n    Q_OBJECT\n};\n");
        // Closing flushes the text to disk before moc, a separate process, opens the file.
        header.close();
        for (const QString &moc : std::as_const(mocs)) {
            QStringList arguments;
            for (const QString &folder : std::as_const(qtFolders))
                arguments << QStringLiteral("-I") + folder;
            arguments << QStringLiteral("--output-dep-file") << QStringLiteral("--dep-file-path")
                      << dir.filePath(QStringLiteral("moc.d")) << QStringLiteral("-o")
                      << dir.filePath(QStringLiteral("moc.cpp")) << header.fileName();
            QProcess run;
            run.start(moc, arguments);
            QVERIFY2(run.waitForFinished(120000) && run.exitCode() == 0,
                     qPrintable(moc + QLatin1Char(' ') + run.readAllStandardError()));
            QFile deps(dir.filePath(QStringLiteral("moc.d")));
            QVERIFY(deps.open(QIODevice::ReadOnly));
            const QString read = QString::fromUtf8(deps.readAll());
            // Proves that the dependency list was really filled, since an empty one would also
            // name no Qt folder.
            QVERIFY2(read.contains(QStringLiteral("counter.h")), qPrintable(read));
            // The added slash makes the match end at a folder boundary, so a sibling whose name
            // merely begins the same way does not count.
            for (const QString &folder : std::as_const(qtFolders))
                QVERIFY2(!read.contains(folder + u'/'),
                         qPrintable(moc + QStringLiteral(" read ") + read.left(400)));
        }
    }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_Layering)
#include "tst_layering.moc"
