#include "platform/fontconfigwarmup.h"

#include <fontconfig/fontconfig.h>

#include <thread>

namespace Platform {

namespace {

std::thread gFontConfigWarmUp; // started and joined on the main thread

} // namespace

void StartFontConfigWarmUp()
{
    if (gFontConfigWarmUp.joinable())
        return;
    // FcInit is safe to call from any thread; a later caller gets the configuration it loaded.
    gFontConfigWarmUp = std::thread([] { FcInit(); });
}

void FinishFontConfigWarmUp()
{
    if (gFontConfigWarmUp.joinable())
        gFontConfigWarmUp.join();
}

} // namespace Platform
