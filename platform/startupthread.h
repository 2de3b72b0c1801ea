#pragma once

#include <thread>
#include <utility>

namespace Platform {

// A piece of the start run on a thread of its own while the program sets itself up: reading a
// picture, warming a library. Started and joined on the main thread; joined at the latest when it
// goes (a global one: when the process ends). What the work yields is the caller's to keep, read
// after Join.
class StartUpThread
{
public:
    StartUpThread() = default;
    ~StartUpThread() { Join(); }
    StartUpThread(const StartUpThread &) = delete;
    StartUpThread &operator=(const StartUpThread &) = delete;

    // Runs work on a new thread unless one is still running (then false).
    template<typename Work>
    bool Start(Work &&work)
    {
        if (fThread.joinable())
            return false;
        fThread = std::thread(std::forward<Work>(work));
        return true;
    }
    // Waits for the work to end; at once when none runs.
    void Join()
    {
        if (fThread.joinable())
            fThread.join();
    }
    bool Running() const { return fThread.joinable(); }

private:
    std::thread fThread;
};

} // namespace Platform
