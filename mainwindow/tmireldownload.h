#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QObject;

// Progress in thousandths of the whole (0 to 1,000), a status text, and aborted (false on entry)
// to be set to cancel the transfer.
using TMirelDownloadOnProgress
    = std::function<void(QObject *sender, int progress, const QString &status, bool &aborted)>;

// Fetches a web address (http or https only) into memory or into a file, blocking the calling
// thread. Two transports, both libcurl: 1 takes the desktop's proxy settings (http_proxy,
// https_proxy, no_proxy), 3 connects directly. The first transport that works is kept for the
// run and, through SaveTransport at exit, as "Alternative" in the per-user registry store, so that
// later runs try it first; a remembered transport that fails is detected again once. HTTPS is
// checked (certificate and host); at most 10 redirects, each to http or https; a connection must
// be made within 30 s, and a transfer slower than 1 byte a second for 60 s ends. Both operations
// answer false on any failure and raise nothing. Any thread; the transport state is atomic.
class TMirelDownload
{
public:
    static constexpr int TransportNone = 0;
    static constexpr int TransportProxy = 1;
    static constexpr int TransportDirect = 3;

    // Data is cleared first and holds the whole body on success.
    static bool Download(const QString &url, QByteArray &data);
    // On success filePath holds the body; the file takes its name only once the body is whole,
    // so a failure leaves an existing file as it was and creates none. Progress is reported
    // only when the server announced the length.
    static bool DownloadToFile(const QString &url,
                               const QString &filePath,
                               const TMirelDownloadOnProgress &onProgress = {},
                               QObject *caller = nullptr);

    // Start-up: the transport remembered in the registry store (any value but 1 and 3 is 0).
    static void LoadTransport();
    // Exit: the transport into the registry store; a failure is ignored.
    static void SaveTransport();
    static int Transport();
    static bool FromRegistry();

    // The registry key and value name of the remembered transport.
    static QString RegistryKey();
    static QString RegistryValue();

    // Seams for tests: the CA certificates to trust instead of the system's (empty: the
    // system's), the seconds of a stall that end a transfer (0: 60), and a record of the
    // transports tried, in order, by this process (1 or 3 each).
    static void SetCAFile(const QString &file);
    static void SetStallSeconds(int seconds);
    static QList<int> TakeTried();

    // One try with one transport, as the choosing rules make them.
    static bool TryTransport(int transport,
                             const QString &url,
                             QByteArray *data,
                             const QString &filePath,
                             const TMirelDownloadOnProgress &onProgress,
                             QObject *caller);
};
