#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct _xmlDoc;
struct _xmlNode;
using TXMLNodeRef = _xmlNode *;

// The XML page's document over libxml2. Reading takes no network and no external entity or DTD;
// entity references stay references, and every comment, processing instruction, CDATA section
// and space is kept. Saving writes the document in the encoding it was read with and keeps the
// original bytes around the root element (declaration, DOCTYPE, comments there) and its line
// breaks, so an unedited document comes back byte for byte. Main thread only.
class TXMLEditDocument
{
public:
    using TAttributes = QList<QPair<QString, QString>>;

    TXMLEditDocument();
    ~TXMLEditDocument();
    TXMLEditDocument(const TXMLEditDocument &) = delete;
    TXMLEditDocument &operator=(const TXMLEditDocument &) = delete;

    // False with the parser's message and "line %d" in error; the document is then inactive.
    bool LoadFromBytes(const QByteArray &bytes, const QString &fileName, QString &error);
    bool Active() const { return fDoc != nullptr; }
    TXMLNodeRef DocumentElement() const;
    // The document as it is to be written.
    QByteArray SaveToBytes() const;

    // Empty when name can be an element or attribute name; else why not.
    static QString NameError(const QString &name);

    // On elements.
    static QString NodeName(TXMLNodeRef node);
    // Only text (or CDATA) children, or none.
    static bool IsTextElement(TXMLNodeRef node);
    static QString Text(TXMLNodeRef node);
    static bool HasChildNodes(TXMLNodeRef node);
    static QList<TXMLNodeRef> ChildElements(TXMLNodeRef node);
    static TAttributes Attributes(TXMLNodeRef node);
    // Replaces the children of a text element by one text.
    void SetText(TXMLNodeRef node, const QString &text);
    // A new element at the end of parent's children.
    TXMLNodeRef AppendElement(TXMLNodeRef parent, const QString &name);
    void DeleteNode(TXMLNodeRef node);
    // Makes the element's attributes those given, in order. Attributes whose name and value are
    // unchanged keep their nodes (and the entity references in them).
    void SetAttributes(TXMLNodeRef node, const TAttributes &attributes);

private:
    _xmlDoc *fDoc = nullptr;
    // How the file held its bytes.
    enum class TUnits { Bytes, Utf16LE, Utf16BE };
    TUnits fUnits = TUnits::Bytes;
    bool fByteOrderMark = false;
    bool fCrLf = false;
    bool fHadDeclaration = false;
    // The original text (UTF-8 for UTF-16 files) before the root element and after it.
    QByteArray fProlog;
    QByteArray fEpilog;
};
