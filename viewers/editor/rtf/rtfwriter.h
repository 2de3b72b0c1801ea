#pragma once

#include <QByteArray>

class QTextDocument;
class QTextDocumentFragment;

// RTF of what a document holds: character formats (font, size, bold, italic, underline, strike,
// colour, background), paragraph alignment, indents and spacing, bullet and numbered lists,
// tables and pictures (as PNG). Text beyond ASCII as \uN?.
QByteArray WriteRtfDocument(const QTextDocument &document);
QByteArray WriteRtfFragment(const QTextDocumentFragment &fragment);
