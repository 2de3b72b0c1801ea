#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The command help: one text file per language ("help_<code>.ini" beside the language files,
// "help_en.ini" when the language has none) with a topic per command, named after its bar item
// without the first three characters ([CopyFiles] for btnCopyFiles), and extra topics. A topic's
// lines are name=value pairs: "help" (lines joined, each followed by a blank), "wiki" (the last
// counts), "keywords", and for extra topics "icon" and "shortcut". Loaded once per language and
// kept for the program's life. Main thread only.

struct TCommandHelpTopic
{
    QString Name;     // as the file spells it
    QString Help;     // every "help" value followed by a blank
    QString Wiki;     // the last "wiki" value
    QString Keywords; // the last "keywords" value
    QString Icon;     // the last "icon" value
    QString ShortCut; // the last "shortcut" value
};

// The help file's name for a language code: lower case, the user-language mark "*" dropped.
QString CommandHelpFileName(const QString &languageCode);
// The text of a help file's bytes: a byte-order mark decides UTF-8 or UTF-16; without one UTF-8
// when the bytes are valid UTF-8, else Windows-1252.
QString DecodeCommandHelpText(const QByteArray &bytes);
// The topics of a help file's text, in file order. A line beginning with "[" ends the topic
// before it, and opens one when it ends with "]"; a line without "=" is skipped.
QList<TCommandHelpTopic> ParseCommandHelp(const QString &text);

// Loads the help of the current language unless it is loaded for that code already. A missing
// file leaves no topics (told in the log); the code is remembered all the same.
void LoadCommandHelp();
// The same for a language code.
void LoadCommandHelpFor(const QString &languageCode);
// Clears help and wiki, loads, and fills both from the topic name (letter case aside); false
// when there is no such topic.
bool FindCommandHelp(const QString &name, QString &help, QString &wiki);
// The loaded topics (after LoadCommandHelp), in file order.
const QList<TCommandHelpTopic> &CommandHelpTopics();
// The topic of that name in the loaded file, or null.
const TCommandHelpTopic *CommandHelpTopic(const QString &name);

// The folder the help files are looked for in; empty (the default) is the language folder
// (GetLanguageFolder: the program's data folder, unless set otherwise).
// Setting it forgets the loaded help.
void SetCommandHelpFolder(const QString &folder);

// The address of a command's page in the wiki's command reference: the site (language text
// 40639), "index.php/All_Zelvo_functions#", and the title with "_" for every blank.
QString DefaultCommandWikiAddress(const QString &title);
// Whether a help address may be opened: http and https only.
bool IsOpenableHelpAddress(const QString &address);
