#pragma once

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

// The lowest layer of every RTF this program writes: text escaping and the font and colour
// tables. The output is \ansi\ansicpg1252 with every character beyond ASCII as \uN? (\uc1).

// Appends text with "\", "{" and "}" escaped, LF as \par, tab as \tab, U+2028 as \line and every
// character beyond ASCII as \uN? (a character beyond the 16-bit range as its two halves).
// Other control characters become "?".
void AppendRtfText(QByteArray &out, const QString &text);

// Fonts by family, numbered from 0 in the order first asked for.
class TRtfFontTable
{
public:
    // kind: the family class word ("fnil", "fmodern", ...), taken when the family is new.
    int Index(const QString &family, const QByteArray &kind = "fnil");
    // "{\fonttbl...}" with every family asked for.
    QByteArray Table() const;

private:
    QStringList fFamilies;
    QList<QByteArray> fKinds;
};

// Colours by RGB value, numbered from 1 in the order first asked for (0 is the reader's default
// colour).
class TRtfColorTable
{
public:
    int Index(QRgb rgb);
    // "{\colortbl;...}" with every colour asked for.
    QByteArray Table() const;

private:
    QList<QRgb> fColors;
};

// "{\rtf1\ansi\ansicpg1252\uc1\deff0" followed by the tables: the start of a document.
QByteArray RtfDocumentStart(const TRtfFontTable &fonts, const TRtfColorTable &colors);
