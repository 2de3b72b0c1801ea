#include "foundation/languages.h"

#include "foundation/itranslatable.h"
#include "foundation/languageediting.h"
#include "foundation/programdata.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmirelthread.h"
#include "platform/ansicodepage.h"
#include "platform/registrystore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>

#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace LanguagesModule {

constexpr int kMaxLangId = 100000;
const QString kRegistryKey = QStringLiteral("\\Software\\MirelVizovAvove");
const QString kRegistryValue = QStringLiteral("Language");
const QString kRegistryPseudoCode = QStringLiteral("REGISTRY");

// Put in front of a shipped language's lines before they are digested, so that a signature cannot
// be made without the program. Changing it invalidates every shipped signature.
constexpr char kSignatureSalt[] = "Zv&Lq7!Rk2#mWp9;Tj4Hn%8xGe$";
static_assert(sizeof(kSignatureSalt) == 28, "the salt is 27 characters");

// One immutable table; a load or an edit publishes a new one. Only the ids a file sets are held: a
// slot for every possible id cost the start more than all else the language needs.
struct LangTable
{
    QHash<int, QString> texts;
};

struct LanguageEntry
{
    QString name;
    QString code;
};

struct LanguageState
{
    QRecursiveMutex lock;                    // guards every member below
    std::optional<QStringList> defaultLines; // read once per run
    std::optional<QStringList> currentLines;
    QString currentCode;
    QString defaultCode;
    std::optional<QList<LanguageEntry>> languageList;
};

LanguageState &state()
{
    static LanguageState s;
    return s;
}

QMutex gTableLock;
std::shared_ptr<const LangTable> gTable; // guarded by gTableLock

QMutex gFolderLock;
QString gLanguageFolder; // guarded by gFolderLock

QMutex gLogLock;
QSet<int> gLoggedIds; // guarded by gLogLock

// main thread only
QList<ITranslatable *> &translatables()
{
    static QList<ITranslatable *> list;
    return list;
}

std::shared_ptr<const LangTable> publishedTable()
{
    QMutexLocker lock(&gTableLock);
    return gTable;
}

void publish(std::shared_ptr<const LangTable> table)
{
    QMutexLocker lock(&gTableLock);
    gTable = std::move(table);
}

// Name=value lines as string lists keep them: the name is the part before the first
// "=", matched without regard to case; the first line of a name counts.
qsizetype indexOfName(const QStringList &lines, const QString &name)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString valueOf(const QStringList &lines, const QString &name)
{
    const qsizetype i = indexOfName(lines, name);
    return i < 0 ? QString() : lines.at(i).mid(lines.at(i).indexOf(u'=') + 1);
}

void setValue(QStringList &lines, const QString &name, const QString &value)
{
    const qsizetype i = indexOfName(lines, name);
    if (value.isEmpty()) {
        if (i >= 0)
            lines.removeAt(i);
    } else if (i < 0) {
        lines.append(name + u'=' + value);
    } else {
        lines[i] = name + u'=' + value;
    }
}

// Lines whose name reads as an id inside the table set that slot; a later line wins.
void applyLines(LangTable &table, const QStringList &lines)
{
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        bool ok = false;
        const int id = QStringView(line).left(eq).toInt(&ok);
        if (ok && id >= 0 && id <= kMaxLangId)
            table.texts.insert(id, line.mid(eq + 1));
    }
}

// "\n" becomes CR LF first, then every run of backslashes shrinks to one; so a stored "\\n" gives
// a backslash and a line break, as the translators' files expect.
QString resolveEscapes(const QString &stored)
{
    if (!stored.contains(u'\\'))
        return stored;
    QString text = stored;
    text.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
    QString result;
    result.reserve(text.size());
    bool afterBackslash = false;
    for (const QChar c : std::as_const(text)) {
        const bool backslash = c == u'\\';
        if (!(backslash && afterBackslash))
            result.append(c);
        afterBackslash = backslash;
    }
    return result;
}

QString programBaseName()
{
    if (!QCoreApplication::instance())
        return QStringLiteral("Zelvo");
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void logMissingLangText(int id)
{
    QMutexLocker lock(&gLogLock);
    if (gLoggedIds.contains(id))
        return;
    gLoggedIds.insert(id);
    // The log is a help for translators: nothing may fail because of it.
    try {
        // In the settings folder: the user's alone, never through a link, never another user's.
        const QString fileName = GetMissingLangTextLogFile();
        if (IsInForeignSettingsFolder(fileName))
            return;
        const int fd = ::open(QFile::encodeName(fileName).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                              0600);
        QFile log;
        if (fd >= 0
            && log.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFile::AutoCloseHandle))
            log.write(QByteArray::number(id) + "=Unknown\r\n");
        else if (fd >= 0)
            ::close(fd);
    } catch (...) {
        qWarning("Missing text %d not logged: %s",
                 id,
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
    }
}

// Every "lang_*.ini" of a folder (names in any letter case), sorted by name.
QStringList languageFilesIn(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryList(
        {QStringLiteral("lang_*.ini")}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
}

// The code a language file is listed under: the two characters after "lang_", upper-cased.
QString codeOfFile(const QString &fileName)
{
    return fileName.mid(5, 2).toUpper();
}

// "lang_<code>.ini" in the folder. Codes are upper case while files may be named in any case (they
// come from systems whose file names ignore case), so an existing file is matched without regard to
// case. The two usual spellings are tried before the folder is listed: the start looks up two
// names, and a listing matched by wildcard costs more than the rest of the table's load.
QString languageFileIn(const QString &folder, const QString &code)
{
    if (folder.isEmpty() || code.isEmpty() || code.contains(u'/') || code.contains(QChar(0)))
        return {};
    const QString wanted = QStringLiteral("lang_") + code + QStringLiteral(".ini");
    const QDir dir(folder);
    const QString lowerCase
        = dir.filePath(QStringLiteral("lang_") + code.toLower() + QStringLiteral(".ini"));
    for (const QString &spelled : {dir.filePath(wanted), lowerCase}) {
        if (QFileInfo(spelled).isFile())
            return spelled;
    }
    for (const QString &name : languageFilesIn(folder)) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return lowerCase;
}

void buildLanguageList(LanguageState &s)
{
    QList<LanguageEntry> list;
    const QString folder = GetLanguageFolder();
    for (const QString &name : languageFilesIn(folder)) {
        QStringList lines;
        if (!ReadLanguageLines(QDir(folder).filePath(name), lines))
            continue;
        LanguageEntry entry{valueOf(lines, QStringLiteral("Language")), codeOfFile(name)};
        if (entry.code != u"EN" && entry.code != u"NL") {
            const QString signature = valueOf(lines, QStringLiteral("Signature"));
            if (indexOfName(lines, QStringLiteral("Signature")) < 0
                || GetLanguageSignature(lines) != signature)
                entry.name += QStringLiteral(" (Beta)");
        }
        list.append(entry);
    }
    const QString userFolder = GetUserLanguageFolder();
    for (const QString &name : languageFilesIn(userFolder)) {
        QStringList lines;
        if (!ReadLanguageLines(QDir(userFolder).filePath(name), lines))
            continue;
        list.append({valueOf(lines, QStringLiteral("Language")) + QStringLiteral(" (user)"),
                     codeOfFile(name) + u'*'});
    }
    s.languageList = list;
}

// English below, the loaded language over it; nothing of an earlier language survives.
void publishTable(const LanguageState &s)
{
    auto table = std::make_shared<LangTable>();
    if (s.defaultLines)
        applyLines(*table, *s.defaultLines);
    // The default language's lines over themselves would change nothing.
    if (s.currentLines && !(s.defaultLines && s.currentLines->isSharedWith(*s.defaultLines)))
        applyLines(*table, *s.currentLines);
    publish(std::move(table));
}

bool loadLanguageLocked(LanguageState &s, const QString &code, const QString &defaultCode)
{
    // The language list is built when first asked for: a start needs only the table.
    s.defaultCode = defaultCode;
    s.currentLines.reset();

    QString resolved = code;
    if (resolved == kRegistryPseudoCode)
        resolved = Platform::ReadRegistryString(kRegistryKey, kRegistryValue);
    else if (resolved.isEmpty())
        resolved = GetLocaleLanguageCode();

    // The default file read just now, when it was: a start in the default language reads it once.
    QString defaultReadNow;
    if (!s.defaultLines) {
        // A missing English file leaves English empty for the whole run: every text is then
        // reported missing, and the program still runs.
        QStringList lines;
        const QString file = GetLanguageFileName(defaultCode);
        if (ReadLanguageLines(file, lines))
            defaultReadNow = file;
        else
            qWarning("Cannot read the default language file %s", qUtf8Printable(file));
        s.defaultLines = lines;
    }

    QString file = GetLanguageFileName(resolved);
    s.currentCode = resolved;
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        file = GetLanguageFileName(defaultCode);
        s.currentCode = defaultCode;
    }
    QStringList lines;
    bool loaded = false;
    if (!file.isEmpty() && file == defaultReadNow) {
        lines = *s.defaultLines;
        loaded = true;
    } else if (!file.isEmpty() && QFileInfo(file).isFile()) {
        loaded = ReadLanguageLines(file, lines);
        if (!loaded)
            qWarning("Cannot read the language file %s", qUtf8Printable(file));
    }
    if (loaded)
        s.currentLines = lines;
    publishTable(s);
    return loaded;
}

// Windows are retranslated on the main thread, also when a worker's first fetch loaded.
void notifyTranslatables()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        TranslateAll();
    else
        QMetaObject::invokeMethod(app, &TranslateAll, Qt::QueuedConnection);
}

// The published table; loads the stored choice first when no load was made yet. A load that found
// no file publishes a table too, which stays until a load on purpose: else every fetch would read
// the folder again and build a new table.
std::shared_ptr<const LangTable> loadedTable()
{
    std::shared_ptr<const LangTable> table = publishedTable();
    if (table)
        return table;
    LanguagesModule::LanguageState &s = LanguagesModule::state();
    bool loaded = false;
    {
        QMutexLocker lock(&s.lock);
        table = publishedTable();
        if (table)
            return table;
        loaded = loadLanguageLocked(s, kRegistryPseudoCode, QStringLiteral("EN"));
    }
    if (loaded)
        notifyTranslatables();
    return publishedTable();
}

QString rawText(const std::shared_ptr<const LangTable> &table, int id)
{
    if (!table || id < 0 || id > kMaxLangId)
        return {};
    return table->texts.value(id);
}

// Windows' three-letter language abbreviations, whose first two letters name the language files,
// differ from ISO 639-1 for these languages.
QString windowsLanguageCode(const QString &iso)
{
    static const QList<std::pair<QString, QString>> kDifferent = {
        {QStringLiteral("ja"), QStringLiteral("JP")},
        {QStringLiteral("zh"), QStringLiteral("CH")},
        {QStringLiteral("id"), QStringLiteral("IN")},
        {QStringLiteral("nb"), QStringLiteral("NO")},
        {QStringLiteral("nn"), QStringLiteral("NO")},
    };
    for (const auto &[from, to] : kDifferent) {
        if (iso == from)
            return to;
    }
    return iso.toUpper();
}

} // namespace LanguagesModule

QString GetLangText(int id)
{
    if (id == 0)
        return {};
    const QString text = LanguagesModule::resolveEscapes(
        LanguagesModule::rawText(LanguagesModule::loadedTable(), id));
    if (!text.isEmpty())
        return text;
    LanguagesModule::logMissingLangText(id);
    return QStringLiteral("Translation for LangID=%1 not found.").arg(id);
}

QString FormatLangText(const QString &format, const QStringList &args)
{
    QString result;
    result.reserve(format.size() + 32);
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'%' && i + 1 < format.size()) {
            const QChar kind = format.at(i + 1);
            if (kind == u'%') {
                result += u'%';
                ++i;
                continue;
            }
            if ((kind == u's' || kind == u'S' || kind == u'd' || kind == u'D')
                && next < args.size()) {
                result += args.at(next++);
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QString FormatLangArg(const QString &format, const QString &arg)
{
    return FormatLangText(format, {arg});
}

QString GetLangRawText(int id)
{
    return LanguagesModule::rawText(LanguagesModule::loadedTable(), id);
}

bool LoadLanguage(const QString &code, const QString &defaultCode, bool notify)
{
    LanguagesModule::LanguageState &s = LanguagesModule::state();
    bool loaded = false;
    {
        QMutexLocker lock(&s.lock);
        loaded = LanguagesModule::loadLanguageLocked(s, code, defaultCode);
    }
    if (loaded && notify)
        LanguagesModule::notifyTranslatables();
    return loaded;
}

bool LoadLanguageFromCommandLine(const QString &defaultCode, bool notify)
{
    return LoadLanguageFromCommandLine(QCoreApplication::arguments().mid(1), defaultCode, notify);
}

bool LoadLanguageFromCommandLine(const QStringList &params, const QString &defaultCode, bool notify)
{
    const QString prefix = QStringLiteral("/lang:");
    for (const QString &param : params) {
        if (param.startsWith(prefix, Qt::CaseInsensitive))
            return LoadLanguage(param.mid(prefix.size()).toUpper(), defaultCode, notify);
    }
    return false;
}

bool LoadLanguageByName(const QString &displayName, const QString &defaultCode, bool notify)
{
    QString code;
    {
        LanguagesModule::LanguageState &s = LanguagesModule::state();
        QMutexLocker lock(&s.lock);
        if (!s.languageList)
            LanguagesModule::buildLanguageList(s);
        for (const LanguagesModule::LanguageEntry &entry : std::as_const(*s.languageList)) {
            if (entry.name.compare(displayName, Qt::CaseInsensitive) == 0) {
                code = entry.code;
                break;
            }
        }
    }
    return LoadLanguage(code, defaultCode, notify);
}

int GetLanguageList(QStringList &names)
{
    LanguagesModule::LanguageState &s = LanguagesModule::state();
    QMutexLocker lock(&s.lock);
    LanguagesModule::buildLanguageList(s);
    names.clear();
    int current = -1;
    for (const LanguagesModule::LanguageEntry &entry : std::as_const(*s.languageList)) {
        if (entry.code == s.currentCode)
            current = int(names.size());
        names.append(entry.name);
    }
    return current;
}

QString GetCurrentLanguageCode()
{
    LanguagesModule::LanguageState &s = LanguagesModule::state();
    QMutexLocker lock(&s.lock);
    return s.currentCode;
}

QString GetCurrentLanguageName()
{
    return GetLanguageNameOfCode(GetCurrentLanguageCode());
}

QString GetLanguageNameOfCode(const QString &code)
{
    LanguagesModule::LanguageState &s = LanguagesModule::state();
    QMutexLocker lock(&s.lock);
    if (!s.languageList)
        LanguagesModule::buildLanguageList(s);
    QString name;
    for (const LanguagesModule::LanguageEntry &entry : std::as_const(*s.languageList)) {
        if (entry.code == code)
            name = entry.name;
    }
    return name;
}

QString GetCurrentLanguageFile()
{
    return GetLanguageFileName(GetCurrentLanguageCode());
}

QString GetLanguageFileName(const QString &code)
{
    if (code.endsWith(u'*'))
        return LanguagesModule::languageFileIn(GetUserLanguageFolder(), code.chopped(1));
    return LanguagesModule::languageFileIn(GetLanguageFolder(), code);
}

QString GetLanguageTranslator()
{
    LanguagesModule::loadedTable();
    LanguagesModule::LanguageState &s = LanguagesModule::state();
    QMutexLocker lock(&s.lock);
    return s.currentLines ? LanguagesModule::valueOf(*s.currentLines, QStringLiteral("Translator"))
                          : QString();
}

QString GetLanguageVersion()
{
    LanguagesModule::loadedTable();
    LanguagesModule::LanguageState &s = LanguagesModule::state();
    QMutexLocker lock(&s.lock);
    const QString version
        = s.currentLines ? LanguagesModule::valueOf(*s.currentLines, QStringLiteral("Version"))
                         : QString();
    return version.isEmpty() ? QStringLiteral("0.0.0.0") : version;
}

QString GetUserLanguageFolder()
{
    // Without a settings folder there are no user languages; the failure itself is reported by
    // whoever needs the folder for settings.
    try {
        return GetSettingsFolder(false);
    } catch (const EInOutError &error) {
        qWarning("No user-language folder: %s", error.what());
        return {};
    }
}

QString GetLocaleLanguageCode()
{
    const QString iso = QLocale::languageToCode(QLocale().language(), QLocale::ISO639Part1);
    if (iso.size() != 2)
        return QStringLiteral("EN"); // the C locale names no language
    return LanguagesModule::windowsLanguageCode(iso);
}

void SaveLanguageChoice()
{
    const QString code = GetCurrentLanguageCode();
    // A run that never loaded a language (a copy that handed its command line over) keeps the
    // stored choice.
    if (code.isEmpty())
        return;
    if (!Platform::WriteRegistryValue(
            LanguagesModule::kRegistryKey, LanguagesModule::kRegistryValue, code))
        qWarning("Cannot store the language choice");
}

QString GetLanguageFolder()
{
    {
        QMutexLocker lock(&LanguagesModule::gFolderLock);
        if (!LanguagesModule::gLanguageFolder.isEmpty())
            return LanguagesModule::gLanguageFolder;
    }
    const QString fromEnvironment = qEnvironmentVariable("ZELVO_LANGUAGE_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return GetProgramDataFolder();
}

void SetLanguageFolder(const QString &folder)
{
    QMutexLocker lock(&LanguagesModule::gFolderLock);
    LanguagesModule::gLanguageFolder = folder;
}

QString GetMissingLangTextLogFile()
{
    return GetSettingsFolder(false) + u'/' + LanguagesModule::programBaseName()
           + QStringLiteral("Lang.Err");
}

void SetLangText(int id, const QString &text)
{
    LanguagesModule::loadedTable();
    LanguagesModule::LanguageState &s = LanguagesModule::state();
    QMutexLocker lock(&s.lock);
    if (!s.currentLines)
        s.currentLines = QStringList();
    LanguagesModule::setValue(*s.currentLines, QString::number(id), text);
    if (id < 0 || id > LanguagesModule::kMaxLangId)
        return;
    const std::shared_ptr<const LanguagesModule::LangTable> old = LanguagesModule::publishedTable();
    auto table = old ? std::make_shared<LanguagesModule::LangTable>(*old)
                     : std::make_shared<LanguagesModule::LangTable>();
    table->texts.insert(id, text);
    LanguagesModule::publish(std::move(table));
}

void SetLanguageValue(const QString &key, const QString &value)
{
    LanguagesModule::LanguageState &s = LanguagesModule::state();
    QMutexLocker lock(&s.lock);
    if (!s.currentLines)
        s.currentLines = QStringList();
    LanguagesModule::setValue(*s.currentLines, key, value);
}

void AssignLanguageStrings(QStringList &lines, bool fromDefault)
{
    LanguagesModule::LanguageState &s = LanguagesModule::state();
    QMutexLocker lock(&s.lock);
    const std::optional<QStringList> &source = fromDefault ? s.defaultLines : s.currentLines;
    lines = source.value_or(QStringList());
}

bool SaveUserLanguage(const QString &code, const QString &displayName, QString *error)
{
    return SaveUserLanguage(code, displayName, error, true);
}

bool SaveUserLanguage(const QString &code, const QString &displayName, QString *error, bool notify)
{
    LanguagesModule::LanguageState &s = LanguagesModule::state();
    QString target;
    QString defaultCode;
    {
        QMutexLocker lock(&s.lock);
        if (code.isEmpty())
            target = s.currentCode;
        else if (code == u"*")
            target = s.currentCode.endsWith(u'*') ? s.currentCode : s.currentCode + u'*';
        else
            target = code;
        if (!s.currentLines)
            s.currentLines = QStringList();
        if (!displayName.isEmpty())
            LanguagesModule::setValue(*s.currentLines, QStringLiteral("Language"), displayName);

        const QString fileName = GetLanguageFileName(target);
        if (fileName.isEmpty()) {
            if (error)
                *error = QStringLiteral("There is no folder for the language %1.").arg(target);
            return false;
        }
        QString text;
        for (const QString &line : std::as_const(*s.currentLines))
            text += line + QStringLiteral("\r\n");
        QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        // Not QSaveFile: it renames a cut temporary over the file when the disk fills up.
        QString reason;
        if (!SaveFileReplacing(fileName, encoder.encode(text), &reason)) {
            qWarning("Cannot write the language file %s: %s",
                     qUtf8Printable(fileName),
                     qUtf8Printable(reason));
            if (error)
                *error = QStringLiteral("%1: %2").arg(fileName, reason);
            return false;
        }
        defaultCode = s.defaultCode;
        // The list is built again with the new file, so the saved language has its name at once.
        s.languageList.reset();
    }
    LoadLanguage(target, defaultCode, notify);
    return true;
}

bool ReadLanguageLines(const QString &fileName, QStringList &lines)
{
    lines.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;

    QString text;
    if (data.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(data.constData() + 3, data.size() - 3);
    } else if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(data.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                           : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Default);
        text = decoder.decode(QByteArrayView(data).sliced(2));
    } else {
        text = Platform::fromAnsi(data);
    }

    // A line ends at CR LF, CR or LF; a break at the very end adds no empty line.
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        lines.append(text.mid(pos, end - pos));
        pos = end;
        if (pos < text.size() && text.at(pos) == u'\r')
            ++pos;
        if (pos < text.size() && text.at(pos) == u'\n')
            ++pos;
    }
    return true;
}

QString GetLanguageSignature(const QStringList &lines)
{
    QStringList signedLines = lines;
    const qsizetype signature
        = LanguagesModule::indexOfName(signedLines, QStringLiteral("Signature"));
    if (signature >= 0)
        signedLines.removeAt(signature);
    QString text = QString::fromLatin1(LanguagesModule::kSignatureSalt);
    for (const QString &line : std::as_const(signedLines))
        text += line + QStringLiteral("\r\n");
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : std::as_const(text))
        bytes.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())
        .toUpper();
}

void RegisterTranslatable(ITranslatable *window, bool translateNow)
{
    if (!window)
        return;
    LanguagesModule::translatables().append(window);
    if (translateNow)
        window->Translate();
}

void UnregisterTranslatable(ITranslatable *window)
{
    LanguagesModule::translatables().removeOne(window);
}

void TranslateAll()
{
    // By index: a window may register a new frame, or unregister one, while it translates.
    QList<ITranslatable *> &list = LanguagesModule::translatables();
    for (qsizetype i = 0; i < list.size(); ++i)
        list.at(i)->Translate();
}

void FinalizeLanguages()
{
    SaveLanguageChoice();
    LanguagesModule::LanguageState &s = LanguagesModule::state();
    {
        QMutexLocker lock(&s.lock);
        s.defaultLines.reset();
        s.currentLines.reset();
        s.currentCode.clear();
        s.defaultCode.clear();
        s.languageList.reset();
        LanguagesModule::publish(nullptr);
    }
    {
        QMutexLocker lock(&LanguagesModule::gLogLock);
        LanguagesModule::gLoggedIds.clear();
    }
    LanguagesModule::translatables().clear();
}
