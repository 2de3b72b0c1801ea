// Thumbnails: SVG drawings on their backdrop, pictures decoded here (EXIF orientation and
// thumbnail), the freedesktop cache and the installed thumbnailers, and thumbnail requests on
// the list workers.
#include "panel/teasythumbnail.h"
#include "panel/teasythumbnailthreadrequest.h"
#include "panel/teasythumbsmanager.h"
#include "panel/tlistworkermanager.h"
#include "tests/common/exifjpeg.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <sys/stat.h>
#include <thread>

namespace {

QByteArray bytes(const QString &path)
{
    return QFile::encodeName(path);
}

bool near(QRgb pixel, const QColor &colour, int tolerance = 40)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance
           && qAbs(qGreen(pixel) - colour.green()) <= tolerance
           && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

QString describe(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3, alpha %4)")
        .arg(qRed(pixel))
        .arg(qGreen(pixel))
        .arg(qBlue(pixel))
        .arg(qAlpha(pixel));
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

void writeScript(const QString &path, const QByteArray &body)
{
    writeFile(path, "#!/bin/sh\n" + body);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QImage solid(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return data;
}

// The state of a process: gone, or ended and not yet reaped by whoever inherited it.
bool processGone(const QByteArray &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

qint64 mtimeOf(const QString &path)
{
    return QFileInfo(path).lastModified().toSecsSinceEpoch();
}

int mode(const QString &path)
{
    struct stat st = {};
    return ::stat(bytes(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class tst_Thumbnails : public QObject
{
    Q_OBJECT

public:
    QString fRoot;

private:
    QTemporaryDir fDir;

    QString path(const QString &relative) const { return fRoot + u'/' + relative; }
    QString cacheRoot() const { return path(QStringLiteral("cache/thumbnails")); }
    static QByteArray uriOf(const QString &file) { return QUrl::fromLocalFile(file).toEncoded(); }
    QString cached(const QString &bucket, const QString &file) const
    {
        return cacheRoot() + u'/' + bucket + u'/'
               + QString::fromLatin1(
                   QCryptographicHash::hash(uriOf(file), QCryptographicHash::Md5).toHex())
               + QStringLiteral(".png");
    }
    QString failure(const QString &file) const
    {
        return cacheRoot() + QStringLiteral("/fail/zelvo/")
               + QString::fromLatin1(
                   QCryptographicHash::hash(uriOf(file), QCryptographicHash::Md5).toHex())
               + QStringLiteral(".png");
    }
    static QString typeOf(const QString &extension)
    {
        return QMimeDatabase()
            .mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension)
            .name();
    }
    void addThumbnailer(const QString &name, const QString &script, const QString &extension)
    {
        writeFile(path(QStringLiteral("sys/thumbnailers/") + name + QStringLiteral(".thumbnailer")),
                  "[Thumbnailer Entry]\nExec=" + bytes(path(QStringLiteral("bin/") + script))
                      + " %s %u %i %o\nMimeType=" + typeOf(extension).toUtf8() + ";\n");
    }
    QStringList calls() const
    {
        QFile log(path(QStringLiteral("calls.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    static TThumbnailOptions box(int side)
    {
        TThumbnailOptions options;
        options.Width = side;
        options.Height = side;
        return options;
    }

private Q_SLOTS:
    // The cache, the data folders and the thumbnailers live in a private folder; the variables
    // are set before any worker runs.
    void initTestCase()
    {
        QVERIFY(fDir.isValid());
        fRoot = fDir.path();
        qputenv("XDG_CACHE_HOME", bytes(path(QStringLiteral("cache"))));
        qputenv("XDG_DATA_HOME", bytes(path(QStringLiteral("home-data"))));
        // The system's folders stay behind ours: they hold the MIME database.
        const QByteArray system = qEnvironmentVariableIsEmpty("XDG_DATA_DIRS")
                                      ? QByteArray("/usr/local/share:/usr/share")
                                      : qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", bytes(path(QStringLiteral("sys"))) + ':' + system);
        for (const char *folder : {"bin", "sys/thumbnailers", "files", "svg/a_wit.d"})
            QVERIFY(QDir().mkpath(path(QString::fromLatin1(folder))));
        QVERIFY(solid({200, 100}, Qt::green).save(path(QStringLiteral("picture.png"))));

        const QByteArray root = bytes(fRoot);
        // Logs its arguments one per line, then delivers the prepared picture.
        writeScript(path(QStringLiteral("bin/draw.sh")),
                    "echo CALL >> " + root
                        + "/calls.log\n"
                          "for a in \"$@\"; do echo \"$a\" >> "
                        + root
                        + "/calls.log; done\n"
                          "cp "
                        + root + "/picture.png \"$4\"\n");
        // Does not end within any run of the tests, and leaves a child behind that must die with
        // it; an end of its own is noted.
        writeScript(path(QStringLiteral("bin/hang.sh")),
                    "echo run >> " + root
                        + "/hang.log\n"
                          "echo $$ > "
                        + root + "/hang.pid.tmp; mv " + root + "/hang.pid.tmp " + root
                        + "/hang.pid\n"
                          "sleep 600 &\necho $! > "
                        + root + "/child.pid\nwait\necho ended >> " + root + "/hang.log\n");
        // Shows that it ran.
        writeScript(path(QStringLiteral("bin/marker.sh")),
                    "touch " + root + "/marker\ncp " + root + "/picture.png \"$4\"\n");
        // Notes its start, waits until the test lets it go, notes its end: the log's lines come
        // in the order of the events.
        writeScript(path(QStringLiteral("bin/slow.sh")),
                    "echo start >> " + root + "/slow.log\nwhile [ ! -e " + root
                        + "/slow.go ]; do sleep 0.01; done\necho end >> " + root + "/slow.log\ncp "
                        + root + "/picture.png \"$4\"\n");
        // Says that it runs, then delivers once the test lets it go.
        writeScript(path(QStringLiteral("bin/gated.sh")),
                    "touch " + root + "/gated.started\nwhile [ ! -e " + root
                        + "/gated.go ]; do sleep 0.01; done\ncp " + root + "/picture.png \"$4\"\n");
        addThumbnailer(QStringLiteral("draw"), QStringLiteral("draw.sh"), QStringLiteral("csv"));
        addThumbnailer(QStringLiteral("hang"), QStringLiteral("hang.sh"), QStringLiteral("tsv"));
        addThumbnailer(
            QStringLiteral("marker"), QStringLiteral("marker.sh"), QStringLiteral("bmp"));
        addThumbnailer(QStringLiteral("slow"), QStringLiteral("slow.sh"), QStringLiteral("ics"));
        addThumbnailer(QStringLiteral("gated"), QStringLiteral("gated.sh"), QStringLiteral("vcf"));
        // A program that is not there leaves its entry out.
        writeFile(path(QStringLiteral("sys/thumbnailers/missing.thumbnailer")),
                  "[Thumbnailer Entry]\nTryExec=/nonexistent/thumbnailer\n"
                  "Exec=/nonexistent/thumbnailer %i %o\nMimeType=text/plain;\n");
    }

    void splitExec_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("plain") << "thumb -s %s %u %o"
                               << QStringList{"thumb", "-s", "%s", "%u", "%o"};
        QTest::newRow("quoted") << "\"/opt/my thumbs/run\" --in=\"%i\"  %o"
                                << QStringList{"/opt/my thumbs/run", "--in=%i", "%o"};
        QTest::newRow("escaped in quotes")
            << "run \"say \\\"hi\\\" \\\\ \\$HOME\"" << QStringList{"run", "say \"hi\" \\ $HOME"};
    }

    void splitExec()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, arguments);
        QCOMPARE(TEasyThumbnailers::SplitExec(exec), arguments);
    }

    void entriesFromTheDataFolders()
    {
        const TEasyThumbnailers thumbnailers;
        const QMimeDatabase database;
        for (const char *extension : {"csv", "tsv", "bmp", "ics"}) {
            const TEasyThumbnailers::TEntry *entry = thumbnailers.Find(
                database.mimeTypeForName(typeOf(QString::fromLatin1(extension))));
            QVERIFY(entry);
            QVERIFY(entry->fileName.startsWith(path(QStringLiteral("sys/thumbnailers/"))));
        }
        // Found by an alias of the type too.
        QVERIFY(thumbnailers.Find(database.mimeTypeForName(QStringLiteral("text/x-csv"))));
        for (const TEasyThumbnailers::TEntry &entry : thumbnailers.Entries())
            QVERIFY(!entry.fileName.endsWith(QStringLiteral("missing.thumbnailer")));
    }

    void svgBackdrop_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QColor>("backdrop");
        QTest::newRow("white artwork") << "icon_wit.svg" << QColor(192, 192, 192);
        QTest::newRow("upper case") << "ICON_WIT.SVG" << QColor(192, 192, 192);
        QTest::newRow("ordinary") << "icon.svg" << QColor(Qt::white);
        QTest::newRow("folder name only") << "a_wit.d/icon.svg" << QColor(Qt::white);
    }

    // An SVG drawing fills the box by its own proportions, on silver when the name says its
    // artwork is white; the same comes back from the cache, which keeps the drawing without
    // its backdrop.
    void svgBackdrop()
    {
        QFETCH(QString, file);
        QFETCH(QColor, backdrop);
        const QString svg = path(QStringLiteral("svg/") + file);
        writeFile(svg,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 50\">"
                  "<rect x=\"40\" y=\"10\" width=\"20\" height=\"30\" fill=\"#0000ff\"/></svg>");
        const TThumbnailSources sources;
        for (const TThumbnailSources *from :
             {static_cast<const TThumbnailSources *>(nullptr), &sources, &sources}) {
            const auto info = CreateThumbnail(bytes(svg), false, box(64), from);
            QVERIFY(info);
            // 100 x 50 fitted into 64 x 64.
            QCOMPARE(info->Image.size(), QSize(64, 32));
            QCOMPARE(QSize(info->Width, info->Height), QSize(64, 32));
            QCOMPARE(info->ParsingName, svg);
            for (const QPoint corner : {QPoint(1, 1), QPoint(62, 30)})
                QVERIFY2(near(info->Image.pixel(corner), backdrop, 2),
                         qPrintable(describe(info->Image.pixel(corner))));
            QVERIFY(near(info->Image.pixel(32, 16), Qt::blue, 2));
        }
        const QImage stored(cached(QStringLiteral("normal"), svg));
        QCOMPARE(stored.size(), QSize(128, 64));
        QCOMPARE(qAlpha(stored.pixel(1, 1)), 0);
    }

    // A .bmp is decoded here in any letter case, and never handed to a thumbnailer, not even
    // when it cannot be decoded; a folder shows its icon.
    void bmpNeverRunsAThumbnailer()
    {
        const TThumbnailSources sources;
        QVERIFY(sources.Thumbnailers.Find(QMimeDatabase().mimeTypeForName(typeOf("bmp"))));
        const QByteArray bmp = encoded(solid({40, 30}, Qt::red), "bmp");
        writeFile(path(QStringLiteral("files/pic.bmp")), bmp);
        writeFile(path(QStringLiteral("files/PIC2.BMP")), bmp);
        writeFile(path(QStringLiteral("files/broken.bmp")), "not a bitmap");
        for (const char *name : {"files/pic.bmp", "files/PIC2.BMP"}) {
            const auto info
                = CreateThumbnail(bytes(path(QString::fromLatin1(name))), false, box(96), &sources);
            QVERIFY(info);
            QCOMPARE(info->Image.size(), QSize(40, 30)); // never enlarged
            QVERIFY(near(info->Image.pixel(20, 15), Qt::red));
        }
        QVERIFY(!CreateThumbnail(
            bytes(path(QStringLiteral("files/broken.bmp"))), false, box(96), &sources));
        QVERIFY(!QFile::exists(path(QStringLiteral("marker"))));
        QVERIFY(!CreateThumbnail(bytes(path(QStringLiteral("files"))), true, box(96), &sources));
    }

    // A type the program does not draw goes to its thumbnailer, each field code one argument;
    // the picture lands in the cache under the MD5 of the file's URI with the file's URI and
    // time, private to the user. An unchanged file comes from the cache; a touched one is drawn
    // again.
    void thumbnailerFillsTheCache()
    {
        const QString file = path(QStringLiteral("files/report one ü.csv"));
        writeFile(file, "a,b\n1,2\n");
        const TThumbnailSources sources;

        auto info = CreateThumbnail(bytes(file), false, box(96), &sources);
        QVERIFY(info);
        QCOMPARE(info->Image.size(), QSize(96, 48));
        QVERIFY(near(info->Image.pixel(48, 24), Qt::green));
        QStringList log = calls();
        QCOMPARE(log.size(), 5);
        QCOMPARE(log.mid(0, 4),
                 (QStringList{"CALL", "128", QString::fromLatin1(uriOf(file)), file}));
        QVERIFY(log[4].endsWith(QStringLiteral("/thumbnail.png")));

        const QString thumbnail = cached(QStringLiteral("normal"), file);
        QImage stored(thumbnail);
        QVERIFY2(!stored.isNull(), qPrintable(thumbnail));
        QCOMPARE(stored.text(QStringLiteral("Thumb::URI")).toUtf8(), uriOf(file));
        QCOMPARE(stored.text(QStringLiteral("Thumb::MTime")).toLongLong(), mtimeOf(file));
        QCOMPARE(mode(thumbnail), 0600);
        QCOMPARE(mode(cacheRoot()), 0700);
        QCOMPARE(mode(cacheRoot() + QStringLiteral("/normal")), 0700);
        QCOMPARE(QDir(cacheRoot() + QStringLiteral("/normal"))
                     .entryList(QDir::Files | QDir::Hidden)
                     .filter(QStringLiteral(".png."))
                     .size(),
                 0);

        info = CreateThumbnail(bytes(file), false, box(96), &sources);
        QVERIFY(info);
        QCOMPARE(calls().size(), 5);

        QVERIFY(solid({100, 100}, Qt::red).save(path(QStringLiteral("picture.png"))));
        QFile touched(file);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        const QDateTime later = QFileInfo(file).lastModified().addSecs(100);
        QVERIFY(touched.setFileTime(later, QFileDevice::FileModificationTime));
        touched.close();
        info = CreateThumbnail(bytes(file), false, box(96), &sources);
        QVERIFY(info);
        QCOMPARE(calls().size(), 10);
        QVERIFY(near(info->Image.pixel(40, 40), Qt::red));
        QCOMPARE(QImage(thumbnail).text(QStringLiteral("Thumb::MTime")).toLongLong(),
                 later.toSecsSinceEpoch());
        QVERIFY(solid({200, 100}, Qt::green).save(path(QStringLiteral("picture.png"))));
    }

    // A thumbnailer has its time: a slow one that ends within it delivers. One that hangs is
    // killed once its time is up, with what it started; the failure is remembered, so the
    // unchanged file is not tried again.
    void hangingThumbnailerIsKilled()
    {
        TThumbnailSources sources;
        sources.ThumbnailerTimeoutMs = 60000;
        const QString slow = path(QStringLiteral("files/card.vcf"));
        writeFile(slow, "BEGIN:VCARD\nEND:VCARD\n");
        std::unique_ptr<TThumbInfo> delivered;
        std::thread making(
            [&] { delivered = CreateThumbnail(bytes(slow), false, box(96), &sources); });
        const auto joined = qScopeGuard([&] {
            if (making.joinable()) {
                writeFile(path(QStringLiteral("gated.go")), "");
                making.join();
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path(QStringLiteral("gated.started"))), 60000);
        writeFile(path(QStringLiteral("gated.go")), "");
        making.join();
        QVERIFY(delivered);
        QVERIFY(near(delivered->Image.pixel(48, 24), Qt::green));

        const QString file = path(QStringLiteral("files/data.tsv"));
        writeFile(file, "a\tb\n");
        sources.ThumbnailerTimeoutMs = 400;
        QVERIFY(!CreateThumbnail(bytes(file), false, box(96), &sources));
        QFile pid(path(QStringLiteral("hang.pid")));
        QFile child(path(QStringLiteral("child.pid")));
        QVERIFY(pid.open(QIODevice::ReadOnly) && child.open(QIODevice::ReadOnly));
        const QByteArray pids[] = {pid.readAll(), child.readAll()};
        for (const QByteArray &one : pids)
            QTRY_VERIFY2_WITH_TIMEOUT(processGone(one), one.constData(), 60000);
        QVERIFY(QFile::exists(failure(file)));

        QVERIFY(!CreateThumbnail(bytes(file), false, box(96), &sources));
        QFile runs(path(QStringLiteral("hang.log")));
        QVERIFY(runs.open(QIODevice::ReadOnly));
        // Run once and killed: it never got to end by itself.
        QCOMPARE(runs.readAll(), QByteArray("run\n"));
    }

    // Photos stand upright as their EXIF orientation says; a camera's own small picture serves
    // when it is at least as large as the thumbnail being made (128 pixels up to a box of 128,
    // 256 above).
    void exifPhotos_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("useExif");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("small picture serves") << 96 << true << QSize(96, 72) << QColor(Qt::green);
        QTest::newRow("small picture too small")
            << 200 << true << QSize(200, 150) << QColor(Qt::red);
        QTest::newRow("small picture not wanted")
            << 96 << false << QSize(96, 72) << QColor(Qt::red);
    }

    void exifPhotos()
    {
        QFETCH(int, side);
        QFETCH(bool, useExif);
        QFETCH(QSize, size);
        QFETCH(QColor, colour);

        const QString photo = path(QStringLiteral("files/photo.jpg"));
        writeFile(photo, jpegWithExif(solid({640, 480}, Qt::red), 1, solid({160, 120}, Qt::green)));
        TThumbnailOptions options = box(side);
        options.UseExifThumbnail = useExif;
        const auto info = CreateThumbnail(bytes(photo), false, options, nullptr);
        QVERIFY(info);
        QCOMPARE(info->Image.size(), size);
        QVERIFY2(near(info->Image.pixel(size.width() / 2, size.height() / 2), colour),
                 qPrintable(describe(info->Image.pixel(size.width() / 2, size.height() / 2))));
    }

    void exifOrientation()
    {
        // Left half red, right half blue; orientation 6 turns it a quarter clockwise, so the
        // left half comes on top.
        QImage picture = solid({64, 32}, Qt::blue);
        picture.fill(Qt::blue);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x)
                picture.setPixel(x, y, qRgb(255, 0, 0));
        }
        const QString photo = path(QStringLiteral("files/turned.jpg"));
        writeFile(photo, jpegWithExif(picture, 6));
        const auto info = CreateThumbnail(bytes(photo), false, box(96), nullptr);
        QVERIFY(info);
        QCOMPARE(info->Image.size(), QSize(32, 64));
        QVERIFY(near(info->Image.pixel(16, 8), Qt::red));
        QVERIFY(near(info->Image.pixel(16, 56), Qt::blue));
    }

    // Four workers, five slow thumbnailers: never more than two run at once. The first two are
    // held until both run, so the others would start beside them if nothing held them back.
    void atMostTwoThumbnailersAtOnce()
    {
        TListWorkerManager workers(4);
        TEasyThumbsManager thumbs;
        int delivered = 0;
        const int owner = workers.RegisterOwner([&](std::unique_ptr<TListThreadRequest> request) {
            auto *thumbnail = static_cast<TEasyThumbnailThreadRequest *>(request.get());
            if (thumbnail->TakeThumbInfo())
                ++delivered;
        });
        const auto released = qScopeGuard([&] { writeFile(path(QStringLiteral("slow.go")), ""); });
        const auto lines = [&] {
            QFile log(path(QStringLiteral("slow.log")));
            return log.open(QIODevice::ReadOnly) ? log.readAll().split('\n') : QByteArrayList();
        };
        const int items[5] = {};
        for (int i = 0; i < 5; ++i) {
            const QString file = path(QStringLiteral("files/event%1.ics").arg(i));
            writeFile(file, "BEGIN:VCALENDAR\nEND:VCALENDAR\n");
            workers.AddRequest(
                owner, thumbs.CreateRequest(&items[i], bytes(file), false, {96, 96}, Qt::white));
        }
        QTRY_VERIFY_WITH_TIMEOUT(lines().count("start") >= 2, 60000);
        writeFile(path(QStringLiteral("slow.go")), "");
        QTRY_COMPARE_WITH_TIMEOUT(delivered, 5, 60000);
        int running = 0;
        int most = 0;
        int events = 0;
        for (const QByteArray &line : lines()) {
            if (line.isEmpty())
                continue;
            ++events;
            running += line == "start" ? 1 : -1;
            most = qMax(most, running);
        }
        QCOMPARE(events, 10);
        QCOMPARE(most, 2);
    }

    // Relisting while a thumbnailer runs kills it and drops the request's result; that is no
    // failure of the file. The new listing's requests come through.
    void relistingDropsRunningThumbnails()
    {
        const QString file = path(QStringLiteral("files/long.tsv"));
        writeFile(file, "x\ty\n");
        QFile::remove(path(QStringLiteral("hang.pid")));
        TListWorkerManager workers(2);
        TEasyThumbsManager thumbs;
        // Far beyond the run: only the relisting ends it.
        thumbs.SetThumbnailerTimeout(3600000);
        QList<const void *> delivered;
        bool withPicture = false;
        const int owner = workers.RegisterOwner([&](std::unique_ptr<TListThreadRequest> request) {
            delivered.append(request->Item());
            withPicture
                = static_cast<TEasyThumbnailThreadRequest *>(request.get())->InternalThumbInfo()
                  != nullptr;
        });
        const int items[2] = {};
        workers.AddRequest(
            owner, thumbs.CreateRequest(&items[0], bytes(file), false, {96, 96}, Qt::white));
        QTRY_VERIFY(QFile::exists(path(QStringLiteral("hang.pid"))));
        QFile pid(path(QStringLiteral("hang.pid")));
        QVERIFY(pid.open(QIODevice::ReadOnly));
        const QByteArray running = pid.readAll();
        QVERIFY(!processGone(running));

        workers.NewGeneration(owner);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(running), 60000);
        QTRY_COMPARE(workers.PendingCount(owner), 0);
        QVERIFY(!QFile::exists(failure(file)));

        const QString svg = path(QStringLiteral("files/shown.svg"));
        writeFile(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>");
        workers.AddRequest(owner,
                           thumbs.CreateRequest(&items[1], bytes(svg), false, {48, 48}, Qt::white));
        QTRY_COMPARE(delivered, QList<const void *>{&items[1]});
        QVERIFY(withPicture);
    }
};

QTEST_MAIN(tst_Thumbnails)
#include "tst_thumbnails.moc"
