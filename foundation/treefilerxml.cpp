#include "foundation/treefilerxml.h"

#include "foundation/settingsfiles.h"
#include "foundation/ttreefilernode.h"
#include "platform/ansicodepage.h"

#include <QFile>
#include <QStringList>

#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>";
constexpr char16_t kLineBreak = u'\r'; // a line break inside a stored text

// Long lines get a CR LF now and then: a line of more than MaxLineLength bytes could not be read
// back. The reader drops CR LF pairs inside a text and "%" CR LF inside a name or comment.
constexpr qsizetype kWrapAfter = 32768;
// Longer names go into a Name attribute, where they can be wrapped.
constexpr qsizetype kMaxElementName = 1024;

// ---------------------------------------------------------------- writing

bool isPlainElementName(const QString &name)
{
    if (name.isEmpty() || name.size() > kMaxElementName)
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
              || u == '_'))
            return false;
    }
    // These names mean something else to the reader: a value slot, a nameless node, a line break.
    return name != u"VALUE" && name != u"NODE" && name != u"br";
}

bool isNameEscapeSafe(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
           || c == '/' || c == ' ' || c == '-' || c == '*' || c == ',' || c == '.' || c == '['
           || c == ']' || c == '(' || c == ')';
}

const char kHex[] = "0123456789ABCDEF";

qsizetype lineStartOf(const QByteArray &out)
{
    return out.lastIndexOf('\n') + 1;
}

// Names and comments in attributes: "%" doubled, other unsafe characters as "%XX"; characters
// above U+00FF, which two digits cannot hold, as "%uXXXX". In a comment "%FF" meant a line
// break to older versions, so U+00FF takes the wide form there.
void appendNameEscaped(QByteArray &out, const QString &text, bool comment)
{
    qsizetype lineStart = lineStartOf(out);
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (out.size() - lineStart >= kWrapAfter) {
            out.append("%\r\n");
            lineStart = out.size();
        }
        if (c == '%') {
            out.append("%%");
        } else if (isNameEscapeSafe(c)) {
            out.append(char(c));
        } else if (c < 0xFF || (c == 0xFF && !comment)) {
            out.append('%').append(kHex[c >> 4]).append(kHex[c & 15]);
        } else {
            out.append("%u");
            for (int shift = 12; shift >= 0; shift -= 4)
                out.append(kHex[(c >> shift) & 15]);
        }
    }
}

void appendCharRef(QByteArray &out, uint codePoint)
{
    out.append("&#").append(QByteArray::number(codePoint)).append(';');
}

bool isBlank(char16_t c)
{
    return c == ' ' || c == '\t';
}

// Element text. Line breaks become <br/>. A blank at the edge of a line that the reader would
// skip or trim is written as a character reference: under xml:space="preserve" the reader keeps
// the first line's leading blanks and every line's trailing blanks, otherwise none of them.
void appendTextEscaped(QByteArray &out, const QString &text, bool preserve)
{
    qsizetype outLineStart = lineStartOf(out);
    auto wrapWhenLong = [&] {
        if (out.size() - outLineStart >= kWrapAfter) {
            out.append("\r\n");
            outLineStart = out.size();
        }
    };
    const qsizetype n = text.size();
    qsizetype lineStart = 0;
    int line = 0;
    while (lineStart <= n) {
        qsizetype lineEnd = text.indexOf(kLineBreak, lineStart);
        if (lineEnd < 0)
            lineEnd = n;
        for (qsizetype i = lineStart; i < lineEnd; ++i) {
            const char16_t c = text[i].unicode();
            const bool leadingEdge = i == lineStart && (line > 0 || !preserve);
            const bool trailingEdge = i == lineEnd - 1 && !preserve;
            if (isBlank(c) && (leadingEdge || trailingEdge)) {
                appendCharRef(out, c);
            } else if (c == '&') {
                out.append("&amp;");
            } else if (c == '<') {
                out.append("&lt;");
            } else if (c == '>') {
                out.append("&gt;");
            } else if (c == '"') {
                out.append("&quot;");
            } else if (c < 0x20 && c != '\t') {
                appendCharRef(out, c);
            } else if (c < 0x80) {
                out.append(char(c));
            } else if (const int b = Platform::unicodeToAnsi(c); b >= 0) {
                out.append(char(b));
            } else if (QChar::isHighSurrogate(c) && i + 1 < lineEnd
                       && QChar::isLowSurrogate(text[i + 1].unicode())) {
                appendCharRef(out, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
                ++i;
            } else {
                appendCharRef(out, c);
            }
            wrapWhenLong();
        }
        if (lineEnd == n)
            break;
        out.append("<br/>");
        wrapWhenLong();
        lineStart = lineEnd + 1;
        ++line;
    }
}

void appendIndent(QByteArray &out, int depth)
{
    out.append(depth, ' ');
}

bool needsPreserve(const QString &value)
{
    return !value.isEmpty()
           && (isBlank(value.front().unicode()) || isBlank(value.back().unicode()));
}

enum class TWritten { Closed, Open, TooDeep };

// Writes a node's start tag, its text and its value elements, and its end tag unless children
// follow (Open; element then holds the name for the end tag). openElements counts the start
// tags around the node: the reader takes at most MaxDepth of them nested, so a node that would
// need more is TooDeep.
TWritten writeOpening(QByteArray &out,
                      const TTreeFilerNode &node,
                      int depth,
                      bool isRoot,
                      int openElements,
                      QByteArray &element)
{
    const QString name = node.Name();
    const bool plain = isPlainElementName(name);
    element = plain ? name.toLatin1() : QByteArrayLiteral("NODE");
    const int slotCount = node.ValueCount();
    const bool single = slotCount == 1 && node.GetItemExists(0);
    const QString value = single ? node.StoredSlot(0) : QString();
    const bool hasChildren = node.NodeCount() > 0;
    // The children's indentation would leak into a preserved text, so a node with children has
    // its edge blanks written as references instead.
    const bool preserve = single && !hasChildren && needsPreserve(value);
    // Any slot layout other than one present slot goes out as VALUE elements, so that slots
    // without value keep their places and count.
    const bool valueElements = slotCount > 0 && !single;
    const bool hasText = single && !value.isEmpty();

    if (!isRoot && (hasText || hasChildren || valueElements)
        && openElements >= TTreeFilerXML::MaxDepth)
        return TWritten::TooDeep;
    if (valueElements && openElements + 1 >= TTreeFilerXML::MaxDepth) {
        for (int i = 0; i < slotCount; ++i) {
            if (!node.StoredSlot(i).isEmpty()) // a VALUE element with text
                return TWritten::TooDeep;
        }
    }

    appendIndent(out, depth);
    out.append('<').append(element);
    if (!plain && !name.isEmpty()) {
        out.append(" Name=\"");
        appendNameEscaped(out, name, false);
        out.append('"');
    }
    const QString comment = node.Comment();
    if (!comment.isEmpty()) {
        out.append(" Comment=\"");
        appendNameEscaped(out, comment, true);
        out.append('"');
    }
    if (preserve)
        out.append(" xml:space=\"preserve\"");
    if (single && value.isEmpty())
        out.append(" EmptyLine=\"1\"");

    if (!hasText && !hasChildren && !valueElements) {
        // The root keeps an end tag: a root written as an empty element reads back as a child.
        if (isRoot)
            out.append("></").append(element).append(">\r\n");
        else
            out.append("/>\r\n");
        return TWritten::Closed;
    }
    out.append('>');
    if (hasText)
        appendTextEscaped(out, value, preserve);
    if (!hasChildren && !valueElements) {
        out.append("</").append(element).append(">\r\n");
        return TWritten::Closed;
    }
    out.append("\r\n");
    for (int i = 0; valueElements && i < slotCount; ++i) {
        appendIndent(out, depth + 2);
        const QString slot = node.StoredSlot(i);
        if (slot.isNull()) {
            out.append("<VALUE/>\r\n");
            continue;
        }
        if (slot.isEmpty()) {
            out.append("<VALUE EmptyLine=\"1\"/>\r\n");
            continue;
        }
        const bool slotPreserve = needsPreserve(slot);
        out.append(slotPreserve ? "<VALUE xml:space=\"preserve\">" : "<VALUE>");
        appendTextEscaped(out, slot, slotPreserve);
        out.append("</VALUE>\r\n");
    }
    if (hasChildren)
        return TWritten::Open;
    appendIndent(out, depth);
    out.append("</").append(element).append(">\r\n");
    return TWritten::Closed;
}

// The root element and everything below it, from an explicit list of open elements: a very
// deep tree must not exhaust the stack. False for a tree the reader could not take back.
bool writeTree(QByteArray &out, const TTreeFilerNode &tree)
{
    struct Open
    {
        const TTreeFilerNode *node;
        int next;
        QByteArray element;
    };
    std::vector<Open> open;
    QByteArray element;
    switch (writeOpening(out, tree, 0, true, 0, element)) {
    case TWritten::TooDeep:
        return false;
    case TWritten::Closed:
        return true;
    case TWritten::Open:
        open.push_back({&tree, 0, element});
        break;
    }
    while (!open.empty()) {
        Open &top = open.back();
        const int depth = 2 * int(open.size() - 1);
        if (top.next < top.node->NodeCount()) {
            const TTreeFilerNode &child = *top.node->GetNodeByIndex(top.next++);
            switch (writeOpening(out, child, depth + 2, false, int(open.size()), element)) {
            case TWritten::TooDeep:
                return false;
            case TWritten::Closed:
                break;
            case TWritten::Open:
                open.push_back({&child, 0, element});
                break;
            }
            continue;
        }
        appendIndent(out, depth);
        out.append("</").append(top.element).append(">\r\n");
        open.pop_back();
    }
    return true;
}

// ---------------------------------------------------------------- reading

struct TXMLAttribute
{
    std::string_view name;
    std::string_view value;
};

// One element of the document, between the text and the settings tree. Views point into the
// document or into the loader's string store.
struct TXMLNode
{
    std::string_view FName;
    std::vector<TXMLAttribute> FAttributes;
    QString FValue; // decoded, line breaks as CR
    std::vector<TXMLNode *> FNodes;
    TXMLNode *FParent = nullptr;
    bool fNamed = false;
    bool fHasText = false;
    bool fAfterBreak = false;

    const TXMLAttribute *attribute(std::string_view key) const
    {
        for (const TXMLAttribute &a : FAttributes) {
            if (a.name == key)
                return &a;
        }
        return nullptr;
    }
    std::string_view attributeValue(std::string_view key) const
    {
        const TXMLAttribute *a = attribute(key);
        return a ? a->value : std::string_view();
    }
    // Texts separated by <br/> or by child elements join with a line break; every <br/> counts,
    // so blank lines and breaks at either end survive.
    void appendText(const QString &text)
    {
        if (!fHasText)
            FValue = text;
        else if (fAfterBreak)
            FValue += text;
        else
            FValue += QChar(kLineBreak) + text;
        fHasText = true;
        fAfterBreak = false;
    }
    void lineBreak()
    {
        FValue += QChar(kLineBreak);
        fHasText = true;
        fAfterBreak = true;
    }
};

enum class TXMLToken { None, Declaration, Comment, EmptyElement, EndTag, StartTag, Text };

class XMLError
{
public:
    QString text;
};

// Hands out the tokens of a document held in memory.
class TXMLTokenizer
{
public:
    TXMLTokenizer(const char *begin, const char *end)
        : FBuffer(begin)
        , FBufPtr(begin)
        , FBufEnd(end)
    {}

    bool PreserveSpaces = false;

    // Moves to the next token; false at the end of the input.
    bool Next()
    {
        if (!(PreserveSpaces && fAfterStartTag)) {
            while (FBufPtr < FBufEnd && static_cast<unsigned char>(*FBufPtr) <= 32)
                ++FBufPtr;
        }
        fAfterStartTag = false;
        if (FBufPtr >= FBufEnd) {
            FToken = TXMLToken::None;
            return false;
        }
        FTokenPtr = FBufPtr;
        if (*FBufPtr == '<') {
            const void *close = std::memchr(FBufPtr, '>', size_t(FBufEnd - FBufPtr));
            if (!close)
                throw XMLError{QStringLiteral("Tag not closed on line %1").arg(LineOf(FBufPtr))};
            FBufPtr = static_cast<const char *>(close) + 1;
            const std::string_view tag = Text();
            if (tag.starts_with("<?xml"))
                FToken = TXMLToken::Declaration;
            else if (tag.starts_with("<!--"))
                FToken = TXMLToken::Comment;
            else if (tag.size() >= 3 && tag.ends_with("/>"))
                FToken = TXMLToken::EmptyElement;
            else if (tag.starts_with("</"))
                FToken = TXMLToken::EndTag;
            else
                FToken = TXMLToken::StartTag;
            fAfterStartTag = FToken == TXMLToken::StartTag;
            return true;
        }
        const void *open = std::memchr(FBufPtr, '<', size_t(FBufEnd - FBufPtr));
        FBufPtr = open ? static_cast<const char *>(open) : FBufEnd;
        FToken = TXMLToken::Text;
        return true;
    }

    TXMLToken Token() const { return FToken; }
    std::string_view Text() const { return {FTokenPtr, size_t(FBufPtr - FTokenPtr)}; }
    // The bytes after the current token.
    std::string_view Rest() const { return {FBufPtr, size_t(FBufEnd - FBufPtr)}; }

    int LineOf(const char *p) const
    {
        int line = 1;
        for (const char *q = FBuffer; q < p; ++q)
            line += *q == '\n';
        return line;
    }
    int CurrentLine() const { return LineOf(FTokenPtr); }

private:
    const char *FBuffer;
    const char *FBufPtr;
    const char *FBufEnd;
    const char *FTokenPtr = nullptr;
    TXMLToken FToken = TXMLToken::None;
    bool fAfterStartTag = false;
};

class TXMLDocument
{
public:
    explicit TXMLDocument(bool utf8)
        : fUtf8(utf8)
    {
        fRoot = newNode(nullptr);
    }

    TXMLNode *Root() const { return fRoot; }
    bool Utf8() const { return fUtf8; }

    void Parse(const char *begin, const char *end)
    {
        TXMLTokenizer tokens(begin, end);
        TXMLNode *current = fRoot;
        int depth = 0;
        bool rootClosed = false;
        while (tokens.Next()) {
            const std::string_view text = tokens.Text();
            switch (tokens.Token()) {
            case TXMLToken::Declaration:
                if (upper(text).find("ENCODING=\"UTF-8\"") != std::string::npos)
                    fUtf8 = true;
                break;
            case TXMLToken::Comment:
                break;
            case TXMLToken::StartTag:
                if (rootClosed)
                    fail(tokens, "Content after the root element");
                if (current->fNamed) {
                    if (depth >= TTreeFilerXML::MaxDepth)
                        fail(tokens, "Elements nested too deeply");
                    current = newNode(current);
                }
                fillTag(*current, text, false);
                ++depth;
                tokens.PreserveSpaces = current->attributeValue("xml:space") == "preserve";
                break;
            case TXMLToken::EmptyElement:
                if (rootClosed)
                    fail(tokens, "Content after the root element");
                if (text == "<br/>") {
                    if (depth == 0)
                        fail(tokens, "Line break outside the root element");
                    current->lineBreak();
                } else {
                    fillTag(*newNode(current), text, true);
                }
                break;
            case TXMLToken::EndTag:
                if (depth == 0)
                    fail(tokens, "End tag without start tag");
                current = current->FParent;
                --depth;
                rootClosed = depth == 0;
                tokens.PreserveSpaces = false;
                break;
            case TXMLToken::Text:
                if (depth == 0)
                    fail(tokens, "Text outside the root element");
                addText(*current, text, tokens);
                break;
            case TXMLToken::None:
                break;
            }
        }
        if (depth > 0)
            throw XMLError{QStringLiteral("Element %1 is not closed").arg(decode(current->FName))};
        if (!fRoot->fNamed && fRoot->FNodes.empty())
            throw XMLError{QStringLiteral("No root element")};
    }

    QString decode(std::string_view bytes) const
    {
        if (fUtf8)
            return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        return Platform::fromAnsi(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }

    // A name from an attribute, name escape decoded; the same raw text gives the same shared
    // string.
    QString decodeName(std::string_view raw)
    {
        auto it = fNames.find(raw);
        if (it != fNames.end())
            return it->second;
        QString result = nameUnescape(decode(raw), false);
        fNames.emplace(raw, result);
        return result;
    }

    // A comment from its attribute, name escape decoded.
    QString decodeComment(std::string_view raw) const { return nameUnescape(decode(raw), true); }

    QString elementName(std::string_view raw)
    {
        auto it = fElementNames.find(raw);
        if (it != fElementNames.end())
            return it->second;
        QString result = decode(raw);
        fElementNames.emplace(raw, result);
        return result;
    }

private:
    [[noreturn]] static void fail(const TXMLTokenizer &tokens, const char *what)
    {
        throw XMLError{
            QStringLiteral("%1 on line %2").arg(QLatin1String(what)).arg(tokens.CurrentLine())};
    }

    static std::string upper(std::string_view text)
    {
        std::string result(text);
        for (char &c : result) {
            if (c >= 'a' && c <= 'z')
                c = char(c - 32);
        }
        return result;
    }

    // In a comment "%FF" is a line break: older versions held a comment's line breaks as U+00FF
    // and wrote them so.
    static QString nameUnescape(const QString &text, bool comment)
    {
        if (!text.contains(u'%'))
            return text;
        QString result;
        result.reserve(text.size());
        auto hexValue = [](QChar c) {
            const char16_t u = c.unicode();
            if (u >= '0' && u <= '9')
                return int(u - '0');
            if (u >= 'a' && u <= 'f')
                return int(u - 'a' + 10);
            if (u >= 'A' && u <= 'F')
                return int(u - 'A' + 10);
            return -1;
        };
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (text[i] != u'%') {
                result.append(text[i]);
                continue;
            }
            if (i + 1 < n && text[i + 1] == u'%') {
                result.append(u'%');
                ++i;
            } else if (i + 2 < n && text[i + 1] == u'\r' && text[i + 2] == u'\n') {
                i += 2; // where the writer wrapped a long line
            } else if (i + 2 < n && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
                const char16_t code = char16_t(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
                result.append(QChar(comment && code == 0xFF ? kLineBreak : code));
                i += 2;
            } else if (i + 5 < n && text[i + 1] == u'u') {
                int code = 0;
                bool ok = true;
                for (int k = 2; k <= 5 && ok; ++k) {
                    const int v = hexValue(text[i + k]);
                    ok = v >= 0;
                    code = code * 16 + v;
                }
                if (ok) {
                    result.append(QChar(char16_t(code)));
                    i += 5;
                } else {
                    result.append(u'%');
                }
            } else {
                result.append(u'%');
            }
        }
        return result;
    }

    TXMLNode *newNode(TXMLNode *parent)
    {
        TXMLNode &node = fNodes.emplace_back();
        node.FParent = parent;
        if (parent)
            parent->FNodes.push_back(&node);
        return &node;
    }

    std::string_view store(std::string text) { return fStrings.emplace_back(std::move(text)); }

    void fillTag(TXMLNode &node, std::string_view tag, bool empty)
    {
        node.fNamed = true;
        // Name: up to the first space, else the first "/", else the closing ">".
        std::string_view inner = tag.substr(1, tag.size() - 2); // without "<" and ">"
        size_t nameEnd = inner.find(' ');
        if (nameEnd == std::string_view::npos)
            nameEnd = inner.find('/');
        if (nameEnd == std::string_view::npos)
            nameEnd = inner.size();
        node.FName = inner.substr(0, nameEnd);
        if (nameEnd >= inner.size() || inner[nameEnd] != ' ')
            return;
        std::string_view attributes = inner.substr(nameEnd);
        if (empty && attributes.ends_with('/'))
            attributes.remove_suffix(1);
        // Double quotes are removed and switch quoting; spaces outside quotes separate.
        size_t i = 0;
        while (i < attributes.size()) {
            while (i < attributes.size() && attributes[i] == ' ')
                ++i;
            if (i >= attributes.size())
                break;
            const size_t start = i;
            bool quoted = false;
            int quotes = 0;
            while (i < attributes.size() && (quoted || attributes[i] != ' ')) {
                if (attributes[i] == '"') {
                    quoted = !quoted;
                    ++quotes;
                }
                ++i;
            }
            std::string_view segment = attributes.substr(start, i - start);
            const size_t eq = segment.find('=');
            // The usual name="value" is kept as views into the document.
            if (quotes == 2 && eq != std::string_view::npos && eq + 1 < segment.size()
                && segment[eq + 1] == '"' && segment.back() == '"'
                && segment.substr(0, eq).find('"') == std::string_view::npos) {
                node.FAttributes.push_back(
                    {segment.substr(0, eq), segment.substr(eq + 2, segment.size() - eq - 3)});
                continue;
            }
            std::string unquoted;
            unquoted.reserve(segment.size());
            for (char c : segment) {
                if (c != '"')
                    unquoted.push_back(c);
            }
            const std::string_view text = store(std::move(unquoted));
            const size_t split = text.find('=');
            if (split == std::string_view::npos)
                node.FAttributes.push_back({text, {}});
            else
                node.FAttributes.push_back({text.substr(0, split), text.substr(split + 1)});
        }
    }

    void addText(TXMLNode &node, std::string_view token, const TXMLTokenizer &tokens)
    {
        // The token ends after its last significant byte.
        size_t end = token.size();
        if (tokens.PreserveSpaces) {
            while (end > 0 && (token[end - 1] == '\r' || token[end - 1] == '\n'))
                --end;
            // Files written before edge blanks were escaped put a preserved text right before
            // the indentation of its first child: that indentation is not part of the value.
            const std::string_view rest = tokens.Rest();
            if (!rest.starts_with("</") && !rest.starts_with("<br/>")) {
                const size_t lf = token.substr(0, end).rfind('\n');
                if (lf != std::string_view::npos
                    && token.substr(lf + 1, end - lf - 1).find_first_not_of(" \t")
                           == std::string_view::npos) {
                    end = lf;
                    while (end > 0 && (token[end - 1] == '\r' || token[end - 1] == '\n'))
                        --end;
                }
            }
        } else {
            while (end > 0 && static_cast<unsigned char>(token[end - 1]) <= 32)
                --end;
        }
        if (end == 0)
            return;
        node.appendText(decodeText(token.substr(0, end)));
    }

    // Entities: the four the writer produces plus numeric character references; CR LF and LF CR
    // pairs inside a text are dropped; LF and NUL never stand in a stored text.
    QString decodeText(std::string_view token) const
    {
        QString result;
        result.reserve(qsizetype(token.size()));
        size_t runStart = 0;
        auto flush = [&](size_t upTo) {
            if (upTo > runStart)
                appendDecoded(result, token.substr(runStart, upTo - runStart));
        };
        const size_t n = token.size();
        size_t i = 0;
        while (i < n) {
            const char c = token[i];
            if ((c == '\r' && i + 1 < n && token[i + 1] == '\n')
                || (c == '\n' && i + 1 < n && token[i + 1] == '\r')) {
                flush(i);
                i += 2;
                runStart = i;
                continue;
            }
            if (c == '\n' || c == '\0') {
                flush(i);
                runStart = ++i;
                continue;
            }
            if (c != '&') {
                ++i;
                continue;
            }
            const std::string_view rest = token.substr(i);
            char16_t single = 0;
            size_t length = 0;
            if (rest.starts_with("&lt;")) {
                single = '<';
                length = 4;
            } else if (rest.starts_with("&gt;")) {
                single = '>';
                length = 4;
            } else if (rest.starts_with("&quot;")) {
                single = '"';
                length = 6;
            } else if (rest.starts_with("&amp;")) {
                single = '&';
                length = 5;
            } else if (rest.starts_with("&#")) {
                // A reference has at most eight digits: the ";" is looked for only that far, or
                // a text full of "&#" would take quadratic time.
                const size_t semi = rest.substr(0, 11).find(';');
                uint code = 0;
                bool ok = semi != std::string_view::npos && semi > 2 && semi <= 10;
                if (ok) {
                    const bool hex = rest[2] == 'x' || rest[2] == 'X';
                    const size_t first = hex ? 3 : 2;
                    ok = semi > first;
                    for (size_t k = first; ok && k < semi; ++k) {
                        const char d = rest[k];
                        int v = -1;
                        if (d >= '0' && d <= '9')
                            v = d - '0';
                        else if (hex && d >= 'a' && d <= 'f')
                            v = d - 'a' + 10;
                        else if (hex && d >= 'A' && d <= 'F')
                            v = d - 'A' + 10;
                        ok = v >= 0;
                        code = code * (hex ? 16 : 10) + uint(v);
                    }
                    ok = ok && code <= 0x10FFFF;
                }
                if (ok) {
                    flush(i);
                    if (code > 0xFFFF) {
                        result.append(QChar(QChar::highSurrogate(code)));
                        result.append(QChar(QChar::lowSurrogate(code)));
                    } else if (code != '\n' && code != 0) {
                        result.append(QChar(char16_t(code)));
                    }
                    i += semi + 1;
                    runStart = i;
                    continue;
                }
            }
            if (length == 0) {
                ++i;
                continue;
            }
            flush(i);
            result.append(QChar(single));
            i += length;
            runStart = i;
        }
        flush(n);
        return result;
    }

    void appendDecoded(QString &result, std::string_view bytes) const
    {
        if (fUtf8) {
            result.append(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
            return;
        }
        const qsizetype start = result.size();
        result.resize(start + qsizetype(bytes.size()));
        char16_t *out = reinterpret_cast<char16_t *>(result.data()) + start;
        for (size_t k = 0; k < bytes.size(); ++k)
            out[k] = Platform::ansiToUnicode(static_cast<unsigned char>(bytes[k]));
    }

    struct ViewHash
    {
        size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
    };

    bool fUtf8;
    TXMLNode *fRoot;
    std::deque<TXMLNode> fNodes;
    std::deque<std::string> fStrings;
    std::unordered_map<std::string_view, QString, ViewHash> fNames;
    std::unordered_map<std::string_view, QString, ViewHash> fElementNames;
};

bool isTyped(std::string_view dataType)
{
    return !dataType.empty() && dataType != "dtNone";
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? text.npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

QString presentSlot(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// Fills one tree node from one element: name, comment, attributes and every value slot, those
// of its VALUE elements included (the other child elements become child nodes later).
void fillNode(TTreeFilerNode &node, const TXMLNode &element, TXMLDocument &doc)
{
    QString name = doc.decodeName(element.attributeValue("Name"));
    if (name.isEmpty() && element.FName != "NODE")
        name = doc.elementName(element.FName);
    TTreeFilerNode::CheckName(name);
    node.SetStoredComment(
        TTreeFilerNode::ToStored(doc.decodeComment(element.attributeValue("Comment"))));

    QStringList attributes;
    attributes.reserve(qsizetype(element.FAttributes.size()));
    for (const TXMLAttribute &a : element.FAttributes)
        attributes.append(doc.decode(a.name) + u'=' + doc.decode(a.value));
    node.SetAttributes(attributes);

    QStringList slotTexts;
    const std::string_view value = element.attributeValue("Value");
    const std::string_view dataType = element.attributeValue("DataType");
    if (value.empty()) {
        if (isTyped(dataType) || !element.FValue.isEmpty()
            || element.attributeValue("EmptyLine") == "1")
            slotTexts.append(presentSlot(element.FValue));
    } else if (value.find(';') == std::string_view::npos) {
        if (isTyped(dataType))
            slotTexts.append(presentSlot(TTreeFilerNode::ToStored(doc.decode(value))));
    } else {
        // An older form: values and their types separated by ";".
        const auto values = split(value, ';');
        const auto types = split(dataType, ';');
        for (size_t i = 0; i < values.size(); ++i) {
            const std::string_view type = i < types.size() ? types[i] : types.back();
            if (isTyped(type))
                slotTexts.append(presentSlot(TTreeFilerNode::ToStored(doc.decode(values[i]))));
            else
                slotTexts.append(QString());
        }
    }
    for (const TXMLNode *child : element.FNodes) {
        if (child->FName != "VALUE")
            continue;
        if (!child->FValue.isEmpty() || child->attributeValue("EmptyLine") == "1")
            slotTexts.append(presentSlot(child->FValue));
        else
            slotTexts.append(QString());
    }
    node.SetLoaded(name, slotTexts);
}

void fillTree(TTreeFilerNode &root, const TXMLNode &rootElement, TXMLDocument &doc)
{
    fillNode(root, rootElement, doc);
    // Iterative: a deep document must not exhaust the stack.
    struct Frame
    {
        TTreeFilerNode *node;
        const TXMLNode *element;
        size_t next;
    };
    std::vector<Frame> stack{{&root, &rootElement, 0}};
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next >= frame.element->FNodes.size()) {
            frame.node->SqueezeChildren();
            stack.pop_back();
            continue;
        }
        const TXMLNode *child = frame.element->FNodes[frame.next++];
        if (child->FName == "VALUE")
            continue;
        TTreeFilerNode *created = frame.node->AddChild(QString());
        fillNode(*created, *child, doc);
        stack.push_back({created, child, 0});
    }
}

void checkLineLengths(const QByteArray &document)
{
    const char *p = document.constData();
    const char *end = p + document.size();
    int line = 1;
    while (p < end) {
        const void *lf = std::memchr(p, '\n', size_t(end - p));
        const char *lineEnd = lf ? static_cast<const char *>(lf) : end;
        if (lineEnd - p > TTreeFilerXML::MaxLineLength)
            throw XMLError{QStringLiteral("Line too long on line %1").arg(line)};
        p = lineEnd + 1;
        ++line;
    }
}

} // namespace

QByteArray TTreeFilerXML::Declaration()
{
    return QByteArray(kDeclaration);
}

bool TTreeFilerXML::Save(const TTreeFilerNode &tree, QByteArray &document)
{
    QByteArray out;
    out.reserve(4096);
    out.append(kDeclaration).append("\r\n");
    if (!writeTree(out, tree)) {
        document.clear();
        return false;
    }
    document = std::move(out);
    return true;
}

QByteArray TTreeFilerXML::Save(const TTreeFilerNode &tree)
{
    QByteArray document;
    if (!Save(tree, document))
        throw ETreeFilerNodeError(QStringLiteral("Elements nested too deeply"));
    return document;
}

bool TTreeFilerXML::Load(TTreeFilerNode &tree,
                         const QByteArray &document,
                         bool forceUtf8,
                         QString &error)
{
    try {
        const char *begin = document.constData();
        const char *end = begin + document.size();
        bool utf8 = forceUtf8;
        if (document.startsWith("\xEF\xBB\xBF")) {
            begin += 3;
            utf8 = true;
        }
        checkLineLengths(document);
        TXMLDocument doc(utf8);
        doc.Parse(begin, end);
        // From here on a failure leaves what was filled so far.
        fillTree(tree, *doc.Root(), doc);
        error.clear();
        return true;
    } catch (const XMLError &e) {
        error = e.text;
    } catch (const ETreeFilerNodeError &e) {
        error = e.message();
    } catch (const std::bad_alloc &) {
        error = QStringLiteral("Out of memory");
    } catch (const std::length_error &e) {
        error = QString::fromUtf8(e.what());
    }
    return false;
}

// ---------------------------------------------------------------- TTreeFilerNode file forms

bool TTreeFilerNode::SaveToXML(const QString &fileName) const
{
    QByteArray document;
    if (!TTreeFilerXML::Save(*this, document))
        return false;
    // Not QSaveFile: it renames its temporary over the file even when the disk filled up while
    // it flushed, leaving a cut or empty file.
    return SaveFileReplacing(fileName, document);
}

bool TTreeFilerNode::SaveToXML(QStringList &lines) const
{
    lines.clear();
    try {
        const QByteArray document = TTreeFilerXML::Save(*this);
        const qsizetype rootStart = qsizetype(std::strlen(kDeclaration)) + 2;
        lines.append(QString::fromLatin1(kDeclaration));
        lines.append(Platform::fromAnsi(QByteArrayView(document).sliced(rootStart)));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TTreeFilerNode::LoadFromXML(const QString &fileName)
{
    QFile file(fileName);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Cannot read %s: %s", qPrintable(fileName), qPrintable(file.errorString()));
        return false;
    }
    const QByteArray document = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qWarning("Cannot read %s: %s", qPrintable(fileName), qPrintable(file.errorString()));
        return false;
    }
    QString error;
    if (!TTreeFilerXML::Load(*this, document, false, error)) {
        qWarning("Cannot load %s: %s", qPrintable(fileName), qPrintable(error));
        return false;
    }
    return true;
}

bool TTreeFilerNode::LoadFromXML(const QStringList &lines)
{
    // The lines are characters already: whatever their declaration says, they travel as UTF-8.
    QString error;
    if (!TTreeFilerXML::Load(*this, lines.join(QStringLiteral("\r\n")).toUtf8(), true, error)) {
        qWarning("Cannot load settings text: %s", qPrintable(error));
        return false;
    }
    return true;
}
