#pragma once

// The desktop's accessibility bus for a test of its own: a private session bus on which the
// accessibility bus launcher is started by activation, with Qt told to serve it whether or not a
// screen reader says it runs. Start after the test's own X server (the launcher marks the display
// it finds) and before the application object. Header only.
#include "tests/common/privatebus.h"

#include <QByteArray>
#include <QDir>

#include <cstdio>
#include <string>

class TAccessibilityBus
{
public:
    bool start()
    {
        if (!fSession.start()) {
            std::fprintf(stderr, "Cannot start a session bus\n");
            return false;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", fSession.address());
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        qunsetenv("AT_SPI_BUS_ADDRESS");
        QDir().mkpath(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")));
        // Asking for the address starts the launcher; dbus-send's own timeout is the safety net.
        FILE *reply = ::popen("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                              "org.a11y.Bus.GetAddress 2>&1",
                              "r");
        if (!reply) {
            std::fprintf(stderr, "Cannot run dbus-send\n");
            return false;
        }
        std::string text;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, reply))
            text += buffer;
        const int status = ::pclose(reply);
        const auto quote = text.find('"');
        if (status != 0 || quote == std::string::npos) {
            std::fprintf(stderr, "The accessibility bus does not start: %s\n", text.c_str());
            return false;
        }
        fAddress = QByteArray::fromStdString(text.substr(quote + 1, text.rfind('"') - quote - 1));
        return !fAddress.isEmpty();
    }
    QByteArray address() const { return fAddress; }

private:
    TPrivateBus fSession;
    QByteArray fAddress;
};
