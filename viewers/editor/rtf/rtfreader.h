#pragma once

#include <QByteArray>

class QTextDocument;

// What a read left out.
struct TRtfReadInfo
{
    // Text or pictures were skipped (headers, footers, footnotes, objects, pictures other than
    // PNG and JPEG): writing the document back would drop them.
    bool Lossy = false;
    // The bytes did not start as RTF ("{\rtf"); the document then holds them as plain text.
    bool NotRtf = false;
};

// Reads RTF into document (cleared first): character and paragraph formats, lists, tables, PNG
// and JPEG pictures and field results; \'hh in the code page of \ansicpg or of the font's
// \fcharset. Destinations it does not know are skipped. Hostile input (deep nesting, huge
// numbers, a truncated file, \bin past the end) loads what it can, in time linear in its size.
void ReadRtfDocument(const QByteArray &rtf, QTextDocument &document, TRtfReadInfo *info = nullptr);
