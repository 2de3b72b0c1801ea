#include "viewers/editor/teditorrtf.h"

namespace {

// Font names and texts take the same escapes; \uN is followed by "?" for readers without Unicode.
void appendEscaped(QByteArray &out, const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\n') {
            out += "\\par\n";
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == u'\r') {
            continue;
        } else if (u < 0x20) {
            // Other control characters have no place in rich text.
            out += '?';
        } else if (u < 0x80) {
            out += char(u);
        } else {
            // RTF reads N as a signed 16-bit number.
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
}

} // namespace

QByteArray WriteEditorRtf(const QList<TRtfRun> &runs, const QString &fontFamily, int pixelSize)
{
    QList<QRgb> colors;
    for (const TRtfRun &run : runs) {
        if (!colors.contains(run.Color.rgb()))
            colors << run.Color.rgb();
    }
    QByteArray out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern ";
    appendEscaped(out, fontFamily);
    out += ";}}\n{\\colortbl;";
    for (const QRgb rgb : colors) {
        out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb))
               + "\\blue" + QByteArray::number(qBlue(rgb)) + ';';
    }
    // Half points: pixels at 96 dpi are three quarters of a point.
    const int halfPoints = qMax(2, (pixelSize * 3 + 1) / 2);
    out += "}\n\\f0\\fs" + QByteArray::number(halfPoints) + ' ';
    for (const TRtfRun &run : runs) {
        out += "{\\cf" + QByteArray::number(colors.indexOf(run.Color.rgb()) + 1);
        if (run.Bold)
            out += "\\b";
        if (run.Italic)
            out += "\\i";
        out += ' ';
        appendEscaped(out, run.Text);
        out += '}';
    }
    out += "}\n";
    return out;
}
