#include "app/imagepluginwarmup.h"

#include <QBuffer>
#include <QImageReader>

#include "platform/startupthread.h"

namespace {

Platform::StartUpThread gImagePluginWarmUp;

} // namespace

void StartImagePluginWarmUp()
{
    gImagePluginWarmUp.Start([] {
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
    gImagePluginWarmUp.Join();
}
