#include "foundation/browserlauncher.h"

#include "foundation/languages.h"
#include "platform/helperprogram.h"
#include "platform/rawfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

// Named, so that a unity build cannot mix these helpers with another file's.
namespace browserlauncher {

const QString kHttpType = QStringLiteral("x-scheme-handler/http");
const QString kMailScheme = QStringLiteral("mailto:");

// Association files and desktop entries are a few kilobytes; a larger file (or a link to a
// device) is read no further than this.
constexpr qint64 kMaxKeyFileSize = 1024 * 1024;

// The groups of a freedesktop key file ("[Desktop Entry]", "[Default Applications]") with their
// values as written; of a repeated group or key the first counts.
using TKeyFile = QHash<QString, QHash<QString, QString>>;

TKeyFile readKeyFile(const QString &path)
{
    TKeyFile result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray content = file.read(kMaxKeyFileSize);
    QString group;
    bool skipGroup = true;
    for (const QByteArray &raw : content.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            group = line.mid(1, line.size() - 2);
            skipGroup = !line.endsWith(u']') || result.contains(group);
            if (!skipGroup)
                result.insert(group, {});
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (skipGroup || equals <= 0)
            continue;
        QHash<QString, QString> &keys = result[group];
        const QString key = line.left(equals).trimmed();
        if (!keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return result;
}

QString keyValue(const TKeyFile &file, const QString &group, const QString &key)
{
    return file.value(group).value(key);
}

QStringList listValue(const TKeyFile &file, const QString &group, const QString &key)
{
    QStringList result;
    for (const QString &item : keyValue(file, group, key).split(u';', Qt::SkipEmptyParts)) {
        if (!item.trimmed().isEmpty())
            result << item.trimmed();
    }
    return result;
}

// The escapes of a desktop entry's string values: \s \n \t \r \\.
QString unescapeString(const QString &value)
{
    QString result;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == u's')
            result += u' ';
        else if (next == u'n')
            result += u'\n';
        else if (next == u't')
            result += u'\t';
        else if (next == u'r')
            result += u'\r';
        else if (next == u'\\')
            result += u'\\';
        else
            result += QStringView(value).mid(i - 1, 2);
    }
    return result;
}

// The words of an Exec value: blanks separate, double quotes group, a backslash takes the next
// character as it stands. Unbalanced quotes make no command at all.
std::optional<QStringList> splitExec(const QString &exec)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u'\\' && i + 1 < exec.size()) {
            word += exec[++i];
            inWord = true;
        } else if (quoted) {
            if (c == u'"')
                quoted = false;
            else
                word += c;
        } else if (c == u'"') {
            quoted = true;
            inWord = true;
        } else if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words << word;
    return words;
}

// A program named by a desktop entry: an absolute path, or a name looked up on PATH.
QString resolveProgram(const QString &name)
{
    if (name.isEmpty())
        return QString();
    if (!name.contains(u'/'))
        return QStandardPaths::findExecutable(name);
    const QFileInfo info(name);
    return info.isAbsolute() && info.isFile() && info.isExecutable() ? info.absoluteFilePath()
                                                                     : QString();
}

struct TBrowserCommand
{
    QString program;         // full path
    QStringList arguments;   // the entry's own, field codes still in them
    QStringList environment; // NAME=VALUE set by a leading "env"
    QString name;            // the entry's Name
    QString icon;            // the entry's Icon
    QStringList mimeTypes;   // the entry's MimeType list
};

// The program, arguments and environment of an entry's Exec; false when it names no program
// that is there.
bool execCommand(const TKeyFile &entry, TBrowserCommand &command)
{
    const std::optional<QStringList> words = splitExec(
        unescapeString(keyValue(entry, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"))));
    if (!words || words->isEmpty())
        return false;
    qsizetype first = 0;
    // "env NAME=VALUE... program": the program is the browser, the assignments its environment
    // (the form sandboxed packages use).
    if (QFileInfo(words->front()).fileName() == QStringLiteral("env")) {
        qsizetype next = 1;
        while (next < words->size() && words->at(next).indexOf(u'=') > 0
               && !words->at(next).startsWith(u'-'))
            ++next;
        if (next < words->size() && !words->at(next).startsWith(u'-')) {
            command.environment = words->mid(1, next - 1);
            first = next;
        }
    }
    // The program's name holds no field code, but a percent sign in it is written "%%".
    command.program = resolveProgram(
        QString(words->at(first)).replace(QStringLiteral("%%"), QStringLiteral("%")));
    command.arguments = words->mid(first + 1);
    return !command.program.isEmpty();
}

// The command of a desktop entry file, when the entry is a valid, visible application whose
// program is there.
std::optional<TBrowserCommand> commandOfEntryFile(const QString &path)
{
    const QString group = QStringLiteral("Desktop Entry");
    const TKeyFile entry = readKeyFile(path);
    if (!entry.contains(group)
        || keyValue(entry, group, QStringLiteral("Type")) != QStringLiteral("Application")
        || keyValue(entry, group, QStringLiteral("Hidden")) == QStringLiteral("true"))
        return std::nullopt;
    const QString tryExec = unescapeString(keyValue(entry, group, QStringLiteral("TryExec")));
    if (!tryExec.isEmpty() && resolveProgram(tryExec).isEmpty())
        return std::nullopt;
    TBrowserCommand command;
    if (!execCommand(entry, command))
        return std::nullopt;
    command.name = unescapeString(keyValue(entry, group, QStringLiteral("Name")));
    command.icon = unescapeString(keyValue(entry, group, QStringLiteral("Icon")));
    command.mimeTypes = listValue(entry, group, QStringLiteral("MimeType"));
    return command;
}

QString absoluteDirectory(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? value : fallback;
}

// A colon-separated folder list; relative entries do not count.
QStringList directoryList(const char *variable, const QStringList &fallback)
{
    QStringList result;
    for (const QString &item : qEnvironmentVariable(variable).split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(item))
            result << item;
    }
    return result.isEmpty() ? fallback : result;
}

struct TXdgFolders
{
    QString configHome;
    QStringList configDirs;
    QString dataHome;
    QStringList dataDirs;

    TXdgFolders()
        : configHome(
            absoluteDirectory("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config")))
        , configDirs(directoryList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")}))
        , dataHome(absoluteDirectory("XDG_DATA_HOME",
                                     QDir::homePath() + QStringLiteral("/.local/share")))
        , dataDirs(directoryList(
              "XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}))
    {}

    // Where desktop entries live, the user's first.
    QStringList applicationFolders() const
    {
        QStringList result{dataHome + QStringLiteral("/applications")};
        for (const QString &dir : dataDirs)
            result << dir + QStringLiteral("/applications");
        return result;
    }
};

struct TAssociationFile
{
    TKeyFile keys;
    bool desktopSpecific = false;
    QString path;
    bool userLevel = false;
};

// Every mimeapps.list in the order of the freedesktop association rules: the user's
// configuration, the system's configuration, then the data folders; in each folder the files of
// the current desktops ("$desktop-mimeapps.list", named in lower case) before the plain one.
QList<TAssociationFile> associationFiles(const TXdgFolders &folders)
{
    QStringList desktops;
    for (const QString &name :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << name.toLower();
    QStringList bases{folders.configHome};
    bases << folders.configDirs;
    bases << folders.applicationFolders();

    const QString userApplications = folders.applicationFolders().front();
    QList<TAssociationFile> result;
    for (const QString &base : bases) {
        const bool userLevel = base == folders.configHome || base == userApplications;
        for (const QString &desktop : desktops) {
            const QString path = base + u'/' + desktop + QStringLiteral("-mimeapps.list");
            if (QFileInfo::exists(path))
                result.append({readKeyFile(path), true, path, userLevel});
        }
        const QString path = base + QStringLiteral("/mimeapps.list");
        if (QFileInfo::exists(path))
            result.append({readKeyFile(path), false, path, userLevel});
    }
    return result;
}

// The entry of a desktop file id: the first file of that name in the application folders
// decides, so that a user's hidden entry hides the system's one.
std::optional<TBrowserCommand> commandOfEntry(const QString &id, const QStringList &folders)
{
    if (!id.endsWith(QStringLiteral(".desktop")) || id.contains(u'/'))
        return std::nullopt;
    for (const QString &folder : folders) {
        const QString path = folder + u'/' + id;
        if (QFileInfo::exists(path))
            return commandOfEntryFile(path);
    }
    return std::nullopt;
}

// The default browser: the first installed entry that a "Default Applications" group names for
// http links, searching every file in turn; failing that, the first of the "Added Associations",
// leaving out what a file of the same or a higher rank removed.
std::optional<TBrowserCommand> defaultBrowserCommand()
{
    const TXdgFolders folders;
    const QStringList applicationFolders = folders.applicationFolders();
    const QList<TAssociationFile> files = associationFiles(folders);
    for (const TAssociationFile &file : files) {
        for (const QString &id :
             listValue(file.keys, QStringLiteral("Default Applications"), kHttpType)) {
            if (auto command = commandOfEntry(id, applicationFolders))
                return command;
        }
    }
    QStringList removed;
    for (const TAssociationFile &file : files) {
        // Only the plain files may add or remove associations.
        if (file.desktopSpecific)
            continue;
        removed << listValue(file.keys, QStringLiteral("Removed Associations"), kHttpType);
        for (const QString &id :
             listValue(file.keys, QStringLiteral("Added Associations"), kHttpType)) {
            if (removed.contains(id))
                continue;
            if (auto command = commandOfEntry(id, applicationFolders))
                return command;
        }
    }
    return std::nullopt;
}

// The new-window switch of the browsers known by their program's name (or the name of the
// file it links to): the Chromium family and Firefox both take "--new-window" (Firefox's
// "-new-instance" fails while its profile is open).
QString newWindowSwitch(const QString &program)
{
    static const QStringList known{QStringLiteral("chrome"),
                                   QStringLiteral("chromium"),
                                   QStringLiteral("edge"),
                                   QStringLiteral("msedge"),
                                   QStringLiteral("firefox")};
    for (const QString &path : {program, QFileInfo(program).canonicalFilePath()}) {
        const QString name = QFileInfo(path).fileName();
        QString part;
        for (const QChar c : name + u'.') {
            if (c != u'-' && c != u'_' && c != u'.') {
                part += c;
                continue;
            }
            if (known.contains(part))
                return QStringLiteral("--new-window");
            part.clear();
        }
    }
    return QString();
}

// The entry's arguments for one address: the first file or link field code (%u %U %f %F)
// becomes the address, the switch just before it; without such a code both come last. "%%" is
// a percent sign; the other codes (icon, name, entry file and the deprecated ones) give nothing
// here, and a word made of them alone is left out.
QStringList
expandArguments(const QStringList &words, const QString &address, const QString &windowSwitch)
{
    QStringList result;
    bool placed = false;
    for (const QString &word : words) {
        QString expanded;
        bool holdsAddress = false;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != u'%' || i + 1 == word.size()) {
                expanded += word[i];
                continue;
            }
            const QChar code = word[++i];
            if (code == u'%') {
                expanded += u'%';
            } else if (QStringLiteral("uUfF").contains(code) && !placed) {
                expanded += address;
                holdsAddress = placed = true;
            }
        }
        if (!word.isEmpty() && expanded.isEmpty() && !holdsAddress)
            continue;
        if (holdsAddress && !windowSwitch.isEmpty())
            result << windowSwitch;
        result << expanded;
    }
    if (!placed) {
        if (!windowSwitch.isEmpty())
            result << windowSwitch;
        result << address;
    }
    return result;
}

// Starts a program on its own, as the desktop would: nothing waits for it, and its failure,
// should it end with one, is reported when it comes. False when it could not be started at all,
// which the caller tells or answers otherwise.
bool startProgram(const QString &program,
                  const QStringList &arguments,
                  const QStringList &environment = {})
{
    const Platform::HelperOutcome outcome = Platform::StartHelperProgram(
        program,
        arguments,
        [program](const Platform::HelperOutcome &ended) {
            ReportHelperFailure(HelperFailureText(program, ended));
        },
        QString(),
        environment);
    if (outcome.startError == 0)
        return true;
    qWarning("%s could not be started", qPrintable(program));
    return false;
}

// A freedesktop tool: its absence is the user's to hear, as its failure is.
bool startTool(const QString &name, const QString &argument)
{
    if (startProgram(name, {argument}))
        return true;
    ReportHelperFailure(HelperFailureText(name, {ENOENT}));
    return false;
}

// The ids the plain files remove for the type.
QStringList removedFor(const QString &type, const QList<TAssociationFile> &files)
{
    QStringList removed;
    for (const TAssociationFile &file : files) {
        if (!file.desktopSpecific)
            removed << listValue(file.keys, QStringLiteral("Removed Associations"), type);
    }
    return removed;
}

// The effective default for the type: the first installed entry that a "Default Applications"
// group names, searching the files in order.
std::optional<std::pair<QString, TBrowserCommand>> defaultFor(const QString &type,
                                                              const QList<TAssociationFile> &files,
                                                              const QStringList &applicationFolders,
                                                              const QStringList &removed)
{
    for (const TAssociationFile &file : files) {
        for (const QString &id :
             listValue(file.keys, QStringLiteral("Default Applications"), type)) {
            if (removed.contains(id))
                continue;
            if (auto command = commandOfEntry(id, applicationFolders))
                return std::pair(id, *command);
        }
    }
    return std::nullopt;
}

// The applications for types, as ApplicationsForMimeTypes describes them.
QList<TDesktopApplication> applicationsFor(const QStringList &types)
{
    const TXdgFolders folders;
    const QStringList applicationFolders = folders.applicationFolders();
    const QList<TAssociationFile> files = associationFiles(folders);
    QList<TDesktopApplication> result;
    QStringList taken;
    QStringList removed;
    for (const QString &type : types)
        removed << removedFor(type, files);
    const auto take = [&](const QString &id, const TBrowserCommand &command) {
        taken << id;
        result.append({id,
                       command.name.isEmpty() ? id : command.name,
                       command.icon,
                       command.program,
                       command.arguments,
                       command.environment});
    };
    // The default: of the file's own type before the types it derives from.
    for (const QString &type : types) {
        if (taken.isEmpty()) {
            if (auto found = defaultFor(type, files, applicationFolders, removed))
                take(found->first, found->second);
        }
    }
    for (const TAssociationFile &file : files) {
        if (file.desktopSpecific)
            continue;
        for (const QString &type : types) {
            for (const QString &id :
                 listValue(file.keys, QStringLiteral("Added Associations"), type)) {
                if (taken.contains(id) || removed.contains(id))
                    continue;
                if (auto command = commandOfEntry(id, applicationFolders))
                    take(id, *command);
            }
        }
    }
    QList<TDesktopApplication> listing;
    QStringList seen = taken;
    for (const QString &folder : applicationFolders) {
        const QStringList ids = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files);
        for (const QString &id : ids) {
            if (seen.contains(id))
                continue;
            // The first file of an id decides, also when it is no application for the types.
            seen << id;
            if (removed.contains(id))
                continue;
            const auto command = commandOfEntryFile(folder + u'/' + id);
            if (!command)
                continue;
            const bool listsType = std::any_of(types.begin(), types.end(), [&](const QString &t) {
                return command->mimeTypes.contains(t);
            });
            if (listsType)
                listing.append({id,
                                command->name.isEmpty() ? id : command->name,
                                command->icon,
                                command->program,
                                command->arguments,
                                command->environment});
        }
    }
    std::stable_sort(listing.begin(),
                     listing.end(),
                     [](const TDesktopApplication &a, const TDesktopApplication &b) {
                         return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
                     });
    result << listing;
    return result;
}

} // namespace browserlauncher

namespace {

std::function<void(const QString &)> &helperFailureReporter()
{
    static std::function<void(const QString &)> reporter;
    return reporter;
}

// "%s could not be started: %s"
constexpr int kTextHelperNotStarted = 44951;
// "%s could not do it: %s"
constexpr int kTextHelperFailed = 44952;
// "no program is set for it"
constexpr int kTextHelperNoHandler = 44953;
// "it ended with code %s"
constexpr int kTextHelperCode = 44954;
// The freedesktop tools' documented code for "no program can do that here".
constexpr int kToolFoundNothing = 3;

} // namespace

void SetHelperFailureReporter(std::function<void(const QString &text)> reporter)
{
    helperFailureReporter() = std::move(reporter);
}

void ReportHelperFailure(const QString &text)
{
    const auto reporter = helperFailureReporter();
    if (reporter)
        reporter(text);
    else
        qWarning("%s", qPrintable(text));
}

QString HelperFailureText(const QString &program, const Platform::HelperOutcome &outcome)
{
    const QString name = QFileInfo(program).fileName();
    if (outcome.startError != 0)
        return FormatLangText(GetLangText(kTextHelperNotStarted),
                              {name, Platform::ErrorText(outcome.startError)});
    QString reason;
    if (outcome.signal != 0)
        reason = QString::fromLocal8Bit(::strsignal(outcome.signal));
    else if (outcome.exitCode == kToolFoundNothing && name.startsWith(QLatin1String("xdg-")))
        reason = GetLangText(kTextHelperNoHandler);
    else
        reason = FormatLangArg(GetLangText(kTextHelperCode), QString::number(outcome.exitCode));
    return FormatLangText(GetLangText(kTextHelperFailed), {name, reason});
}

QList<TDesktopApplication> ApplicationsForMimeTypes(const QStringList &mimeTypes)
{
    return browserlauncher::applicationsFor(mimeTypes);
}

bool StartDesktopApplication(const TDesktopApplication &application, const QString &filePath)
{
    using namespace browserlauncher;
    if (filePath.isEmpty() || filePath.startsWith(u'-') || application.Program.isEmpty()) {
        qWarning("Not handed to %s: %s", qPrintable(application.Id), qPrintable(filePath));
        return false;
    }
    return startProgram(application.Program,
                        expandArguments(application.Arguments, filePath, QString()),
                        application.Environment);
}

std::optional<TDesktopApplication> DesktopApplicationOfFile(const QString &path)
{
    const auto command = browserlauncher::commandOfEntryFile(path);
    if (!command)
        return std::nullopt;
    const QString id = QFileInfo(path).fileName();
    return TDesktopApplication{id,
                               command->name.isEmpty() ? id : command->name,
                               command->icon,
                               command->program,
                               command->arguments,
                               command->environment};
}

bool StartDesktopLauncher(const TDesktopApplication &application,
                          const QStringList &files,
                          const QString &workingFolder)
{
    if (application.Program.isEmpty())
        return false;
    QStringList arguments;
    for (const QString &word : application.Arguments) {
        if (word == QLatin1String("%F") || word == QLatin1String("%U")) {
            arguments << files;
            continue;
        }
        QString expanded;
        bool dropped = false;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != u'%' || i + 1 == word.size()) {
                expanded += word[i];
                continue;
            }
            const QChar code = word[++i];
            if (code == u'%')
                expanded += u'%';
            else if ((code == u'f' || code == u'u') && files.isEmpty())
                dropped = true; // the word is about the file
            else if (code == u'f' || code == u'u')
                expanded += files.first();
            else if (code == u'c')
                expanded += application.Name;
            // The other codes (icon, entry file, deprecated ones) give nothing.
        }
        if (!dropped && (word.isEmpty() || !expanded.isEmpty()))
            arguments << expanded;
    }
    QProcess process;
    process.setProgram(application.Program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    if (!application.Environment.isEmpty()) {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const QString &assignment : application.Environment) {
            const qsizetype equals = assignment.indexOf(u'=');
            variables.insert(assignment.left(equals), assignment.mid(equals + 1));
        }
        process.setProcessEnvironment(variables);
    }
    if (process.startDetached())
        return true;
    qWarning("%s could not be started", qPrintable(application.Program));
    return false;
}

QString FindDefaultBrowser()
{
    const auto command = browserlauncher::defaultBrowserCommand();
    return command ? command->program : QString();
}

bool OpenURL(const QString &url, bool newWindow)
{
    using namespace browserlauncher;
    if (url.startsWith(kMailScheme, Qt::CaseInsensitive)) {
        // xdg-email knows a mail link by its scheme in lower case only; it would take any other
        // spelling for an address and prefix a second "mailto:".
        return startTool(QStringLiteral("xdg-email"), kMailScheme + url.mid(kMailScheme.size()));
    }
    // A program takes a leading "-" for one of its options, whatever the caller meant.
    if (url.startsWith(u'-')) {
        qWarning("An address starting with \"-\" is not opened");
        return false;
    }
    if (const auto command = defaultBrowserCommand()) {
        const QString windowSwitch = newWindow ? newWindowSwitch(command->program) : QString();
        if (startProgram(command->program,
                         expandArguments(command->arguments, url, windowSwitch),
                         command->environment))
            return true;
    }
    // Without a default browser, or when it cannot start, the desktop's opener decides.
    return startTool(QStringLiteral("xdg-open"), url);
}

QList<TMimeAppsFile> MimeAppsFiles()
{
    QList<TMimeAppsFile> result;
    for (const auto &file : browserlauncher::associationFiles(browserlauncher::TXdgFolders()))
        result.append({file.path, file.userLevel, file.desktopSpecific});
    return result;
}

QStringList DefaultApplicationsOfFile(const QString &path, const QString &mimeType)
{
    using namespace browserlauncher;
    return listValue(readKeyFile(path), QStringLiteral("Default Applications"), mimeType);
}

QString DefaultApplicationId(const QString &mimeType)
{
    using namespace browserlauncher;
    const TXdgFolders folders;
    const QList<TAssociationFile> files = associationFiles(folders);
    const auto found
        = defaultFor(mimeType, files, folders.applicationFolders(), removedFor(mimeType, files));
    return found ? found->first : QString();
}

bool IsDesktopApplicationInstalled(const QString &id)
{
    using namespace browserlauncher;
    return commandOfEntry(id, TXdgFolders().applicationFolders()).has_value();
}

QString DesktopEntryProgram(const QString &path)
{
    using namespace browserlauncher;
    TBrowserCommand command;
    return execCommand(readKeyFile(path), command) ? command.program : QString();
}

QString UserConfigFolder()
{
    return browserlauncher::TXdgFolders().configHome;
}

QString UserApplicationsFolder()
{
    return browserlauncher::TXdgFolders().applicationFolders().front();
}
