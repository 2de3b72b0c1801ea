#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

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

    // How a lenient read ended.
    enum class TLenientResult { Loaded, Missing, Failed };
    // Reads any XML file as a settings tree (the XML viewer's reading): an element becomes a
    // node named by its "Name" attribute, else by its element name unless that is "NODE"; its
    // "Comment" attribute becomes the comment, all its attributes the node's attributes, its
    // "Value" attribute (split at ";") or else its own text the values, "VALUE" children further
    // values, other child elements child nodes. The root element fills tree itself. Internal
    // entities expand within the reader's limit; external ones are never read. Failed leaves
    // tree as it was, with the reason (line and column) in error; Missing changes nothing. A set
    // cancel flag (read on any thread) ends the reading as Failed.
    static TLenientResult LoadLenient(TTreeFilerNode &tree,
                                      const QString &fileName,
                                      QString &error,
                                      const std::atomic<bool> *cancel = nullptr);

    // The longest stretch without a line feed that can be read; the writer keeps every line
    // well below it.
    static constexpr qsizetype MaxLineLength = 409600;
    // The most start tags a document may have open at once (elements written "<x/>" are not
    // counted).
    static constexpr int MaxDepth = 1024;
};
