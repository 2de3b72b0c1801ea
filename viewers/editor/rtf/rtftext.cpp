/*
 * Turns text into escaped RTF and collects the fonts and colours that a document refers to by
 * number. Callers ask the tables for numbers while they build the body, so the tables and the
 * document start are to be written out once the body is complete. Font names pass through the same
 * escaping as body text.
 */
#include "viewers/editor/rtf/rtftext.h"

void AppendRtfText(QByteArray &out, const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\n' || u == QChar::ParagraphSeparator) {
            out += "\\par\n";
        } else if (u == QChar::LineSeparator) {
            out += "\\line ";
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == u'\r') {
            // Dropped, so that CR LF gives one \par, from the LF.
            continue;
        } else if (u < 0x20) {
            out += '?';
        } else if (u < 0x80) {
            out += char(u);
        } else {
            // A reader takes N as a signed 16-bit number; the "?" is for readers without Unicode.
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
}

int TRtfFontTable::Index(const QString &family, const QByteArray &kind)
{
    const qsizetype at = fFamilies.indexOf(family);
    if (at >= 0)
        return int(at);
    fFamilies << family;
    fKinds << kind;
    return int(fFamilies.size() - 1);
}

QByteArray TRtfFontTable::Table() const
{
    QByteArray out = "{\\fonttbl";
    for (qsizetype i = 0; i < fFamilies.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\" + fKinds[i] + ' ';
        AppendRtfText(out, fFamilies[i]);
        out += ";}";
    }
    return out + "}\n";
}

int TRtfColorTable::Index(QRgb rgb)
{
    // Alpha is forced to opaque, so 0x80FF0000 and 0xFFFF0000 share one entry.
    rgb |= 0xFF000000u;
    const qsizetype at = fColors.indexOf(rgb);
    if (at >= 0)
        return int(at) + 1;
    fColors << rgb;
    return int(fColors.size());
}

QByteArray TRtfColorTable::Table() const
{
    // The bare ";" is entry 0, which is why Index starts at 1.
    QByteArray out = "{\\colortbl;";
    for (const QRgb rgb : fColors) {
        out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb))
               + "\\blue" + QByteArray::number(qBlue(rgb)) + ';';
    }
    return out + "}\n";
}

QByteArray RtfDocumentStart(const TRtfFontTable &fonts, const TRtfColorTable &colors)
{
    // The outer group stays open: the caller adds the body and the closing "}".
    return "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0" + fonts.Table() + colors.Table();
}
