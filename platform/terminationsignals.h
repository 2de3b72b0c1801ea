#pragma once

#include <functional>

// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in the terminal) reach the program as a
// call on the main thread from its event loop, so it can close its windows and save its state as
// when the user closes it. Install once, after the application object exists.
namespace Platform {

void InstallTerminationHandler(std::function<void(int signal)> handler);

} // namespace Platform
