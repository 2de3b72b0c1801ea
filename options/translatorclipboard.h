#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The text exchange with a machine translator on the web: the English texts travel as "key=text"
// lines in which every piece a translator must not touch is a neutral placeholder, and the
// translated lines come back the same way. Placeholders begin with "_SPC" and end with "_":
// "_SPC_AMP_ " an accelerator ampersand, "_SPC_AMPS_ " an ampersand followed by a blank, and
// "_SPC<hex>_" a format specifier run ("%", "%d", "%5.1f") or the line-break marker "\n", each
// character written as its code in upper-case hexadecimal.

// The text with its format specifiers, ampersands and line-break markers replaced.
QString EscapeForTranslator(const QString &text);

// One translated line with the blanks around its first "=" taken out and the placeholders turned
// back. Web translators trim blanks, so an ampersand placeholder is also taken without its own
// trailing blank at the line's end or before another blank. Nothing when a placeholder's code is
// not hexadecimal (a translator changed it).
std::optional<QString> UnescapeFromTranslator(const QString &line);

// The clipboard text for rows of key and English text: one escaped "key=text" line per row, each
// ended by CR LF.
QString TranslatorClipboardText(const QList<QPair<QString, QString>> &rows);

// The translated clipboard text split into lines and turned back: values by key (compared without
// regard to case; the first line of a key counts), lines without "=" ignored. Keys whose line held
// a placeholder that is not hexadecimal go to skipped and give no value.
struct TTranslatedLines
{
    QHash<QString, QString> values; // by case-folded key
    QStringList skipped;            // keys as written, in line order

    // The value of a key in any letter case; nothing when the key has no usable line.
    std::optional<QString> value(const QString &key) const;
};
TTranslatedLines ReadTranslatedLines(const QString &clipboardText);
