/*
 * Rewrites the environment of the whole test process, which the programs it starts inherit, and
 * puts the old values back on destruction. The constructor saves the variables and creates the
 * folders before it sets the new values. The fake programs and the readers share one convention: a
 * recorder called X leaves its record at log/X, first the value of ZELVO_PROBE, then the
 * arguments. So a test adds its programs, triggers a start, waits until started() holds and only
 * then asks probe() or arguments().
 */
#include "tests/common/fakedesktop.h"

#include <QDir>
#include <QFile>

namespace {

void setEnvironment(const char *name, const QString &value)
{
    qputenv(name, QFile::encodeName(value));
}

bool writeExecutable(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(content) != content.size())
        return false;
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

} // namespace

TFakeDesktop::TFakeDesktop()
{
    for (const char *name : {"XDG_CONFIG_HOME",
                             "XDG_CONFIG_DIRS",
                             "XDG_DATA_HOME",
                             "XDG_DATA_DIRS",
                             "XDG_CURRENT_DESKTOP",
                             "PATH"}) {
        // An unset variable is kept as nullopt, not as an empty string, so that the destructor can
        // unset it again instead of leaving it set but empty.
        fSaved.append(
            {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    }
    for (const char *folder :
         {"bin", "log", "config", "configdirs", "data", "datadirs1", "datadirs2"})
        fTree.folder(QString::fromLatin1(folder));
    setEnvironment("XDG_CONFIG_HOME", path(QStringLiteral("config")));
    setEnvironment("XDG_CONFIG_DIRS", path(QStringLiteral("configdirs")));
    setEnvironment("XDG_DATA_HOME", path(QStringLiteral("data")));
    setEnvironment("XDG_DATA_DIRS",
                   path(QStringLiteral("datadirs1")) + u':' + path(QStringLiteral("datadirs2")));
    qputenv("XDG_CURRENT_DESKTOP", "Test");
    // The old PATH stays behind bin: a fake wins over a system program of the same name, while the
    // others are still found.
    qputenv("PATH", QFile::encodeName(bin()) + ':' + qgetenv("PATH"));
}

TFakeDesktop::~TFakeDesktop()
{
    for (const auto &[name, value] : fSaved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString TFakeDesktop::file(const QString &relative, const QByteArray &content)
{
    return fTree.file(relative, content);
}

QByteArray TFakeDesktop::entry(const QString &exec, const QByteArray &more)
{
    return "[Desktop Entry]\nType=Application\nName=Test\nExec=" + exec.toUtf8() + '\n' + more;
}

QString TFakeDesktop::addRecorder(const QString &name)
{
    // This path stands between single quotes in the script, so name must not contain one. The
    // script calls mv by its full path because PATH may hold only bin after isolatePath().
    const QByteArray log = QFile::encodeName(path(QStringLiteral("log/") + name));
    // Written aside and renamed, so that the test never reads half a record.
    const QByteArray script = "#!/bin/sh\n"
                              "{ printf '[%s]\\n' \"${ZELVO_PROBE-}\"; "
                              "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '"
                              + log + ".tmp' && /bin/mv '" + log + ".tmp' '" + log + "'\n";
    const QString program = bin() + u'/' + name;
    if (!writeExecutable(program, script))
        qFatal("TFakeDesktop: cannot write %s", qPrintable(program));
    return program;
}

QString TFakeDesktop::addBroken(const QString &name)
{
    const QString program = bin() + u'/' + name;
    if (!writeExecutable(program, "#!/nonexistent/interpreter\n"))
        qFatal("TFakeDesktop: cannot write %s", qPrintable(program));
    return program;
}

void TFakeDesktop::isolatePath()
{
    qputenv("PATH", QFile::encodeName(bin()));
}

bool TFakeDesktop::started(const QString &name) const
{
    return fTree.exists(QStringLiteral("log/") + name);
}

QStringList TFakeDesktop::recorded(const QString &name) const
{
    QStringList result;
    const QString text = QString::fromUtf8(fTree.read(QStringLiteral("log/") + name));
    // A record of "[]\n[a b]\n" gives an empty string and "a b"; only the empty piece after the
    // last newline is skipped.
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        // Each value stands in brackets, so that an empty one still has its line.
        result << (line.startsWith(u'[') && line.endsWith(u']') ? line.mid(1, line.size() - 2)
                                                                : line);
    }
    return result;
}

QStringList TFakeDesktop::arguments(const QString &name) const
{
    // Drops the ZELVO_PROBE line; without a record the list is simply empty, which looks like a
    // start without arguments.
    return recorded(name).mid(1);
}

QString TFakeDesktop::probe(const QString &name) const
{
    return recorded(name).value(0);
}
