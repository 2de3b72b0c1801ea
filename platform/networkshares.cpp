/*
 * Mounts, lists and unmounts network shares by running the gio program, and looks up shares
 * mounted by the kernel in the mount table. ShareURI turns the spellings a user may type into a
 * URI. The gio calls go through runGio, which blocks until the program ends or its time is up,
 * collects its output and answers its prompts; the callers then pick the lines they need from that
 * text.
 */
#include "platform/networkshares.h"

#include "platform/mountinfo.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <functional>

namespace Platform {

namespace {

constexpr int kGioTimeoutMs = 120000;

QString withoutSlash(QString uri)
{
    while (uri.endsWith(u'/') && !uri.endsWith(QLatin1String("://")))
        uri.chop(1);
    return uri;
}

QString noGio()
{
    return QStringLiteral("gio is not installed (packages libglib2.0-bin, gvfs-backends)");
}

// Runs gio to its end, answering its questions from answer (prompt name to line); false with
// gio's message when it failed.
bool runGio(const QStringList &arguments,
            const std::function<QString(const QString &prompt)> &answer,
            QString &output,
            QString &error)
{
    const QString gio = GioProgram();
    if (gio.isEmpty()) {
        error = noGio();
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(gio, arguments);
    if (!process.waitForStarted(30000)) {
        error = process.errorString();
        return false;
    }
    QByteArray out;
    QByteArray err;
    qsizetype asked = 0;
    // The $ ties the match to the end of the text so far, where gio stands waiting. The bracketed
    // default is optional: "User [ann]: " yields "User".
    static const QRegularExpression prompt(
        QStringLiteral("(User|Domain|Password)( \\[[^\\]]*\\])?: $"));
    QDeadlineTimer deadline(kGioTimeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // The short wait lets the loop look at the deadline even while gio prints nothing.
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        // A question is a line of its own that ends in ": " and waits.
        const QString pending = QString::fromUtf8(out.mid(asked));
        const QRegularExpressionMatch match = prompt.match(pending);
        if (match.hasMatch()) {
            // Marks the text up to here as answered; otherwise the next round would match the same
            // prompt and answer it again. Without an answer function an empty line is sent, so gio
            // is not left waiting.
            asked = out.size();
            process.write((answer ? answer(match.captured(1)) : QString()).toUtf8() + '\n');
        }
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        error = QStringLiteral("gio did not answer");
        return false;
    }
    // Takes what arrived between the loop's last read and the end of the process.
    out += process.readAllStandardOutput();
    err += process.readAllStandardError();
    output = QString::fromUtf8(out);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QString::fromUtf8(err).trimmed();
        if (error.isEmpty())
            error = QStringLiteral("gio ended with code %1").arg(process.exitCode());
        return false;
    }
    return true;
}

} // namespace

QString ShareURI(const QString &share)
{
    QString text = share.trimmed();
    if (text.contains(QLatin1String("://")))
        return withoutSlash(text);
    text.replace(u'\\', u'/');
    if (text.startsWith(QLatin1String("//")))
        return withoutSlash(QStringLiteral("smb:") + text);
    static const QRegularExpression nfs(QStringLiteral("^([^/:]+):(/.*)$"));
    const QRegularExpressionMatch match = nfs.match(text);
    if (match.hasMatch())
        return withoutSlash(QStringLiteral("nfs://") + match.captured(1) + match.captured(2));
    return withoutSlash(QStringLiteral("smb://") + text);
}

QString GioProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("gio"));
}

QStringList GioMountedURIs()
{
    QString output;
    QString error;
    // A failed run gives the same empty list as having no mounts.
    if (!runGio({QStringLiteral("mount"), QStringLiteral("-l")}, {}, output, error))
        return {};
    QStringList uris;
    // "Mount(0): share on server -> smb://server/share/"
    for (const QString &line : output.split(u'\n')) {
        const qsizetype arrow = line.indexOf(QLatin1String(" -> "));
        if (line.trimmed().startsWith(QLatin1String("Mount(")) && arrow >= 0)
            uris.append(withoutSlash(line.mid(arrow + 4).trimmed()));
    }
    return uris;
}

QString GioLocalPath(const QString &uri)
{
    QString output;
    QString error;
    if (!runGio(
            {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::name"), uri},
            {},
            output,
            error))
        return {};
    for (const QString &line : output.split(u'\n')) {
        // 12 is the length of "local path: ".
        if (line.startsWith(QLatin1String("local path: ")))
            return line.mid(12).trimmed();
    }
    return {};
}

bool GioMount(const QString &uri, const QString &user, const QString &password, QString &error)
{
    QStringList arguments{QStringLiteral("mount")};
    QUrl address(uri);
    QString name = user;
    QString domain;
    // The user "-" asks for anonymous access. Otherwise WORK\ann splits into domain WORK and name
    // ann; a backslash in first place stays part of the name.
    if (user == QLatin1String("-")) {
        arguments.append(QStringLiteral("--anonymous"));
        name.clear();
    } else if (const qsizetype slash = user.indexOf(u'\\'); slash > 0) {
        domain = user.left(slash);
        name = user.mid(slash + 1);
    }
    if (!name.isEmpty())
        address.setUserName(name);
    arguments.append(address.toString(QUrl::FullyEncoded));
    QString output;
    // The password is given as the answer to a prompt, not as an argument, since other processes
    // can read argument lists. The lambda may capture by reference because runGio returns before
    // these locals end.
    return runGio(
        arguments,
        [&](const QString &prompt) {
            if (prompt == QLatin1String("User"))
                return name;
            if (prompt == QLatin1String("Domain"))
                return domain;
            return password == QLatin1String("-") ? QString() : password;
        },
        output,
        error);
}

bool GioUnmount(const QString &uri, QString &error)
{
    QString output;
    return runGio({QStringLiteral("mount"), QStringLiteral("-u"), uri}, {}, output, error);
}

QString KernelMountOfShare(const QString &share, const QString &mountInfo)
{
    // SMB sources stand in the mount table with forward slashes, so the share is compared both as
    // typed and with its backslashes turned. The match is exact, and the first entry in table
    // order wins.
    QString slashed = share.trimmed();
    slashed.replace(u'\\', u'/');
    for (const MountEntry &mount : ReadMountInfo(mountInfo)) {
        if (mount.source == share.trimmed() || mount.source == slashed)
            return mount.mountPoint;
    }
    return {};
}

} // namespace Platform
