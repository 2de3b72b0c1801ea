#include "app/imagepluginwarmup.h"

#include <QBuffer>
#include <QImageReader>

#include <thread>

namespace {

std::thread gImagePluginWarmUp; // started and joined on the main thread

} // namespace

void StartImagePluginWarmUp()
{
    if (gImagePluginWarmUp.joinable())
        return;
    gImagePluginWarmUp = std::thread([] {
        // A reader free to detect the format asks each plugin about it, which loads them all;
        // the plugin loader keeps them for every later reader, on any thread.
        QBuffer nothing;
        nothing.open(QIODevice::ReadOnly);
        QImageReader reader(&nothing, "png");
        reader.canRead();
    });
}

void FinishImagePluginWarmUp()
{
    if (gImagePluginWarmUp.joinable())
        gImagePluginWarmUp.join();
}
