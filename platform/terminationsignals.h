#pragma once

#include <functional>

// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in the terminal) reach the program as a
// call on the main thread from its event loop, so it can close its windows and save its state as
// when the user closes it. A main thread that does not take the call within a few seconds (busy,
// or stuck in a long step) does not keep the program alive: the signal then ends it as it would
// a program without a handler, and so does a second signal once the first was taken. Install
// once, after the application object exists.
namespace Platform {

void InstallTerminationHandler(std::function<void(int signal)> handler);

} // namespace Platform
