#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

// A stretch of text drawn in one style.
struct TRtfRun
{
    QString Text;
    QColor Color;
    bool Bold = false;
    bool Italic = false;
};

// Rich text of runs in one font: a font table with the family, a colour table of the runs'
// colours, LF breaks as paragraphs, tabs as tabs and every character beyond ASCII as \uN (two
// for a character beyond the 16-bit range). pixelSize is taken at 96 dots per inch.
QByteArray WriteEditorRtf(const QList<TRtfRun> &runs, const QString &fontFamily, int pixelSize);
