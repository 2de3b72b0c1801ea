/*
 * Reads a settings tree from well-formed XML with Qt's stream reader, building it apart from the
 * caller's tree. LoadLenient keeps a stack with one entry for each open element: a start tag
 * creates and names its node, text gathers in the top entry, and the end tag turns the gathered
 * text into value slots through closeElement. A cancellation, an ETreeFilerNodeError or a lack of
 * memory becomes a reader error, and the caller's tree is replaced only when neither the reader
 * nor the file reports one. The two-argument LoadFromXML chooses between this reader and the
 * strict one.
 */
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"
#include "platform/ansicodepage.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringConverter>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

namespace {

// The start that holds a document's declaration.
constexpr qint64 kDeclarationPeek = 4096;

// The encoding a document declares, when it has no byte-order mark; empty otherwise.
QString declaredEncoding(const QByteArray &bytes)
{
    // A byte-order mark already settles the encoding, so the declaration is not consulted then.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE")
        || bytes.startsWith("\xFE\xFF") || !bytes.startsWith("<?xml"))
        return {};
    // The search is confined to the declaration itself, so an "encoding=" further down in the
    // content cannot match. If "?>" lies beyond the peeked bytes, the document counts as declaring
    // nothing.
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return {};
    static const QRegularExpression encoding(
        QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const QRegularExpressionMatch match
        = encoding.match(QString::fromLatin1(bytes.constData(), end));
    return match.hasMatch() ? match.captured(1) : QString();
}

// An element being read: its node, and the texts that may become its values.
struct TOpenElement
{
    TTreeFilerNode *Node = nullptr;
    bool IsValue = false;      // a "VALUE" child: its text is a value of the parent
    bool HasValueAttr = false; // "Value" gave the values; the own text is not one
    // Set by a child element other than VALUE; it decides whether closeElement trims the text
    // pieces.
    bool HasChildren = false;
    QStringList Texts; // pieces of the element's own text, in order
    // Already in stored form, in document order.
    QStringList ChildValues;
};

// Completes a node at its end tag, when its text and VALUE children are all known. The slots come
// in a fixed order: those from the "Value" attribute, or else the element's own text, then the
// VALUE children. So an element with the text x and one VALUE child holding y gets the slots x and
// y.
void closeElement(TOpenElement &element)
{
    QString own;
    if (element.HasChildren) {
        // Indentation between children is no text of the element's.
        QStringList pieces;
        for (const QString &piece : std::as_const(element.Texts)) {
            const QString trimmed = piece.trimmed();
            if (!trimmed.isEmpty())
                pieces.append(trimmed);
        }
        own = pieces.join(u' ');
    } else {
        // Without child nodes the pieces are joined as they are, since the reader may hand out one
        // text in several parts; edge blanks survive unless the whole text is blank.
        own = element.Texts.join(QString());
        if (own.trimmed().isEmpty())
            own.clear();
    }
    // SetLoaded takes the whole list, so the slots set at the start tag are collected first. They
    // are in stored form already and must not go through ToStored again.
    QStringList values;
    for (int i = 0; i < element.Node->ValueCount(); ++i)
        values.append(element.Node->StoredSlot(i));
    if (!element.HasValueAttr && !own.isEmpty())
        values.append(TTreeFilerNode::ToStored(own));
    values.append(element.ChildValues);
    element.Node->SetLoaded(element.Node->Name(), values);
    element.Node->SqueezeChildren();
}

} // namespace

// A file that does not exist gives Missing with an empty error; Failed comes with a message. In
// both cases tree keeps its content.
TTreeFilerXML::TLenientResult TTreeFilerXML::LoadLenient(TTreeFilerNode &tree,
                                                         const QString &fileName,
                                                         QString &error,
                                                         const std::atomic<bool> *cancel)
{
    error.clear();
    QFile file(fileName);
    if (!file.exists())
        return TLenientResult::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return TLenientResult::Failed;
    }
    QXmlStreamReader reader;
    // Peeking leaves the read position at the start, so the reader still sees the declaration.
    const QString encoding = declaredEncoding(file.peek(kDeclarationPeek));
    if (!encoding.isEmpty() && !QStringConverter::encodingForName(encoding.toLatin1().constData())
        && (encoding.compare(u"windows-1252", Qt::CaseInsensitive) == 0
            || encoding.compare(u"cp1252", Qt::CaseInsensitive) == 0)) {
        // Qt's decoders lack the Windows code page; the reader then takes decoded text.
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            error = file.errorString();
            return TLenientResult::Failed;
        }
        reader.addData(Platform::fromAnsi(bytes));
    } else {
        // Read as the reader goes: handed the whole file, the reader decodes it in one piece
        // and holds the bytes and their text beside the tree, three times the file's size.
        reader.setDevice(&file);
    }
    // Names are taken whole, prefix included, and a prefix that was never declared is no error.
    reader.setNamespaceProcessing(false);

    // Built apart and moved in at the end: a failure leaves tree as it was.
    TTreeFilerNode loaded;
    // VALUE elements and elements without a node get an entry too, so that each end tag pops the
    // entry of its own start tag.
    std::vector<TOpenElement> open;
    try {
        unsigned tokens = 0;
        while (!reader.atEnd()) {
            // The flag is looked at once in 4096 tokens, which keeps the atomic load out of the
            // common path.
            if (cancel && (++tokens & 0xFFF) == 0 && cancel->load(std::memory_order_relaxed)) {
                reader.raiseError(QStringLiteral("Cancelled"));
                break;
            }
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                const QString element = reader.qualifiedName().toString();
                TOpenElement entry;
                // The first element becomes the root whatever its name, even VALUE.
                if (open.empty()) {
                    entry.Node = &loaded;
                } else if (element == u"VALUE") {
                    entry.IsValue = true;
                    entry.Node = nullptr;
                } else {
                    open.back().HasChildren = true;
                    TTreeFilerNode *parent = open.back().Node;
                    // Below a VALUE there is no node to attach to, so the null is passed down and
                    // the whole subtree is dropped. A VALUE with the text a, an element b and the
                    // text d yields "ad".
                    entry.Node = parent ? parent->AddChild(QString()) : nullptr;
                }
                if (entry.Node) {
                    const QXmlStreamAttributes attributes = reader.attributes();
                    QString name = attributes.value(QLatin1StringView("Name")).toString();
                    // A Name attribute wins over the element's name; a NODE element without one
                    // stays nameless.
                    if (name.isEmpty() && element != u"NODE")
                        name = element;
                    TTreeFilerNode::CheckName(name);
                    entry.Node->SetComment(
                        attributes.value(QLatin1StringView("Comment")).toString());
                    QStringList texts;
                    texts.reserve(attributes.size());
                    // The full attribute list is kept as "name=value" texts, including Name,
                    // Comment and Value, which are also interpreted here.
                    for (const QXmlStreamAttribute &a : attributes)
                        texts.append(a.qualifiedName().toString() + u'=' + a.value().toString());
                    entry.Node->SetAttributes(texts);
                    QStringList values;
                    if (attributes.hasAttribute(QLatin1StringView("Value"))) {
                        entry.HasValueAttr = true;
                        // "1;2" gives two slots and "1;;2" three, the middle one from an empty
                        // part. An empty attribute still gives one part, because split returns a
                        // single empty string for it.
                        const QStringList parts
                            = attributes.value(QLatin1StringView("Value")).toString().split(u';');
                        for (const QString &part : parts)
                            values.append(TTreeFilerNode::ToStored(part));
                    }
                    entry.Node->SetLoaded(name, values);
                }
                open.push_back(std::move(entry));
                break;
            }
            case QXmlStreamReader::Characters:
                if (!open.empty())
                    open.back().Texts.append(reader.text().toString());
                break;
            case QXmlStreamReader::EndElement: {
                TOpenElement done = std::move(open.back());
                open.pop_back();
                if (done.IsValue) {
                    // A VALUE inside a VALUE has no node to belong to.
                    if (!open.empty() && open.back().Node)
                        open.back().ChildValues.append(
                            TTreeFilerNode::ToStored(done.Texts.join(QString())));
                } else if (done.Node) {
                    closeElement(done);
                }
                break;
            }
            default:
                break;
            }
        }
    } catch (const ETreeFilerNodeError &e) {
        // Raising it on the reader lets the message below carry the line and column reached.
        reader.raiseError(e.message());
    } catch (const std::bad_alloc &) {
        reader.raiseError(QStringLiteral("Out of memory"));
    }
    // Checked before the reader's error: a failed read looks to the reader like a document cut
    // short, and the file's message names the real cause.
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return TLenientResult::Failed;
    }
    if (reader.hasError()) {
        error = QStringLiteral("%1 (line %2, column %3)")
                    .arg(reader.errorString())
                    .arg(reader.lineNumber())
                    .arg(reader.columnNumber());
        return TLenientResult::Failed;
    }
    // The setting belongs to the caller's tree, not to the document, so it is carried across the
    // replacement.
    const bool storeDefaults = tree.StoreDefaults();
    TTreeFilerNode *moved = &loaded;
    tree.Replace(moved);
    tree.SetStoreDefaults(storeDefaults);
    return TLenientResult::Loaded;
}

// A missing file counts as success and leaves the node as it was. On a failure the lenient form
// also leaves it unchanged, while the strict form may leave it partly filled.
bool TTreeFilerNode::LoadFromXML(const QString &fileName, bool strictXML)
{
    if (strictXML)
        return LoadFromXML(fileName);
    QString error;
    if (TTreeFilerXML::LoadLenient(*this, fileName, error)
        == TTreeFilerXML::TLenientResult::Failed) {
        qWarning("Cannot load %s: %s", qPrintable(fileName), qPrintable(error));
        return false;
    }
    return true;
}
