#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Filling in the fields and the icon slot of the extractor stub (specialops/sfxstub/sfxlayout.h)
// in a copy of its bytes. Every write stays inside the buffer.
namespace sfxpatch {

// The text as a field holds it: UTF-8, cut at a character boundary within width bytes and padded
// with blanks to width.
QByteArray FieldBytes(const QString &text, qsizetype width);

// The first position where marker occurs and a field of width bytes fits; -1 when none.
qsizetype FindField(const QByteArray &stub, QByteArrayView marker, qsizetype width);

// Writes text at the field's marker (and a 0 byte after it when zeroEnd); false when the stub
// has no such field, which is then left as it was.
bool WriteField(
    QByteArray &stub, QByteArrayView marker, const QString &text, qsizetype width, bool zeroEnd);

// The action field's text: "&@" (start at once) or "@@" (ask first) and the file to run; or "%",
// "$" (show the readme) or "%" (not), and the folder, empty for the current folder.
QString ActionText(bool autorun,
                   bool autostart,
                   const QString &autorunFile,
                   bool readme,
                   bool currentFolder,
                   const QString &folder);

enum class TIconResult {
    NoSlot,   // the stub has no "MAINICON": nothing changed
    Replaced, // the icon's image data is in the slot
    Refused   // too large, not an icon, or it would run past the stub: nothing changed
};
// Puts the image data of an icon file (16 colours, 1,078 bytes at most) into the stub's icon
// slot: a 1,078-byte file whose first image is the 16-pixel one gets its two images swapped, a
// smaller file two 0 bytes after its data.
TIconResult ReplaceIcon(QByteArray &stub, const QByteArray &icon);

} // namespace sfxpatch
