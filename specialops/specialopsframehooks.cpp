#include "specialops/specialopsframehooks.h"

namespace {

TSpecialOpsFrameHooks &hooks()
{
    static TSpecialOpsFrameHooks frameHooks;
    return frameHooks;
}

} // namespace

void SetSpecialOpsFrameHooks(TSpecialOpsFrameHooks frameHooks)
{
    hooks() = std::move(frameHooks);
}

const TSpecialOpsFrameHooks &SpecialOpsFrameHooks()
{
    return hooks();
}
