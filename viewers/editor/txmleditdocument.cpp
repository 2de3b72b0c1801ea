/*
 * Reads XML bytes into a libxml2 tree, lets callers change its nodes, and writes it back inside
 * the original text around the root. LoadFromBytes keeps the parsed tree beside what it learns
 * from the raw bytes: prolog, epilog, byte order mark, line breaks and unit size. SaveToBytes
 * serialises the tree, cuts the root element out of that output and puts the kept pieces around
 * it, so rootStart and rootEnd must cut both texts by the same rule. Node references are bare
 * pointers into the tree and die with a new load, DeleteNode or the destructor.
 */
#include "viewers/editor/txmleditdocument.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <climits>

namespace {

// Borrows the array's bytes, so the array must live until the libxml2 call returns; callers
// therefore hold the UTF-8 in a named variable.
const xmlChar *xml(const QByteArray &utf8)
{
    return reinterpret_cast<const xmlChar *>(utf8.constData());
}

QString text(const xmlChar *value)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(value));
}

// Owned libxml2 strings. The library's free function is asked for, not read from its variable
// xmlFree: the library is loaded at its first call, and a stand-in cannot serve a variable.
QString takeText(xmlChar *value)
{
    // The copy comes first, as value is gone after the free below.
    const QString result = text(value);
    static const xmlFreeFunc freeFunction = [] {
        xmlFreeFunc found = nullptr;
        xmlMemGet(&found, nullptr, nullptr, nullptr);
        return found;
    }();
    freeFunction(value);
    return result;
}

// No external entity, DTD or stylesheet is ever fetched, whatever a document asks for.
xmlParserInputPtr refuseExternal(const char *, const char *, xmlParserCtxtPtr)
{
    return nullptr;
}

// The loader is set for the whole process, and the static inside makes that happen once. NameError
// calls this too, because it is static and can run before a document object exists.
void initLibrary()
{
    static const bool done = [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternal);
        return true;
    }();
    Q_UNUSED(done);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the root element's start tag begins: after the declaration, comments, processing
// instructions and DOCTYPE (with its internal subset). -1 when there is none.
qsizetype rootStart(const QByteArray &doc)
{
    // With a declaration of 21 bytes, an LF and then the root tag, p goes 0, 21, 22 and 22 is
    // returned.
    qsizetype p = 0;
    const qsizetype n = doc.size();
    while (p < n) {
        if (isSpace(doc[p])) {
            ++p;
        } else if (doc.sliced(p).startsWith("<?")) {
            const qsizetype end = doc.indexOf("?>", p);
            if (end < 0)
                return -1;
            p = end + 2;
        } else if (doc.sliced(p).startsWith("<!--")) {
            const qsizetype end = doc.indexOf("-->", p);
            if (end < 0)
                return -1;
            p = end + 3;
        } else if (doc.sliced(p).startsWith("<!")) {
            // A '>' ends the DOCTYPE only outside quotes and outside the bracketed subset, since
            // entity values and the declarations in the subset hold that character too.
            bool subset = false;
            char quote = 0;
            ++p;
            for (; p < n; ++p) {
                const char c = doc[p];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (subset && doc.sliced(p).startsWith("<!--")) {
                    // A comment is skipped whole, because an apostrophe in it would open a quote
                    // that may not close. end + 2 is the comment's last '>', which the loop's own
                    // step then passes.
                    const qsizetype end = doc.indexOf("-->", p);
                    if (end < 0)
                        return -1;
                    p = end + 2;
                } else if (c == '[') {
                    subset = true;
                } else if (c == ']') {
                    subset = false;
                } else if (c == '>' && !subset) {
                    break;
                }
            }
            // Steps past the closing '>'. When the text ran out first, p is now beyond n and the
            // outer loop ends with -1.
            ++p;
        } else if (doc[p] == '<') {
            return p;
        } else {
            return -1;
        }
    }
    return -1;
}

// Where the text after the root element's end tag begins: only spaces, comments and
// processing instructions follow it.
qsizetype rootEnd(const QByteArray &doc)
{
    // Walks back from the end. For a 4-byte root, an LF, an 8-byte comment and an LF, end goes 14,
    // 13, 5, 4 and the epilog starts at 4.
    qsizetype end = doc.size();
    while (end > 0) {
        if (isSpace(doc[end - 1])) {
            --end;
            continue;
        }
        const QByteArray head = doc.left(end);
        if (head.endsWith("-->")) {
            const qsizetype start = head.lastIndexOf("<!--");
            if (start < 0)
                break;
            end = start;
        } else if (head.endsWith("?>")) {
            const qsizetype start = head.lastIndexOf("<?");
            if (start < 0)
                break;
            end = start;
        } else {
            break;
        }
    }
    return end;
}

// Every LF of the text follows a CR.
bool crLfBreaks(const QByteArray &doc)
{
    // One bare LF settles the answer, and a text with no LF is false too: "a\r\nb" is true,
    // "a\r\nb\nc" is false.
    qsizetype lines = 0;
    for (qsizetype i = doc.indexOf('\n'); i >= 0; i = doc.indexOf('\n', i + 1)) {
        if (i == 0 || doc[i - 1] != '\r')
            return false;
        ++lines;
    }
    return lines > 0;
}

} // namespace

TXMLEditDocument::TXMLEditDocument()
{
    initLibrary();
}

TXMLEditDocument::~TXMLEditDocument()
{
    if (fDoc)
        xmlFreeDoc(fDoc);
}

bool TXMLEditDocument::LoadFromBytes(const QByteArray &bytes,
                                     const QString &fileName,
                                     QString &error)
{
    // The old tree goes before parsing, so a failed load leaves no document and the old node
    // references are dead either way.
    if (fDoc) {
        xmlFreeDoc(fDoc);
        fDoc = nullptr;
    }
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) {
        error = QStringLiteral("Out of memory");
        return false;
    }
    // No NOENT (references stay), no DTDLOAD, no HUGE (libxml2's size limits hold).
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // libxml2 takes the length as an int; the cap keeps a larger size from wrapping to a negative
    // number.
    fDoc = xmlCtxtReadMemory(context,
                             bytes.constData(),
                             int(qMin<qsizetype>(bytes.size(), INT_MAX)),
                             QFile::encodeName(fileName).constData(),
                             nullptr,
                             options);
    if (!fDoc || !xmlDocGetRootElement(fDoc)) {
        const xmlError *last = xmlCtxtGetLastError(context);
        const QString message
            = last && last->message
                  ? text(reinterpret_cast<const xmlChar *>(last->message)).trimmed()
                  : QStringLiteral("No root element");
        error = QStringLiteral("%1, line %2").arg(message).arg(last ? last->line : 0);
        if (fDoc)
            xmlFreeDoc(fDoc);
        fDoc = nullptr;
        xmlFreeParserCtxt(context);
        return false;
    }
    xmlFreeParserCtxt(context);

    fByteOrderMark = false;
    fUnits = TUnits::Bytes;
    QByteArray original = bytes;
    // The mark is stripped and UTF-16 becomes UTF-8, because the cutting functions look for single
    // ASCII bytes. Other files keep their own bytes, whatever their encoding.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        fByteOrderMark = true;
        fUnits = bytes.startsWith("\xFF\xFE") ? TUnits::Utf16LE : TUnits::Utf16BE;
        QStringDecoder decoder(fUnits == TUnits::Utf16LE ? QStringConverter::Utf16LE
                                                         : QStringConverter::Utf16BE);
        original = QString(decoder(QByteArrayView(bytes).sliced(2))).toUtf8();
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        fByteOrderMark = true;
        original = bytes.sliced(3);
    }
    fHadDeclaration = original.startsWith("<?xml");
    fCrLf = crLfBreaks(original);
    const qsizetype start = rootStart(original);
    const qsizetype end = rootEnd(original);
    fProlog = start >= 0 ? original.left(start) : QByteArray();
    fEpilog = start >= 0 && end >= start ? original.sliced(end) : QByteArray("\n");
    return true;
}

TXMLNodeRef TXMLEditDocument::DocumentElement() const
{
    return fDoc ? xmlDocGetRootElement(fDoc) : nullptr;
}

QByteArray TXMLEditDocument::SaveToBytes() const
{
    if (!fDoc)
        return {};
    const char *encoding = reinterpret_cast<const char *>(fDoc->encoding);
    // The units found at load decide here, whatever encoding the document names.
    if (fUnits != TUnits::Bytes)
        encoding = "UTF-16";
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, encoding, fHadDeclaration ? 0 : XML_SAVE_NO_DECL);
    xmlSaveDoc(save, fDoc);
    // Closing flushes pending output into the buffer, so it must come before the buffer is read.
    xmlSaveClose(save);
    QByteArray out(reinterpret_cast<const char *>(xmlBufferContent(buffer)),
                   xmlBufferLength(buffer));
    xmlBufferFree(buffer);

    if (fUnits != TUnits::Bytes) {
        // The output goes back to UTF-8 for the cutting below, in the byte order its mark gives;
        // without a mark little-endian is taken.
        const bool big = out.startsWith("\xFE\xFF");
        if (out.startsWith("\xFF\xFE") || big)
            out = out.sliced(2);
        QStringDecoder decoder(big ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
        out = QString(decoder(out)).toUtf8();
    }
    // libxml2 writes its own prolog and LF breaks; the original's bytes go back around the root.
    const qsizetype start = rootStart(out);
    const qsizetype end = rootEnd(out);
    QByteArray body = start >= 0 && end >= start ? out.sliced(start, end - start) : out;
    // The parser turns CR LF into LF, as XML requires, so the body holds LF breaks. The prolog and
    // epilog still have their original breaks and must not get a second CR.
    if (fCrLf)
        body.replace("\n", "\r\n");
    QByteArray result = fProlog + body + fEpilog;

    // The mark cut off at load is put back, by hand for bytes and by the encoder for UTF-16.
    switch (fUnits) {
    case TUnits::Bytes:
        return fByteOrderMark ? QByteArray("\xEF\xBB\xBF") + result : result;
    case TUnits::Utf16LE:
    case TUnits::Utf16BE: {
        QStringEncoder encoder(fUnits == TUnits::Utf16LE ? QStringConverter::Utf16LE
                                                         : QStringConverter::Utf16BE,
                               QStringConverter::Flag::WriteBom);
        return encoder(QString::fromUtf8(result));
    }
    }
    return result;
}

QString TXMLEditDocument::NameError(const QString &name)
{
    initLibrary();
    if (name.isEmpty())
        return QStringLiteral("A name cannot be empty.");
    const QByteArray utf8 = name.toUtf8();
    // The 0 makes spaces before or after the name an error too; a result of 0 means the name is
    // good.
    if (xmlValidateName(xml(utf8), 0) != 0)
        return QStringLiteral("\"%1\" is not a valid XML name: a name begins with a letter, \"_\" "
                              "or \":\" and holds no spaces or punctuation other than \"-\", "
                              "\".\", \"_\" and \":\".")
            .arg(name);
    return {};
}

QString TXMLEditDocument::NodeName(TXMLNodeRef node)
{
    if (!node || !node->name)
        return {};
    const QString local = text(node->name);
    if (node->ns && node->ns->prefix)
        return text(node->ns->prefix) + u':' + local;
    return local;
}

// A comment, a child element or an entity reference makes this false, so a caller that checks here
// before SetText does not wipe such nodes. An element without children counts as text, which lets
// it receive its first value.
bool TXMLEditDocument::IsTextElement(TXMLNodeRef node)
{
    if (!node || node->type != XML_ELEMENT_NODE)
        return false;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE)
            return false;
    }
    return true;
}

QString TXMLEditDocument::Text(TXMLNodeRef node)
{
    return node ? takeText(xmlNodeGetContent(node)) : QString();
}

bool TXMLEditDocument::HasChildNodes(TXMLNodeRef node)
{
    return node && node->children;
}

QList<TXMLNodeRef> TXMLEditDocument::ChildElements(TXMLNodeRef node)
{
    QList<TXMLNodeRef> elements;
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            elements.append(child);
    }
    return elements;
}

// libxml2 keeps namespace declarations in a list apart from the attributes, so they are neither
// listed here nor removed by SetAttributes.
TXMLEditDocument::TAttributes TXMLEditDocument::Attributes(TXMLNodeRef node)
{
    TAttributes attributes;
    for (xmlAttrPtr a = node ? node->properties : nullptr; a; a = a->next) {
        QString name = text(a->name);
        if (a->ns && a->ns->prefix)
            name = text(a->ns->prefix) + u':' + name;
        attributes.append({name, takeText(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a)))});
    }
    return attributes;
}

void TXMLEditDocument::SetText(TXMLNodeRef node, const QString &value)
{
    // A literal text: no entity in it is read.
    xmlNodeSetContent(node, nullptr);
    const QByteArray utf8 = value.toUtf8();
    // "a & b" is stored as it stands and is escaped when the tree is saved.
    xmlNodeAddContentLen(node, xml(utf8), int(utf8.size()));
}

// The name is not checked here, so callers run NameError first. xmlAddChild hands the new element
// over to the tree, which frees it from then on.
TXMLNodeRef TXMLEditDocument::AppendElement(TXMLNodeRef parent, const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    xmlNodePtr element = xmlNewDocNode(fDoc, nullptr, xml(utf8), nullptr);
    return xmlAddChild(parent, element);
}

void TXMLEditDocument::DeleteNode(TXMLNodeRef node)
{
    // Freeing does not detach a node, so the unlink comes first, or its neighbours would point at
    // freed memory. The whole subtree goes, so references to descendants die as well.
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

void TXMLEditDocument::SetAttributes(TXMLNodeRef node, const TAttributes &attributes)
{
    // Names are compared by position. From x=1, y=2 to x=1, y=3 the names agree and just y is
    // rewritten; a renamed, added, removed or moved attribute makes the whole list be built again.
    const TAttributes current = Attributes(node);
    bool sameNames = current.size() == attributes.size();
    for (qsizetype i = 0; sameNames && i < current.size(); ++i)
        sameNames = current[i].first == attributes[i].first;
    if (sameNames) {
        // Only the changed values are written: the others keep their nodes.
        xmlAttrPtr a = node->properties;
        for (qsizetype i = 0; i < attributes.size() && a; ++i, a = a->next) {
            if (current[i].second == attributes[i].second)
                continue;
            // A value is a list of child nodes under the attribute. Both ends are cleared after
            // the free, or xmlAddChild would link the new text to freed nodes.
            xmlFreeNodeList(a->children);
            a->children = a->last = nullptr;
            const QByteArray value = attributes[i].second.toUtf8();
            xmlAddChild(reinterpret_cast<xmlNodePtr>(a), xmlNewDocText(fDoc, xml(value)));
        }
        return;
    }
    // Each removal moves properties on to the next attribute, so the loop ends with an empty list,
    // and the additions below then give the wanted order.
    while (node->properties)
        xmlRemoveProp(node->properties);
    for (const auto &[name, value] : attributes) {
        const QByteArray n = name.toUtf8();
        const QByteArray v = value.toUtf8();
        // xmlNewProp takes the value as a literal text.
        xmlNewProp(node, xml(n), xml(v));
    }
}
