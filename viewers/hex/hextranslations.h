#pragma once

#include <QByteArray>
#include <QChar>

// How the bytes of the hex control read as characters. The control's "ANSI" is Windows-1252, its
// OEM code page 437.
enum TTranslationType : quint8 { ttAnsi, ttDos8, ttASCII, ttMac, ttEBCDIC };

namespace HexTranslation {

// The character shown for a stored byte: maskChar where the translation has none (and for
// results below 32 when maskWhiteSpaces).
QChar DisplayChar(unsigned char byte,
                  TTranslationType translation,
                  bool maskWhiteSpaces,
                  QChar maskChar);
// The byte stored for a typed character, or 0 for none (controls included).
unsigned char StoredByte(QChar typed, TTranslationType translation);
// Whole blocks, for search patterns, text assignments and conversions: Windows-1252 bytes into the
// translation (0 where the translation has none) and back, nothing masked.
void FromAnsi(QByteArray &bytes, TTranslationType translation);
void ToAnsi(QByteArray &bytes, TTranslationType translation);
// The Windows-1252 lower case of a byte.
unsigned char AnsiLower(unsigned char byte);

} // namespace HexTranslation
