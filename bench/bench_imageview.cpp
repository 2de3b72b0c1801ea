// The picture viewer on a 6000 x 4000 JPEG: from the request until its frame has painted (decoded
// away from the main thread at the scale a 1920 x 1080 screen needs, 1/2, shown fitted), against
// djpeg decoding the same file at that same 1/2 scale to /dev/null;
// warm file, alternating rounds, median of the rounds' ratios. Then the slide show: Right (and
// Left) to the next picture already loaded, until the window has painted it; the median of 50.
// Offscreen, with a screen of that size.
#include "bench/firstpaint.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "viewers/timageviewerframe.h"
#include "viewers/tpicturelist.h"
#include "viewers/tslideshowform.h"
#include "viewers/tzelvoimageviewer.h"

#include "alternate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A photo-like picture: smooth colour ramps with fine detail, so the coder has real work.
QImage makePhoto(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = ((x * 7919 + y * 104729 + seed * 31) >> 3) & 31;
            line[x] = qRgb((x * 255 / width + noise) & 255,
                           (y * 255 / height + noise * 2) & 255,
                           ((x + y + seed * 50) / 40 + noise) & 255);
        }
    }
    return image;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Waits until widget has painted once after call ran; answers nanoseconds.
double untilRepainted(QWidget *widget, const std::function<void()> &call)
{
    QEventLoop loop;
    TFirstPaint painted(loop);
    widget->installEventFilter(&painted);
    QElapsedTimer timer;
    timer.start();
    call();
    loop.exec();
    const double elapsed = double(timer.nsecsElapsed());
    widget->removeEventFilter(&painted);
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    // A screen of the common desktop size: a picture shown to fit is decoded for it.
    QTemporaryDir screenDir;
    const QString screens = screenDir.filePath(QStringLiteral("screens.json"));
    {
        QFile file(screens);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920,
                "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(screens));
            return 1;
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    QApplication app(argc, argv);
    const QSize bound = TImageViewerFrame::FitBound();
    std::printf("imageview: pictures shown to fit are decoded for a screen of %dx%d\n",
                bound.width(),
                bound.height());
    if (bound.width() < 1920) {
        std::fprintf(stderr, "the offscreen screen did not take the 1920x1080 size\n");
        return 1;
    }
    InitializeDiskFiles();
    RegisterImageViewer();
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        std::fprintf(stderr, "djpeg is missing (libjpeg-turbo-progs)\n");
        return 1;
    }
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        if (!makePhoto(6000, 4000, i).save(path, "jpeg", 90)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        paths << path;
    }
    TZelvoFolderPtr folder(
        GlobalFolders().CreateFolder(DiskFileFromPath(dir.path(), true, true), true, true));
    for (const QString &path : paths)
        folder->AddFile(DiskFileFromPath(path, false, true));
    const std::unique_ptr<TZelvoFile> item(DiskFileFromPath(paths[0], false, true));

    const auto ours = [&] {
        return untilPainted([&](QWidget *&top) -> QWidget * {
            top = new QWidget;
            auto *layout = new QVBoxLayout(top);
            layout->setContentsMargins(0, 0, 0, 0);
            // The viewer belongs to the window; deleted with it through the parent chain.
            auto *viewer = new TZelvoBitmapViewer(folder.get(), item.get());
            auto *frame = static_cast<TImageViewerFrame *>(viewer->CreateViewFrame(nullptr));
            QObject::connect(top, &QObject::destroyed, [viewer] { delete viewer; });
            layout->addWidget(frame);
            return frame->Image();
        });
    };
    const auto reference = [&] {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        // The same work as ours: a 6000 x 4000 picture fitted to 1920 x 1080 decodes at 1/2.
        process.start(djpeg,
                      {QStringLiteral("-scale"),
                       QStringLiteral("1/2"),
                       QStringLiteral("-outfile"),
                       QStringLiteral("/dev/null"),
                       paths[0]});
        process.waitForFinished(-1);
        return double(timer.nsecsElapsed());
    };
    ours();
    reference();
    const TFigure open = alternate(7, ours, reference);
    std::printf("BENCH imageview-open-24mp ratio=%.2f (best %.2f)\n", open.median, open.best);

    TSlideShowForm form;
    form.PictureList()->SetFolder(folder.get(), 0);
    form.SetPictureIndex(0);
    form.Timer1()->stop();
    form.show();
    // Pictures 0 and 1 loaded: Right and Left go between them without a decode.
    QElapsedTimer wait;
    wait.start();
    while (
        (form.PictureList()->GetPicture(0).isNull() || form.PictureList()->GetPicture(1).isNull())
        && wait.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::vector<double> steps;
    for (int i = 0; i < 50; ++i) {
        const Qt::Key key = i % 2 == 0 ? Qt::Key_Right : Qt::Key_Left;
        steps.push_back(untilRepainted(&form, [&] {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&form, &press);
        }));
    }
    std::printf("BENCH slideshow-step value=%.1f ms\n", median(steps) / 1e6);
    return 0;
}
