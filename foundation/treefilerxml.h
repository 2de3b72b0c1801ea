#pragma once

#include <QByteArray>
#include <QString>

class TTreeFilerNode;

// The text form of a settings tree: the program's own small XML grammar, not a general XML
// processor. Documents are written as Windows-1252 bytes under an "ISO8859-1" declaration;
// characters outside the code page travel as numeric character references, so every tree comes
// back from a save and a load with the same names, comments and value slots.
class TTreeFilerXML
{
public:
    // The whole document: the declaration line and the root element. False, with document
    // empty, for a tree nested deeper than the reader takes (MaxDepth).
    static bool Save(const TTreeFilerNode &tree, QByteArray &document);
    // The same, raising ETreeFilerNodeError for a tree nested too deeply.
    static QByteArray Save(const TTreeFilerNode &tree);
    // The declaration line every saved document starts with (without its CR LF).
    static QByteArray Declaration();

    // Reads a document into tree: the root takes the loaded name, comment, slots and attributes,
    // and the loaded children are appended after the existing ones. On a malformed document the
    // tree is left unchanged and false is returned with the reason in error. forceUtf8 decodes
    // the texts as UTF-8 whatever the declaration says (for text that was never bytes).
    static bool
    Load(TTreeFilerNode &tree, const QByteArray &document, bool forceUtf8, QString &error);

    // The longest stretch without a line feed that can be read; the writer keeps every line
    // well below it.
    static constexpr qsizetype MaxLineLength = 409600;
    // The most start tags a document may have open at once (elements written "<x/>" are not
    // counted).
    static constexpr int MaxDepth = 1024;
};
