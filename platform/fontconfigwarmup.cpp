#include "platform/fontconfigwarmup.h"

#include <fontconfig/fontconfig.h>

#include "platform/startupthread.h"

namespace Platform {

namespace {

StartUpThread gFontConfigWarmUp;

} // namespace

void StartFontConfigWarmUp()
{
    // FcInit is safe to call from any thread; a later caller gets the configuration it loaded.
    gFontConfigWarmUp.Start([] { FcInit(); });
}

void FinishFontConfigWarmUp()
{
    gFontConfigWarmUp.Join();
}

} // namespace Platform
