# What the screen-reader scripts share: finding the program on the accessibility bus by its pid,
# saying a line, and listening for events until a listener stops or the safety net ends it.
import pyatspi
from gi.repository import GLib


def say(*words):
    print(*words, flush=True)


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def listen(timeout_word, seconds=120):
    """Runs the event loop until a listener calls pyatspi.Registry.stop(), or says timeout_word."""

    def give_up():
        say(timeout_word)
        pyatspi.Registry.stop()
        return False

    GLib.timeout_add_seconds(seconds, give_up)
    pyatspi.Registry.start()
