// The video viewer: from the view request on a 2-second ".avi" (160 by 120, made by ffmpeg) until
// the first picture reaches the video widget's sink, window closed between rounds; the median of
// 7 after one warm-up. Offscreen unless QT_QPA_PLATFORM says otherwise.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvovideoviewer.h"
#include "viewers/tzelvoviewers.h"

#include "alternate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <cstdio>
#include <vector>

namespace {

// Times one opening of the viewer, from the request to the first valid picture; main makes a clip
// with ffmpeg and calls this repeatedly on the same folder and item. Each call closes the viewer
// forms before it returns, so the next round opens a new one. The result is -1 when no viewer
// opens or its frame is not the video one, which main takes as the end of the run.
double firstFrameMs(TZelvoFolder *folder, TZelvoFile *item)
{
    QElapsedTimer clock;
    clock.start();
    if (!GlobalViewers().OpenViewer(folder, item, nullptr))
        return -1;
    TViewerForm *form = GlobalViewers().ViewerForms().back();
    auto *frame = qobject_cast<TVideoViewFrame *>(form->Frame());
    if (!frame)
        return -1;
    bool arrived = false;
    // The sink can also report an empty frame, so only a valid one counts, and once set the flag
    // stays set whatever follows.
    QObject::connect(
        frame->VideoWidget()->videoSink(),
        &QVideoSink::videoFrameChanged,
        frame,
        [&arrived](const QVideoFrame &picture) { arrived = arrived || picture.isValid(); });
    // WaitForMoreEvents lets the thread sleep between events instead of spinning, which would take
    // processor time from the decoding being measured.
    while (!arrived)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Read before the forms close, so that the teardown stays out of the figure.
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    GlobalViewers().CloseViewerForms();
    QCoreApplication::processEvents();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin while it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    InitializeDiskFiles();
    RegisterVideoViewer();
    QTemporaryDir dir;
    const QString clip = dir.path() + QStringLiteral("/red.avi");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"),
                  QStringLiteral("error"),
                  QStringLiteral("-y"),
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("color=c=red:s=160x120:d=2:r=25"),
                  QStringLiteral("-c:v"),
                  QStringLiteral("mpeg4"),
                  QStringLiteral("-an"),
                  clip});
    // This is also false when ffmpeg could not be started at all.
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    const auto item = DiskFileFromPath(clip);
    TZelvoFolderPtr folder(DiskFolderFromPath(dir.path()));
    // The warm-up's result is dropped; a viewer that cannot open is reported by the first measured
    // round.
    firstFrameMs(folder.get(), item.get());
    std::vector<double> times;
    for (int round = 0; round < 7; ++round) {
        const double ms = firstFrameMs(folder.get(), item.get());
        if (ms < 0) {
            std::fprintf(stderr, "no viewer\n");
            return 1;
        }
        times.push_back(ms);
    }
    const TFigure figure = figureOf(times);
    std::printf("BENCH video-first-frame value=%.0f ms (best %.0f)\n", figure.median, figure.best);
    folder.reset();
    FinalizeDiskFiles();
    return 0;
}
