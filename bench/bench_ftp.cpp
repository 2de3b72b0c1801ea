// FTP transfers of a 1 GiB file with one local server (tests/common/ftpserver.py on 127.0.0.1):
// ForceGet against curl -o, ForcePut against curl -T, alternating which goes first; the
// medians and the best of five ratios. The files lie in ZELVO_BENCH_DIR, else in the temporary
// folder.
#include "archives/ftp/tzelvoftp.h"
#include "tests/common/ftptestserver.h"

#include "alternate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr qint64 kSize = qint64(1) << 30;

bool makeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1 << 20, '\0');
    for (qint64 written = 0; written < kSize; written += block.size()) {
        for (int i = 0; i < block.size(); i += 64)
            block[i] = char((written >> 20) + i); // not all one byte: nothing may shortcut it
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

double seconds(const std::function<bool()> &run)
{
    QElapsedTimer timer;
    timer.start();
    if (!run()) {
        std::fprintf(stderr, "a transfer failed\n");
        std::exit(1);
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

bool curl(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("curl"), QStringList{QStringLiteral("-sS")} + arguments)
           == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!TFtpTestServer::Available()) {
        std::printf("python3-pyftpdlib is not installed: no FTP benchmarks\n");
        return 0;
    }
    QTemporaryDir local(qEnvironmentVariable("ZELVO_BENCH_DIR", QDir::tempPath())
                        + QStringLiteral("/zelvo-ftp-XXXXXX"));
    TFtpTestServer server;
    const QString remoteFile = server.Root() + QStringLiteral("/big.bin");
    const QString source = local.filePath(QStringLiteral("source.bin"));
    if (!makeFile(remoteFile) || !makeFile(source)
        || !server.Start({QStringLiteral("--anonymous")})) {
        std::fprintf(stderr, "cannot set up the server\n");
        return 1;
    }
    const QString url = QStringLiteral("ftp://127.0.0.1:%1/").arg(server.Port());
    const QString ours = local.filePath(QStringLiteral("ours.bin"));
    const QString theirs = local.filePath(QStringLiteral("theirs.bin"));

    TZelvoFTP ftp;
    ftp.Host = QStringLiteral("127.0.0.1");
    ftp.Port = server.Port();
    ftp.ReadTimeout = 60000;
    ftp.Connect();

    const auto checked = [](const QString &path) {
        return QFileInfo(path).size() == kSize;
    };
    const TFigure get = alternate(
        5,
        [&] {
            return seconds([&] {
                ftp.ForceGet("/big.bin", ours);
                return checked(ours);
            });
        },
        [&] {
            return seconds([&] {
                return curl({QStringLiteral("-o"), theirs, url + QStringLiteral("big.bin")})
                       && checked(theirs);
            });
        });
    std::printf("BENCH ftp-get-1g ratio=%.2f best=%.2f (ForceGet against curl -o, 1 GiB, "
                "127.0.0.1)\n",
                get.median,
                get.best);
    std::fflush(stdout);

    const TFigure put = alternate(
        5,
        [&] {
            return seconds([&] {
                ftp.ForcePut(source, "/up-ours.bin");
                return checked(server.Root() + QStringLiteral("/up-ours.bin"));
            });
        },
        [&] {
            return seconds([&] {
                return curl({QStringLiteral("-T"), source, url + QStringLiteral("up-theirs.bin")})
                       && checked(server.Root() + QStringLiteral("/up-theirs.bin"));
            });
        });
    std::printf("BENCH ftp-put-1g ratio=%.2f best=%.2f (ForcePut against curl -T, 1 GiB, "
                "127.0.0.1)\n",
                put.median,
                put.best);
    return 0;
}
