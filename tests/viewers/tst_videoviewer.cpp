// The video viewer on clips made here with ffmpeg (160 by 120, red, 2 seconds): which items it
// is offered, that each clip plays to its end with red pictures reaching the widget's sink, the
// player's error text for a file that is no video, Space pausing and resuming, and the player's
// end with the frame. No sound device is needed: sound goes to ALSA's "null" device.
#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "viewers/tzelvovideoviewer.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/archivefolders.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <unistd.h>

namespace {

// Makes a 2-second red clip of 160 by 120 with ffmpeg; with sound a tone joins it.
bool makeClip(const QString &path, const QString &videoCodec, const QString &audioCodec = QString())
{
    QStringList args{QStringLiteral("-v"),
                     QStringLiteral("error"),
                     QStringLiteral("-y"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("color=c=red:s=160x120:d=2:r=25")};
    if (!audioCodec.isEmpty())
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:duration=2");
    args << QStringLiteral("-c:v") << videoCodec << QStringLiteral("-pix_fmt")
         << QStringLiteral("yuv420p");
    if (audioCodec.isEmpty())
        args << QStringLiteral("-an");
    else
        args << QStringLiteral("-c:a") << audioCodec;
    args << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        qWarning("ffmpeg: %s", ffmpeg.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool isRed(const QColor &color)
{
    return color.red() > 200 && color.green() < 60 && color.blue() < 60;
}

// Records the centre pixel of every picture reaching a sink.
struct TFrames
{
    int count = 0;
    int red = 0;
    void Watch(QVideoSink *sink, QObject *context)
    {
        QObject::connect(
            sink, &QVideoSink::videoFrameChanged, context, [this](const QVideoFrame &frame) {
                if (!frame.isValid())
                    return;
                const QImage image = frame.toImage();
                if (image.isNull())
                    return;
                ++count;
                if (isRed(image.pixelColor(image.width() / 2, image.height() / 2)))
                    ++red;
            });
    }
};

} // namespace

class tst_VideoViewer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        RegisterStorageFolderClasses();
        RegisterArchiveStorages();
        RegisterVideoViewer();
        RegisterVideoLanViewer();
        QVERIFY(makeClip(fTree.path(QStringLiteral("red.avi")), QStringLiteral("mpeg4")));
        QVERIFY(makeClip(fTree.path(QStringLiteral("red.MPG")), QStringLiteral("mpeg1video")));
        QVERIFY(makeClip(fTree.path(QStringLiteral("red.wmv")), QStringLiteral("wmv2")));
        QVERIFY(makeClip(fTree.path(QStringLiteral("sound.wmv")),
                         QStringLiteral("wmv2"),
                         QStringLiteral("wmav2")));
        QVERIFY(makeClip(fTree.path(QStringLiteral("red.mp4")), QStringLiteral("mpeg4")));
    }
    void cleanupTestCase()
    {
        GlobalViewers().UnregisterViewer(&ZelvoViewerClass<TZelvoVideoViewer>());
        GlobalViewers().UnregisterViewer(&ZelvoViewerClass<TZelvoVideoLanViewer>());
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterArchiveStorages();
        UnregisterStorageFolderClasses();
        FinalizeDiskFiles();
    }

    // ".avi", ".mpg", ".wmv" on the disk in any case; not ".mp4", not inside an archive; the
    // class that is never available leads the registry and offers nothing.
    void offered()
    {
        const TZelvoViewerClass &video = ZelvoViewerClass<TZelvoVideoViewer>();
        const TZelvoViewerClass &lan = ZelvoViewerClass<TZelvoVideoLanViewer>();
        for (const char *name : {"red.avi", "red.MPG", "red.wmv"}) {
            const auto item = DiskFileFromPath(fTree.path(QLatin1String(name)));
            QCOMPARE(video.CanView(item.get(), kViewFilter), TZelvoViewerCapabilities{vcFrame});
            QVERIFY(video.CanView(item.get(), {vcViewForm}).Empty());
            QVERIFY(lan.CanView(item.get(), kViewFilter).Empty());
            QCOMPARE(GlobalViewers().CanView(item.get(), kViewFilter),
                     TZelvoViewerCapabilities{vcFrame});
        }
        const auto mp4 = DiskFileFromPath(fTree.path(QStringLiteral("red.mp4")));
        QVERIFY(video.CanView(mp4.get(), kViewFilter).Empty());

        const QString archive = fTree.path(QStringLiteral("clips.7z"));
        QProcess sevenZip;
        sevenZip.setWorkingDirectory(fTree.path());
        sevenZip.start(QStringLiteral("7z"),
                       {QStringLiteral("a"), archive, QStringLiteral("red.wmv")});
        QVERIFY(sevenZip.waitForFinished(60000) && sevenZip.exitCode() == 0);
        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        QVERIFY(storage);
        const std::unique_ptr<TZelvoFile> entry = storage->FindFile(QStringLiteral("red.wmv"));
        QVERIFY(entry);
        QVERIFY(video.CanView(entry.get(), kViewFilter).Empty());

        QCOMPARE(video.Priority(), vpHigh);
        QCOMPARE(GlobalViewers().GetViewer(0), &lan);
        std::unique_ptr<TZelvoFile> avi = DiskFileFromPath(fTree.path(QStringLiteral("red.avi")));
        TZelvoFolderPtr folder(DiskFolderFromPath(fTree.path()));
        std::unique_ptr<TZelvoViewer> chosen
            = GlobalViewers().CreateViewer(folder.get(), avi.get(), vcFrame);
        QVERIFY(chosen);
        QCOMPARE(&chosen->ViewerClass(), &video);
        std::unique_ptr<TZelvoViewer> never(lan.Create(folder.get(), avi.get()));
        QWidget owner;
        QVERIFY(!never->CreateViewFrame(&owner));
    }

    // Each clip plays to its end; its pictures reach the sink red and the bar shows the length.
    void plays_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("avi") << QStringLiteral("red.avi");
        QTest::newRow("mpg") << QStringLiteral("red.MPG");
        QTest::newRow("wmv") << QStringLiteral("red.wmv");
        QTest::newRow("wmv with sound") << QStringLiteral("sound.wmv");
    }
    void plays()
    {
        QFETCH(QString, name);
        TVideoViewFrame frame;
        frame.resize(400, 300);
        frame.show();
        TFrames frames;
        frames.Watch(frame.VideoWidget()->videoSink(), &frame);
        frame.OpenFile(fTree.path(name));
        QTRY_COMPARE_WITH_TIMEOUT(frame.Player()->mediaStatus(), QMediaPlayer::EndOfMedia, 120000);
        QVERIFY(frame.ErrorLabel()->isHidden());
        QVERIFY(frames.count > 0);
        QCOMPARE(frames.red, frames.count);
        // A two-second clip; an MPEG program stream's length is an estimate of the demuxer's (1.72
        // s for this one), which the player gives at times in whole seconds.
        QVERIFY2(qAbs(frame.Player()->duration() - 2000) <= 1000,
                 qPrintable(QString::number(frame.Player()->duration())));
        const QString length
            = QStringLiteral(" / ") + TVideoViewFrame::TimeText(frame.Player()->duration());
        QVERIFY2(frame.TimeLabel()->text().endsWith(length), qPrintable(frame.TimeLabel()->text()));
    }

    // A file of random bytes shows the player's error text in place of the picture.
    void brokenFile()
    {
        QFile junk(fTree.path(QStringLiteral("junk.avi")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        QByteArray bytes(64 * 1024, '\0');
        QRandomGenerator generator(62);
        for (char &byte : bytes)
            byte = char(generator.bounded(256));
        junk.write(bytes);
        junk.close();
        TVideoViewFrame frame;
        frame.show();
        frame.OpenFile(junk.fileName());
        QTRY_VERIFY_WITH_TIMEOUT(frame.ErrorLabel()->isVisible(), 60000);
        QVERIFY(!frame.ErrorLabel()->text().isEmpty());
        QCOMPARE(frame.ErrorLabel()->text(), frame.Player()->errorString());
        QVERIFY(frame.VideoWidget()->isHidden());
    }

    // Space pauses and resumes; the frame's end takes the player and the sink with it.
    void spaceAndEnd()
    {
        auto frame = std::make_unique<TVideoViewFrame>();
        frame->show();
        TFrames frames;
        QVideoSink *sink = frame->VideoWidget()->videoSink();
        QObject watcher;
        frames.Watch(sink, &watcher);
        frame->OpenFile(fTree.path(QStringLiteral("red.avi")));
        QTRY_COMPARE_WITH_TIMEOUT(
            frame->Player()->playbackState(), QMediaPlayer::PlayingState, 60000);
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QVERIFY(frame->FrameKeyDown(&space));
        QTRY_COMPARE_WITH_TIMEOUT(
            frame->Player()->playbackState(), QMediaPlayer::PausedState, 60000);
        QCOMPARE(frame->PlayButton()->text(), QStringLiteral("Play"));
        QVERIFY(frame->FrameKeyDown(&space));
        QTRY_COMPARE_WITH_TIMEOUT(
            frame->Player()->playbackState(), QMediaPlayer::PlayingState, 60000);
        QCOMPARE(frame->PlayButton()->text(), QStringLiteral("Pause"));
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QVERIFY(!frame->FrameKeyDown(&other));

        QTRY_VERIFY_WITH_TIMEOUT(frames.count > 0, 60000);
        QPointer<QMediaPlayer> player = frame->Player();
        QPointer<QVideoSink> sinkAlive = sink;
        frame.reset();
        // The pipeline and the sink are gone: a picture still on its way has nowhere to go (a
        // late one would touch freed memory, which the sanitizer reports).
        QVERIFY(player.isNull());
        QVERIFY(sinkAlive.isNull());
        const int seen = frames.count;
        QCoreApplication::processEvents();
        QCOMPARE(frames.count, seen);
    }

    void timeText()
    {
        QCOMPARE(TVideoViewFrame::TimeText(0), QStringLiteral("0:00:00"));
        QCOMPARE(TVideoViewFrame::TimeText(3723999), QStringLiteral("1:02:03"));
    }

private:
    TempTree fTree;
};

// GStreamer, GLib and the sound server client keep their registries, caches and connection for
// the life of the process (some through libraries without frame pointers: short stacks).
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libgstreamer-1.0.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
           "leak:libgstbase-1.0.so\nleak:libgstvideo-1.0.so\nleak:libgstaudio-1.0.so\n"
           "leak:libgstpbutils-1.0.so\nleak:libasound.so\nleak:libdbus-1.so\n"
           "leak:libfontconfig.so\nleak:/usr/lib/x86_64-linux-gnu/gstreamer-1.0/\n"
           "leak:libpulse.so\nleak:libsrt-gnutls.so\nleak:libQt6Multimedia.so\n"
           "leak:__vasprintf_internal\n";
}

int main(int argc, char **argv)
{
    // Sound goes nowhere, whatever devices the machine has.
    const QByteArray asound = QByteArray(qgetenv("TMPDIR").isEmpty() ? "/tmp" : qgetenv("TMPDIR"))
                              + "/zelvo-videotest-asound-" + QByteArray::number(::getpid())
                              + ".conf";
    QFile conf(QString::fromLocal8Bit(asound));
    if (conf.open(QIODevice::WriteOnly))
        conf.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    conf.close();
    qputenv("ALSA_CONFIG_PATH", asound);
    QApplication app(argc, argv);
    tst_VideoViewer test;
    const int result = QTest::qExec(&test, argc, argv);
    QFile::remove(QString::fromLocal8Bit(asound));
    return result;
}
#include "tst_videoviewer.moc"
