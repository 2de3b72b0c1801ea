#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The single-byte code page that stands for "the system's ANSI code page" of the settings files:
// Windows-1252, so that files written on Windows read the same. The five bytes that Windows-1252
// leaves undefined map to the C1 control characters of the same code, as Windows maps them.
namespace Platform {

// The character for one code-page byte.
char16_t ansiToUnicode(unsigned char byte);

// The code-page byte for a character, or -1 when the code page has none.
int unicodeToAnsi(char16_t c);

QString fromAnsi(QByteArrayView bytes);

// Appends the code-page bytes of the text to out; a character the code page lacks is written as
// '?'. Returns false when any character was replaced.
bool appendAnsi(QStringView text, QByteArray &out);

// True when every character of the text exists in the code page.
bool isAnsiRepresentable(QStringView text);

// The OEM code page of console and DOS files: code page 437. Bytes below 0x80 are ASCII (the
// controls stay controls).
char16_t oemToUnicode(unsigned char byte);
// The OEM byte for a character, or -1 when code page 437 has none.
int unicodeToOem(char16_t c);

} // namespace Platform
