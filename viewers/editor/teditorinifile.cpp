/*
 * Turns INI text into a list of sections with their entries, answers typed reads from it and turns
 * it back into text. The typed readers go through ReadString and the typed writers through
 * WriteString, so both work on the list in memory, and nothing reaches the disk until Save. Parse
 * fills a separate list and moves it in only after the last line was understood, so callers get
 * the whole file or an empty one. Comments and blank lines are not kept: a Load followed by a Save
 * drops them.
 */
#include "viewers/editor/teditorinifile.h"

#include "foundation/settingsfiles.h"

#include <QFile>
#include <QStringDecoder>

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool TEditorIniFile::Parse(const QByteArray &text)
{
    fSections.clear();
    // The conversion runs when the result of decode becomes a QString, so hasError says something
    // only after that. Stateless makes a character cut off at the end an error instead of waiting
    // for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(text);
    // A zero character is valid UTF-8, so the decoder lets it pass and it needs its own test.
    if (decoder.hasError() || decoded.contains(QChar(0)))
        return false;
    QList<TSection> sections;
    for (QStringView raw : QStringView(decoded).split(u'\n')) {
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // "[ View ]" gives the name "View". "[]" is too short, falls through and fails below for
        // want of "=".
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() > 2) {
            sections.append({line.mid(1, line.size() - 2).trimmed().toString(), {}});
            continue;
        }
        // Values keep their blanks: a path may begin or end with one.
        const qsizetype equals = raw.indexOf(u'=');
        // The first "=" divides the line: "Dir=a=b" gives the key "Dir" and the value "a=b".
        if (equals < 0 || raw.left(equals).trimmed().isEmpty() || sections.isEmpty())
            return false;
        sections.last().Entries.append(
            {raw.left(equals).trimmed().toString(), raw.mid(equals + 1).toString()});
    }
    fSections = std::move(sections);
    return true;
}

void TEditorIniFile::Load(const QString &fileName)
{
    fSections.clear();
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly))
        Parse(file.readAll());
}

QByteArray TEditorIniFile::Text() const
{
    QString text;
    for (const TSection &section : fSections) {
        if (!text.isEmpty())
            text += u'\n';
        text += u'[' + section.Name + QStringLiteral("]\n");
        for (const TEntry &entry : section.Entries)
            text += entry.Key + u'=' + entry.Value + u'\n';
    }
    return text.toUtf8();
}

bool TEditorIniFile::Save(const QString &fileName, QString *error) const
{
    return SaveFileReplacing(fileName, Text(), error);
}

const TEditorIniFile::TSection *TEditorIniFile::findSection(const QString &name) const
{
    for (const TSection &section : fSections) {
        if (sameName(section.Name, name))
            return &section;
    }
    return nullptr;
}

TEditorIniFile::TSection &TEditorIniFile::section(const QString &name)
{
    for (TSection &section : fSections) {
        if (sameName(section.Name, name))
            return section;
    }
    // The reference points into fSections, so use it before another section is added.
    fSections.append({name, {}});
    return fSections.last();
}

bool TEditorIniFile::HasKey(const QString &sectionName, const QString &key) const
{
    // Tells a key with an empty value from a missing one, which ReadString cannot do with an empty
    // default.
    if (const TSection *found = findSection(sectionName)) {
        for (const TEntry &entry : found->Entries) {
            if (sameName(entry.Key, key))
                return true;
        }
    }
    return false;
}

QString
TEditorIniFile::ReadString(const QString &sectionName, const QString &key, const QString &def) const
{
    if (const TSection *found = findSection(sectionName)) {
        // The last of equal keys counts, as a later line overrides an earlier one.
        for (qsizetype i = found->Entries.size() - 1; i >= 0; --i) {
            if (sameName(found->Entries[i].Key, key))
                return found->Entries[i].Value;
        }
    }
    return def;
}

int TEditorIniFile::ReadInteger(const QString &sectionName, const QString &key, int def) const
{
    bool ok = false;
    // A missing key gives an empty string, which toInt refuses just like "12px" or a number beyond
    // int.
    const int value = ReadString(sectionName, key, QString()).toInt(&ok);
    return ok ? value : def;
}

bool TEditorIniFile::ReadBool(const QString &sectionName, const QString &key, bool def) const
{
    const QString value = ReadString(sectionName, key, QString());
    if (value == u"1")
        return true;
    if (value == u"0")
        return false;
    return def;
}

bool TEditorIniFile::WriteString(const QString &sectionName,
                                 const QString &key,
                                 const QString &value)
{
    if (value.contains(u'\n') || value.contains(u'\r')) {
        // Left in place, the old value would later read as if it were the new one.
        DeleteKey(sectionName, key);
        return false;
    }
    TSection &target = section(sectionName);
    for (TEntry &entry : target.Entries) {
        if (sameName(entry.Key, key)) {
            entry.Value = value;
            return true;
        }
    }
    target.Entries.append({key, value});
    return true;
}

void TEditorIniFile::WriteInteger(const QString &sectionName, const QString &key, int value)
{
    WriteString(sectionName, key, QString::number(value));
}

void TEditorIniFile::WriteBool(const QString &sectionName, const QString &key, bool value)
{
    WriteString(sectionName, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TEditorIniFile::DeleteKey(const QString &sectionName, const QString &key)
{
    // Goes through repeated sections and keys too, so that no earlier duplicate shows up once the
    // last one is gone.
    for (TSection &target : fSections) {
        if (sameName(target.Name, sectionName))
            target.Entries.removeIf(
                [&key](const TEntry &entry) { return sameName(entry.Key, key); });
    }
}
