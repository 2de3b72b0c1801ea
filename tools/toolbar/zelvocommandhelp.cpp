/*
 * Looks up command help in a per-language text file and keeps the parsed topics in one store.
 * FindCommandHelp loads first and then goes from the lower-case name index to the topic; loading
 * picks the file, decodes its bytes, parses the text and builds that index. CommandHelpTopics and
 * CommandHelpTopic only read the store as it stands, so LoadCommandHelp has to run before them.
 * The two address functions at the end do not use the store.
 */
#include "tools/toolbar/zelvocommandhelp.h"

#include "foundation/languages.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QUrl>

namespace {

// byName holds positions in topics, so the two are cleared and refilled together. code is the
// language asked for, even when the English file was read in its place.
struct THelpStore
{
    bool loaded = false;
    QString code;
    QString folder;
    QList<TCommandHelpTopic> topics;
    QHash<QString, int> byName; // lower-case name -> first topic of that name
};

THelpStore &store()
{
    static THelpStore help;
    return help;
}

// Windows-1252 where it differs from Latin-1 (0x80 to 0x9F); 0 marks the five unused codes,
// which stay as their Latin-1 control characters.
constexpr char16_t kCp1252High[32]
    = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Each byte gives one character: 0x80 becomes U+20AC from the table, 0x81 finds 0 there and stays
// U+0081, and 0xE9 lies outside the table's range and stays U+00E9.
QString fromWindows1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // char may be signed; without the cast, bytes from 0x80 up could be negative and miss the
        // table.
        const auto byte = static_cast<unsigned char>(c);
        const char16_t high = byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : 0;
        text.append(QChar(high ? high : char16_t(byte)));
    }
    return text;
}

} // namespace

QString CommandHelpFileName(const QString &languageCode)
{
    QString code = languageCode.toLower();
    code.remove(u'*');
    return QStringLiteral("help_%1.ini").arg(code);
}

QString DecodeCommandHelpText(const QByteArray &bytes)
{
    // The mark is cut off before decoding, so that a "[" at the start of the file is the first
    // character the parser sees.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder(bytes.mid(2));
    }
    // hasError is only meaningful after the decoding. Plain ASCII passes here too, as it reads the
    // same in both encodings.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return fromWindows1252(bytes);
}

QList<TCommandHelpTopic> ParseCommandHelp(const QString &text)
{
    QList<TCommandHelpTopic> topics;
    // Points into topics, whose elements may move on append; it is therefore set again right after
    // each append. While it is null, name=value lines are dropped: before the first header and
    // after a "[" line without its "]".
    TCommandHelpTopic *topic = nullptr;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u'[')) {
            topic = nullptr;
            if (line.size() >= 2 && line.endsWith(u']')) {
                topics.append(TCommandHelpTopic{line.mid(1, line.size() - 2)});
                topic = &topics.last();
            }
            continue;
        }
        // The first "=" splits the line, so a value may hold more of them: "wiki=a?b=c" gives
        // "a?b=c". Blanks are not trimmed, so "help =x" matches no name.
        const qsizetype equals = line.indexOf(u'=');
        if (!topic || equals < 0)
            continue;
        const QString name = line.left(equals).toLower();
        const QString value = line.mid(equals + 1);
        if (name == u"help")
            topic->Help += value + u' ';
        else if (name == u"wiki")
            topic->Wiki = value;
        else if (name == u"keywords")
            topic->Keywords = value;
        else if (name == u"icon")
            topic->Icon = value;
        else if (name == u"shortcut")
            topic->ShortCut = value;
    }
    return topics;
}

void LoadCommandHelp()
{
    LoadCommandHelpFor(GetCurrentLanguageCode());
}

void LoadCommandHelpFor(const QString &code)
{
    THelpStore &help = store();
    // loaded is tested besides code because SetCommandHelpFolder resets only that flag; the same
    // language is then read again from the new folder.
    if (help.loaded && help.code == code)
        return;
    help.loaded = true;
    help.code = code;
    help.topics.clear();
    help.byName.clear();

    const auto path = [&help](const QString &name) {
        return (help.folder.isEmpty() ? GetLanguageFolder() : help.folder) + u'/' + name;
    };
    QString fileName = path(CommandHelpFileName(code));
    if (!QFile::exists(fileName))
        fileName = path(QStringLiteral("help_en.ini"));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Command help: %s was not read: %s",
                 qPrintable(fileName),
                 qPrintable(file.errorString()));
        return;
    }
    help.topics = ParseCommandHelp(DecodeCommandHelpText(file.readAll()));
    // The first topic of a name wins, as a search from the top finds it.
    for (int i = 0; i < help.topics.size(); ++i) {
        const QString key = help.topics.at(i).Name.toLower();
        if (!help.byName.contains(key))
            help.byName.insert(key, i);
    }
}

const QList<TCommandHelpTopic> &CommandHelpTopics()
{
    return store().topics;
}

// The pointer leads into the store's list and is good only until a load replaces the topics.
const TCommandHelpTopic *CommandHelpTopic(const QString &name)
{
    const THelpStore &help = store();
    const auto found = help.byName.constFind(name.toLower());
    return found == help.byName.constEnd() ? nullptr : &help.topics.at(found.value());
}

bool FindCommandHelp(const QString &name, QString &help, QString &wiki)
{
    help.clear();
    wiki.clear();
    LoadCommandHelp();
    const TCommandHelpTopic *topic = CommandHelpTopic(name);
    if (!topic)
        return false;
    help = topic->Help;
    wiki = topic->Wiki;
    return true;
}

void SetCommandHelpFolder(const QString &folder)
{
    THelpStore &help = store();
    help.folder = folder;
    // The old topics stay readable until the next load clears them.
    help.loaded = false;
}

// "Copy Files" gives an address ending in "#Copy_Files".
QString DefaultCommandWikiAddress(const QString &title)
{
    QString fragment = title;
    fragment.replace(u' ', u'_');
    return GetLangText(40639) + QStringLiteral("index.php/All_Zelvo_functions#") + fragment;
}

bool IsOpenableHelpAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}
