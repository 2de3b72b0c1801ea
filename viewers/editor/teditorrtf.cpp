#include "viewers/editor/teditorrtf.h"

#include "viewers/editor/rtf/rtftext.h"

QByteArray WriteEditorRtf(const QList<TRtfRun> &runs, const QString &fontFamily, int pixelSize)
{
    TRtfFontTable fonts;
    fonts.Index(fontFamily, "fmodern");
    TRtfColorTable colors;
    for (const TRtfRun &run : runs)
        colors.Index(run.Color.rgb());
    QByteArray out = RtfDocumentStart(fonts, colors);
    // Half points: pixels at 96 dpi are three quarters of a point.
    const int halfPoints = qMax(2, (pixelSize * 3 + 1) / 2);
    out += "\\f0\\fs" + QByteArray::number(halfPoints) + ' ';
    for (const TRtfRun &run : runs) {
        out += "{\\cf" + QByteArray::number(colors.Index(run.Color.rgb()));
        if (run.Bold)
            out += "\\b";
        if (run.Italic)
            out += "\\i";
        out += ' ';
        AppendRtfText(out, run.Text);
        out += '}';
    }
    out += "}\n";
    return out;
}
