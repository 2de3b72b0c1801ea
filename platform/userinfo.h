#pragma once

// Who the process runs as. Safe on any thread.
namespace Platform {

// The effective user id of the process.
unsigned EffectiveUserId();

// True when the process runs with the effective user id 0: the Linux counterpart of an
// administrator, who may write anywhere on a local volume.
bool IsEffectiveUserRoot();

} // namespace Platform
