/*
 * Both calls ask geteuid afresh, so a later id change shows.
 */
#include "platform/userinfo.h"

#include <unistd.h>

namespace Platform {

unsigned EffectiveUserId()
{
    return unsigned(geteuid());
}

bool IsEffectiveUserRoot()
{
    return geteuid() == 0;
}

} // namespace Platform
