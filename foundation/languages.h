#pragma once

#include <QString>
#include <QStringList>

class ITranslatable;

// The language string table: every text the user sees is fetched by a numeric id (0 to 100,000)
// from files "lang_xx.ini" of id=text lines. English ("EN") is always laid under the chosen
// language, so an id a translation lacks shows its English text. Each load builds a new table
// from the English lines and the chosen language's lines and publishes it at once: readers on any
// thread see either the old table or the new one, never a mix.
//
// A language code is two upper-case letters; a trailing "*" marks a user language, whose file lies
// in the user-language folder instead of the language folder. LoadLanguage also takes the
// pseudo-codes "REGISTRY" (the choice stored at the last program end) and "" (the user's locale).
//
// Fetching texts is safe on any thread. Loading, editing and the translatable list belong to the
// main thread (a first fetch on another thread may load, but its windows are retranslated on the
// main thread).

// The text of the id with its escapes resolved ("\n" a line break CR LF, a run of backslashes one
// backslash). Id 0 gives an empty text. An id without a text gives "Translation for LangID=%d not
// found." and is written once per run to the missing-text log. Loads the stored choice first when
// no load was made yet; a load that found no file is kept until LoadLanguage is called again.
QString GetLangText(int id);

// The text as stored, escapes unresolved; empty and not logged when the id has none.
QString GetLangRawText(int id);

// A language text with its "%s" and "%d" placeholders (either letter case) filled with args in
// order, and "%%" read as "%". A placeholder left without an arg stays as written, so a text can
// be filled in two steps; args beyond the placeholders are ignored.
QString FormatLangText(const QString &format, const QStringList &args);
// The same with one arg.
QString FormatLangArg(const QString &format, const QString &arg);

// Loads a language over English (see above for the codes). A code whose file is missing loads the
// default code's file instead and makes that the current code. True when a language file was laid
// over the table; notify retranslates every registered window.
bool LoadLanguage(const QString &code, const QString &defaultCode, bool notify);

// Loads the language of the first program parameter that begins with "/lang:" (in any letter case),
// its code upper-cased; false, with nothing loaded, when there is no such parameter.
bool LoadLanguageFromCommandLine(const QString &defaultCode, bool notify);
// The same over the given parameters (the program's, without the program itself).
bool LoadLanguageFromCommandLine(const QStringList &params,
                                 const QString &defaultCode,
                                 bool notify);

// Loads the language that the language list gives the display name (the user's locale when the
// name is not listed).
bool LoadLanguageByName(const QString &displayName, const QString &defaultCode, bool notify);

// Rebuilds the language list, gives its display names in order and returns the index of the
// current language in it, or -1. Shipped languages other than English and Dutch without a valid
// signature are named with " (Beta)" after them; user languages with " (user)".
int GetLanguageList(QStringList &names);

QString GetCurrentLanguageCode();
QString GetCurrentLanguageName();
// The display name of the last list entry with the code; empty when none.
QString GetLanguageNameOfCode(const QString &code);
QString GetCurrentLanguageFile();
// The file of a code: "lang_xx.ini" in the language folder, or in the user-language folder for a
// code ending in "*". An existing file is found whatever the letter case of its name.
QString GetLanguageFileName(const QString &code);
// The values "Translator" and "Version" ("0.0.0.0" when missing) of the loaded language.
QString GetLanguageTranslator();
QString GetLanguageVersion();
// Where users keep their own languages: the settings folder.
QString GetUserLanguageFolder();
// The two-letter code of the user's locale ("EN" for English, "NL" for Dutch).
QString GetLocaleLanguageCode();
// Stores the current code as the value "Language" of "\Software\MirelVizovAvove".
void SaveLanguageChoice();

// The folder of the shipped languages: the one set with SetLanguageFolder, else the environment
// variable ZELVO_LANGUAGE_DIR, else the program's data folder (foundation/programdata.h). An empty
// folder restores the search.
QString GetLanguageFolder();
void SetLanguageFolder(const QString &folder);

// The missing-text log: the program file's base name followed by "Lang.Err", in the settings
// folder.
QString GetMissingLangTextLogFile();

// Editing, for the translation editor. SetLangText and SetLanguageValue change the loaded
// language's lines (an empty text removes the line) and, for a text, its slot in the table.
void SetLangText(int id, const QString &text);
void SetLanguageValue(const QString &key, const QString &value);
// The English lines (fromDefault) or the loaded language's lines.
void AssignLanguageStrings(QStringList &lines, bool fromDefault);
// Writes the loaded language's lines, UTF-16 with a byte-order mark, as a user language and loads
// it. An empty code means the current code, "*" the current code as a user language. A non-empty
// display name is stored as "Language" first. False when the file cannot be written (nothing is
// reloaded then); error, when given, then tells the file and why.
bool SaveUserLanguage(const QString &code, const QString &displayName, QString *error = nullptr);

// The lines of a language file: the encoding follows the byte-order mark (UTF-8, UTF-16 LE or BE),
// else Windows-1252; lines end at CR LF, CR or LF. False when the file cannot be read.
bool ReadLanguageLines(const QString &fileName, QStringList &lines);

// The signature of a shipped language's lines (the "Signature" line itself left out): 32
// upper-case hexadecimal digits.
QString GetLanguageSignature(const QStringList &lines);

// Translatable windows, in order of registration (main thread only).
void RegisterTranslatable(ITranslatable *window, bool translateNow);
void UnregisterTranslatable(ITranslatable *window);
void TranslateAll();

// Module clean-up at program end: stores the language choice and frees the table and lists, which
// leaves the module as at start.
void FinalizeLanguages();
