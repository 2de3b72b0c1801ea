#pragma once

#include <QList>
#include <QString>

// The editor window's small INI file: UTF-8 lines "[Section]" and "key=value"; blank lines and
// lines starting with ";" are comments. Sections and keys compare without regard to case and keep
// their order. A file that is not UTF-8 or holds any other line reads as empty, so that a garbled
// file gives the defaults. Main thread only.
class TEditorIniFile
{
public:
    // Parses text; false (and an empty file) when it is garbled.
    bool Parse(const QByteArray &text);
    // Reads fileName; a missing or garbled file gives an empty one.
    void Load(const QString &fileName);
    QByteArray Text() const;
    // Writes the text with SaveFileReplacing; false with the reason in error when that fails.
    bool Save(const QString &fileName, QString *error = nullptr) const;

    bool HasKey(const QString &section, const QString &key) const;
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // A decimal integer; def when the key is missing or not a number.
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // "1" true, "0" false, else def.
    bool ReadBool(const QString &section, const QString &key, bool def) const;

    // A value holding a line break cannot be kept on its line: the key is deleted instead and the
    // answer is false.
    bool WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void DeleteKey(const QString &section, const QString &key);

private:
    struct TEntry
    {
        QString Key;
        QString Value;
    };
    struct TSection
    {
        QString Name;
        QList<TEntry> Entries;
    };

    const TSection *findSection(const QString &name) const;
    TSection &section(const QString &name);

    QList<TSection> fSections;
};
