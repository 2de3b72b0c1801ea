/*
 * Implements a tree of named nodes whose values are kept as text in numbered slots. Each node owns
 * its children and packs its name and slots into fPacked, its comment and attributes into fExtra.
 * Typed reads fetch the slot through readTarget and convert it; typed writes turn the value into
 * text and end in setPresent, which packs the slots again. Reads are not free of side effects:
 * with fStoreDefaults set, a missing value is written back as the default. A null string is a slot
 * without value, an empty one is a present value, and the code must keep the two apart.
 */
#include "foundation/ttreefilernode.h"

#include "foundation/numbertexts.h"

#include "platform/ansicodepage.h"

#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Marks a slot whose text is Base64 of UTF-16 code units; GetAsWideStringItem returns slots
// without it as plain text.
const QString kWidePrefix = QStringLiteral("@Wide:");

constexpr char kBase64Alphabet[]
    = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for characters outside the alphabet, the padding sign "=" among them, which
// DecodeBase64 takes as the end of the data.
int base64Value(char16_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Arrays are ordinary children with the index in the name: "Item" and 3 give "Item[3]".
QString indexedName(const QString &name, int index)
{
    return name + u'[' + QString::number(index) + u']';
}

// A present slot must never be a null string, which marks a slot without value.
QString presentText(QString text)
{
    if (text.isNull())
        return QStringLiteral("");
    return text;
}

} // namespace

ETreeFilerNodeError::ETreeFilerNodeError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

TTreeFilerNode::TTreeFilerNode() = default;

TTreeFilerNode::~TTreeFilerNode()
{
    // Children are freed from the bottom up without recursion, so a very deep tree cannot
    // exhaust the stack.
    std::vector<std::unique_ptr<TTreeFilerNode>> pending;
    // Moving the list out leaves fNodes with nothing to free when the members are destroyed after
    // this body.
    if (fNodes)
        pending = std::move(*fNodes);
    while (!pending.empty()) {
        std::unique_ptr<TTreeFilerNode> node = std::move(pending.back());
        pending.pop_back();
        if (node->fNodes) {
            for (auto &child : *node->fNodes)
                pending.push_back(std::move(child));
            // The list now holds only null pointers. Were it left in place, the destructor of node
            // would collect them and dereference the first one.
            node->fNodes.reset();
        }
    }
}

// AddChild and SetName call this before they change anything, so a refused name leaves the tree as
// it was.
void TTreeFilerNode::CheckName(const QString &name)
{
    for (QChar c : name) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            throw ETreeFilerNodeError(QStringLiteral("Name contains invalid characters"));
    }
}

bool TTreeFilerNode::CreateEmptyXML(const QString &fileName)
{
    TTreeFilerNode empty;
    return empty.SaveToXML(fileName);
}

// The list is made with the first child, so a node that never had one carries just a null pointer;
// readers must test fNodes before using it.
TTreeFilerNode::Children &TTreeFilerNode::children()
{
    if (!fNodes)
        fNodes = std::make_unique<Children>();
    return *fNodes;
}

TTreeFilerNode *TTreeFilerNode::GetNodeByIndex(int index) const
{
    if (index < 0 || index >= NodeCount())
        throw ETreeFilerNodeError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return (*fNodes)[index].get();
}

// Appends without looking for an equal name, so duplicates are possible. The returned pointer
// stays valid while the list grows, because the list moves the owners and not the nodes.
TTreeFilerNode *TTreeFilerNode::AddChild(const QString &name)
{
    CheckName(name);
    auto child = std::make_unique<TTreeFilerNode>();
    child->fPacked.assign(name, {});
    child->fParent = this;
    // Copied once at creation: changing the flag of the parent later does not reach this child by
    // itself.
    child->fStoreDefaults = fStoreDefaults;
    Children &kids = children();
    kids.push_back(std::move(child));
    return kids.back().get();
}

TTreeFilerNode *TTreeFilerNode::GetNodeByName(const QString &name)
{
    if (fNodes) {
        // Searching from the back makes the last added of several equal names win.
        for (auto it = fNodes->rbegin(); it != fNodes->rend(); ++it) {
            if ((*it)->fPacked.nameEquals(name))
                return it->get();
        }
    }
    // A lookup never returns null, but it may change the tree: an unknown name becomes a new child
    // without slots.
    return AddChild(name);
}

bool TTreeFilerNode::GetNodeExists(const QString &name) const
{
    return fNodes && std::any_of(fNodes->begin(), fNodes->end(), [&](const auto &node) {
               return node->fPacked.nameEqualsAsciiCaseless(name);
           });
}

TTreeFilerNode *TTreeFilerNode::GetNodes(const QString &name, int index)
{
    return GetNodeByName(indexedName(name, index));
}

bool TTreeFilerNode::GetNodesExists(const QString &name, int index) const
{
    return GetNodeExists(indexedName(name, index));
}

int TTreeFilerNode::GetNodesMax(const QString &name) const
{
    // Stays -1 when no child carries a usable index. The result is the highest index and not a
    // count: "Item[0]" and "Item[7]" give 7.
    int result = -1;
    const QString prefix = name + u'[';
    for (int i = 0; i < NodeCount(); ++i) {
        const QString child = (*fNodes)[i]->Name();
        if (!child.startsWith(prefix) || child.size() < prefix.size() + 1)
            continue;
        // Cuts out the text between the prefix and the last character: for "Item[12]" the prefix
        // has 5 of the 8 characters, which leaves the 2 of "12".
        const QString rest = child.mid(prefix.size(), child.size() - prefix.size() - 1);
        if (rest.isEmpty())
            continue;
        qint64 n = 0;
        if (ParseInt64(
                rest, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), n))
            result = std::max(result, int(n));
    }
    return result;
}

void TTreeFilerNode::SqueezeChildren()
{
    // A vector that grew by appending usually has spare capacity; this asks for it to be given
    // back.
    if (fNodes)
        fNodes->shrink_to_fit();
}

void TTreeFilerNode::RemoveChilds()
{
    // Frees the whole subtree, so pointers to nodes below this one are invalid afterwards.
    fNodes.reset();
}

// Hands the node with its subtree to the caller. The result is null for a node without a parent,
// which stays with whoever owns it.
std::unique_ptr<TTreeFilerNode> TTreeFilerNode::Extract()
{
    if (!fParent || !fParent->fNodes)
        return {};
    Children &siblings = *fParent->fNodes;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (it->get() == this) {
            // The owner must be moved out before the erase, which would otherwise delete this node
            // while its method is still running.
            std::unique_ptr<TTreeFilerNode> self = std::move(*it);
            siblings.erase(it);
            fParent = nullptr;
            return self;
        }
    }
    return {};
}

void TTreeFilerNode::Remove()
{
    // After Extract the object no longer exists, so nothing may touch a member from here on. A
    // node without a parent is left alone.
    if (fParent)
        Extract(); // the returned owner frees this node
}

// Moves the content of other into this node, which keeps its own place and parent, so pointers to
// this node stay valid. The caller's pointer is cleared, since a node taken from a parent is
// deleted on return.
void TTreeFilerNode::Replace(TTreeFilerNode *&other)
{
    if (!other || other == this)
        return;
    // Taking over the children of an ancestor would make this node its own descendant and cut the
    // loop off from the tree.
    for (const TTreeFilerNode *p = fParent; p; p = p->fParent) {
        if (p == other)
            throw ETreeFilerNodeError(QStringLiteral("Cannot replace a node by its ancestor"));
    }
    // Taken out first: other may lie inside the children this node is about to drop.
    std::unique_ptr<TTreeFilerNode> owned = other->Extract();
    fNodes = std::move(other->fNodes);
    if (fNodes) {
        // The moved children still point to other; Extract finds the owning list through fParent,
        // so it has to name this node.
        for (auto &child : *fNodes)
            child->fParent = this;
    }
    fPacked = std::move(other->fPacked);
    fExtra = std::move(other->fExtra);
    fStoreDefaults = other->fStoreDefaults;
    other = nullptr;
}

// Copies only the children. The destination keeps its own name, values, comment and attributes but
// loses the children it had.
void TTreeFilerNode::CopyTo(TTreeFilerNode &destination) const
{
    if (&destination == this)
        return;
    destination.fNodes.reset();
    // Level by level from an explicit list: a very deep tree must not exhaust the stack.
    struct Pending
    {
        const TTreeFilerNode *source;
        TTreeFilerNode *copy;
    };
    std::vector<Pending> pending{{this, &destination}};
    while (!pending.empty()) {
        // Taken by value, because the push_back below may move the elements of pending. The order
        // in which nodes are visited does not matter: the children of one node are appended
        // together and in sequence.
        const Pending next = pending.back();
        pending.pop_back();
        for (int i = 0; i < next.source->NodeCount(); ++i) {
            const TTreeFilerNode &child = *(*next.source->fNodes)[i];
            auto copy = std::make_unique<TTreeFilerNode>();
            copy->fParent = next.copy;
            // The flag comes from the destination and not from the source, so the copied subtree
            // behaves like the tree it joins.
            copy->fStoreDefaults = next.copy->fStoreDefaults;
            copy->fPacked = child.fPacked;
            copy->fExtra = child.fExtra;
            // Must come before the move below, after which copy is null. The raw pointer stays
            // good, as the node itself does not move.
            pending.push_back({&child, copy.get()});
            next.copy->children().push_back(std::move(copy));
        }
    }
}

// Copies name, slots, comment, attributes and children. The parent and fStoreDefaults of the
// destination stay as they are.
void TTreeFilerNode::AssignTo(TTreeFilerNode &destination) const
{
    if (&destination == this)
        return;
    destination.fPacked = fPacked;
    destination.fExtra = fExtra;
    CopyTo(destination);
}

void TTreeFilerNode::AssignTo(QStringList &destination) const
{
    SaveToXML(destination);
}

QString TTreeFilerNode::Name() const
{
    return fPacked.name();
}

void TTreeFilerNode::SetName(const QString &name)
{
    CheckName(name);
    // Name and slots share one packed record, so the slots are read out and packed again behind
    // the new name.
    fPacked.assign(name, fPacked.allSlots());
}

// Takes name and slots as they stand, without CheckName or ToStored, so the texts must already be
// in stored form; null strings remain slots without value.
void TTreeFilerNode::SetLoaded(const QString &name, const QStringList &storedSlots)
{
    fPacked.assign(name, storedSlots);
}

QString TTreeFilerNode::Comment() const
{
    // In fExtra the name field holds the comment and the slots hold the attributes, so setting one
    // has to carry the other along.
    return fExtra.name();
}

void TTreeFilerNode::SetComment(const QString &comment)
{
    SetStoredComment(ToStored(comment));
}

void TTreeFilerNode::SetStoredComment(const QString &stored)
{
    fExtra.assign(stored, fExtra.allSlots());
}

QStringList TTreeFilerNode::Attributes() const
{
    return fExtra.allSlots();
}

void TTreeFilerNode::SetAttributes(const QStringList &attributes)
{
    fExtra.assign(fExtra.name(), attributes);
}

int TTreeFilerNode::ValueCount() const
{
    return fPacked.slotCount();
}

// A slot with an empty text counts as a value; a node whose slots are all null has none.
bool TTreeFilerNode::HasValue() const
{
    for (int i = 0; i < ValueCount(); ++i) {
        if (fPacked.slotPresent(i))
            return true;
    }
    return false;
}

bool TTreeFilerNode::GetItemExists(int index) const
{
    checkIndex(index);
    return fPacked.slotPresent(index);
}

QString TTreeFilerNode::StoredSlot(int index) const
{
    return fPacked.slot(index);
}

void TTreeFilerNode::TruncateValues(int count)
{
    if (count >= ValueCount())
        return;
    QStringList all = fPacked.allSlots();
    // A negative count is taken as 0 and removes all slots.
    all.resize(std::max(count, 0));
    fPacked.assign(fPacked.name(), all);
}

// Only negative indexes are refused. There is no upper limit here, because writing past the end
// extends the slots.
void TTreeFilerNode::checkIndex(int index) const
{
    if (index < 0)
        throw ETreeFilerNodeError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// A slot without value raises an error here, while the Read methods answer with their default.
QString TTreeFilerNode::GetAsStringItem(int index) const
{
    checkIndex(index);
    const QString stored = fPacked.slot(index);
    if (stored.isNull())
        throw ETreeFilerNodeError(
            QStringLiteral("Node %1 item %2 has no value").arg(Name()).arg(index));
    return FromStored(stored);
}

// Expects text in stored form. The whole record is unpacked and packed again for one slot, so long
// lists are better stored in one go, as WriteStrings does.
void TTreeFilerNode::setPresent(int index, const QString &stored)
{
    checkIndex(index);
    QStringList all = fPacked.allSlots();
    // Fills the gap with slots without value: writing index 3 into a node with one slot leaves 1
    // and 2 missing and 3 present.
    while (all.size() <= index)
        all.append(QString());
    all[index] = presentText(stored);
    fPacked.assign(fPacked.name(), all);
}

void TTreeFilerNode::SetAsStringItem(int index, const QString &value)
{
    setPresent(index, ToStored(value));
}

bool TTreeFilerNode::GetAsBooleanItem(int index) const
{
    return TextToBool(GetAsStringItem(index));
}

void TTreeFilerNode::SetAsBooleanItem(int index, bool value)
{
    setPresent(index, value ? QStringLiteral("True") : QStringLiteral("False"));
}

qint32 TTreeFilerNode::GetAsIntegerItem(int index) const
{
    // Text that is no number or does not fit yields 0; only a missing value raises an error.
    return qint32(TextToInt64(GetAsStringItem(index),
                              std::numeric_limits<qint32>::min(),
                              std::numeric_limits<qint32>::max()));
}

void TTreeFilerNode::SetAsIntegerItem(int index, qint32 value)
{
    setPresent(index, QString::number(value));
}

qint64 TTreeFilerNode::GetAsInt64Item(int index) const
{
    return TextToInt64(GetAsStringItem(index),
                       std::numeric_limits<qint64>::min(),
                       std::numeric_limits<qint64>::max());
}

void TTreeFilerNode::SetAsInt64Item(int index, qint64 value)
{
    setPresent(index, QString::number(value));
}

double TTreeFilerNode::GetAsDoubleItem(int index) const
{
    return TextToDouble(GetAsStringItem(index));
}

void TTreeFilerNode::SetAsDoubleItem(int index, double value)
{
    // The text has 15 significant digits, so a double that needs more comes back rounded:
    // 0.30000000000000004 is read as 0.3.
    setPresent(index, DoubleToText(value));
}

QString TTreeFilerNode::GetAsWideStringItem(int index) const
{
    const QString text = GetAsStringItem(index);
    if (!text.startsWith(kWidePrefix))
        return text;
    const QByteArray bytes = DecodeBase64(text.mid(kWidePrefix.size()));
    // Two bytes make one UTF-16 code unit, low byte first; an odd byte at the end is dropped.
    QString result(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
    return result;
}

// Uses the prefix even for text that would fit unencoded: "A" becomes the bytes 41 00 in
// hexadecimal and is stored as "@Wide:QQA". WriteWideString is the one that chooses between the
// two forms.
void TTreeFilerNode::SetAsWideStringItem(int index, const QString &value)
{
    QByteArray bytes(value.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < value.size(); ++i)
        qToLittleEndian<quint16>(value[i].unicode(), bytes.data() + 2 * i);
    setPresent(index, kWidePrefix + EncodeBase64(bytes.constData(), int(bytes.size())));
}

// Returns the number of decoded bytes. With a null buffer nothing is copied, so a caller can ask
// for the size first; the buffer must hold that many bytes, as no limit is passed.
int TTreeFilerNode::GetBinary(void *buffer, int index) const
{
    const QByteArray bytes = DecodeBase64(GetAsStringItem(index));
    if (buffer)
        std::copy(bytes.begin(), bytes.end(), static_cast<char *>(buffer));
    return int(bytes.size());
}

void TTreeFilerNode::SetBinary(const void *buffer, int size, int index)
{
    setPresent(index, EncodeBase64(buffer, size));
}

// ---- typed reads and writes ----

TTreeFilerNode *TTreeFilerNode::target(const QString &ident)
{
    // An empty ident means this node itself, in reads and writes alike.
    if (ident.isEmpty())
        return this;
    // Existence ignores the case of A to Z but the lookup does not: a child whose name differs
    // in case leaves a new, empty child behind. Stored files rely on names as written.
    if (GetNodeExists(ident))
        return GetNodeByName(ident);
    // Null rather than a new child, so that the read falls back to its default.
    return nullptr;
}

// Returns the node only if the slot has a value. The text in stored is still in stored form, so
// callers that return it as a string must pass it through FromStored.
const TTreeFilerNode *TTreeFilerNode::readTarget(const QString &ident, int index, QString &stored)
{
    checkIndex(index);
    const TTreeFilerNode *node = target(ident);
    if (!node)
        return nullptr;
    stored = node->fPacked.slot(index);
    return stored.isNull() ? nullptr : node;
}

QString TTreeFilerNode::ReadString(const QString &ident, const QString &def, int index)
{
    QString stored;
    if (readTarget(ident, index, stored))
        return FromStored(stored);
    // Storing the default creates the child if needed and also clears the comment of the node,
    // since the write passes an empty one. The other typed reads do the same.
    if (fStoreDefaults)
        WriteString(ident, def, {}, index);
    return def;
}

QString TTreeFilerNode::ReadWideString(const QString &ident, const QString &def, int index)
{
    QString stored;
    // Decoding is left to the node, because the slot may hold either plain text or the prefixed
    // form.
    if (const TTreeFilerNode *node = readTarget(ident, index, stored))
        return node->GetAsWideStringItem(index);
    if (fStoreDefaults)
        WriteWideString(ident, def, {}, index);
    return def;
}

qint32 TTreeFilerNode::ReadInteger(const QString &ident, qint32 def, int index)
{
    QString stored;
    // The default stands in for a missing value only: a present text that is no number gives 0 and
    // not def.
    if (readTarget(ident, index, stored))
        return qint32(TextToInt64(
            stored, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    if (fStoreDefaults)
        WriteInteger(ident, def, {}, index);
    return def;
}

qint64 TTreeFilerNode::ReadInt64(const QString &ident, qint32 def, int index)
{
    QString stored;
    if (readTarget(ident, index, stored))
        return TextToInt64(
            stored, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    if (fStoreDefaults)
        WriteInt64(ident, def, {}, index);
    return def;
}

bool TTreeFilerNode::ReadBool(const QString &ident, bool def, int index)
{
    QString stored;
    // A present but empty slot reads as false even if def is true.
    if (readTarget(ident, index, stored))
        return TextToBool(FromStored(stored));
    if (fStoreDefaults)
        WriteBool(ident, def, {}, index);
    return def;
}

double TTreeFilerNode::ReadDouble(const QString &ident, double def, int index)
{
    QString stored;
    if (readTarget(ident, index, stored))
        return TextToDouble(stored);
    if (fStoreDefaults)
        WriteDouble(ident, def, {}, index);
    return def;
}

void TTreeFilerNode::ReadStrings(const QString &ident, QStringList &list)
{
    list.clear();
    // Unlike the other reads this one looks up the exact name at once, so an unknown ident leaves
    // an empty child behind even when defaults are not stored.
    TTreeFilerNode *node = ident.isEmpty() ? this : GetNodeByName(ident);
    // All slots in one pass (a slot at a time would make long lists quadratic); the result is
    // that of ReadString with an empty default for each slot.
    QStringList stored = node->fPacked.allSlots();
    list.reserve(stored.size());
    bool missing = false;
    for (QString &slot : stored) {
        if (slot.isNull()) {
            missing = true;
            list.append(QString());
            slot = presentText(slot);
        } else {
            list.append(FromStored(slot));
        }
    }
    // The defaults written back, as WriteString would: present empty slots, no comment.
    if (missing && fStoreDefaults) {
        // Missing slots were replaced by present empty texts in the loop, so the next read finds
        // nothing missing and writes nothing.
        node->fPacked.assign(node->fPacked.name(), stored);
        node->SetComment(QString());
    }
}

// Common end of most typed writes. The value must already be in stored form, and the comment
// replaces the old one, so an empty comment erases it.
void TTreeFilerNode::writeText(const QString &ident,
                               const QString &value,
                               const QString &comment,
                               int index)
{
    checkIndex(index);
    TTreeFilerNode *node = ident.isEmpty() ? this : GetNodeByName(ident);
    node->setPresent(index, value);
    node->SetComment(comment);
}

void TTreeFilerNode::WriteString(const QString &ident,
                                 const QString &value,
                                 const QString &comment,
                                 int index)
{
    writeText(ident, ToStored(value), comment, index);
}

void TTreeFilerNode::WriteWideString(const QString &ident,
                                     const QString &value,
                                     const QString &comment,
                                     int index)
{
    // Text that fits the ANSI code page stays readable in the slot; only other text is encoded.
    if (Platform::isAnsiRepresentable(value)) {
        WriteString(ident, value, comment, index);
        return;
    }
    TTreeFilerNode *node = ident.isEmpty() ? this : GetNodeByName(ident);
    node->SetAsWideStringItem(index, value);
    node->SetComment(comment);
}

void TTreeFilerNode::WriteInteger(const QString &ident,
                                  qint32 value,
                                  const QString &comment,
                                  int index)
{
    writeText(ident, QString::number(value), comment, index);
}

void TTreeFilerNode::WriteInt64(const QString &ident,
                                qint64 value,
                                const QString &comment,
                                int index)
{
    writeText(ident, QString::number(value), comment, index);
}

void TTreeFilerNode::WriteBool(const QString &ident, bool value, const QString &comment, int index)
{
    writeText(ident, value ? QStringLiteral("True") : QStringLiteral("False"), comment, index);
}

void TTreeFilerNode::WriteDouble(const QString &ident,
                                 double value,
                                 const QString &comment,
                                 int index)
{
    writeText(ident, DoubleToText(value), comment, index);
}

void TTreeFilerNode::WriteStrings(const QString &ident, const QStringList &list)
{
    TTreeFilerNode *node = ident.isEmpty() ? this : GetNodeByName(ident);
    QStringList stored;
    stored.reserve(list.size());
    // An empty line must become a present slot, or ReadStrings would take it for a missing value.
    for (const QString &line : list)
        stored.append(presentText(ToStored(line)));
    // Exactly the list's slots, stored at once: surplus slots would bring deleted lines back
    // on the next read.
    node->fPacked.assign(node->fPacked.name(), stored);
    node->SetComment(QString());
}

// ---- conversions ----

QString TTreeFilerNode::ToStored(const QString &text)
{
    // Looks for the first character that has to go, so that ordinary text is returned without
    // building a new string. Only the carriage return of a line break is kept: "a\r\nb" is stored
    // as "a\rb", while "a\nb" becomes "ab".
    qsizetype i = 0;
    while (i < text.size() && text[i] != u'\n' && text[i] != u'\0')
        ++i;
    if (i == text.size())
        return text;
    QString result = text.left(i);
    result.reserve(text.size());
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\0')
            result.append(c);
    }
    return presentText(result);
}

QString TTreeFilerNode::FromStored(const QString &stored)
{
    // The counterpart of ToStored: each carriage return gets its line feed back, so "a\rb" is read
    // as "a\r\nb".
    if (!stored.contains(u'\r'))
        return stored;
    QString result;
    result.reserve(stored.size() + 8);
    for (QChar c : stored) {
        result.append(c);
        if (c == u'\r')
            result.append(u'\n');
    }
    return result;
}

QString TTreeFilerNode::EncodeBase64(const void *data, int size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    QString result;
    if (size <= 0)
        return presentText(result);
    // Bits divided by 6, rounded up: 1 byte needs 2 characters, 3 bytes need 4.
    result.reserve((size * 8 + 5) / 6);
    quint32 bits = 0;
    int count = 0;
    for (int i = 0; i < size; ++i) {
        bits = (bits << 8) | bytes[i];
        count += 8;
        // Before a byte is added 0, 2 or 4 bits are waiting; with 4 the sum is 12 and the loop
        // emits two characters.
        while (count >= 6) {
            count -= 6;
            result.append(QLatin1Char(kBase64Alphabet[(bits >> count) & 63]));
        }
    }
    // The last 2 or 4 bits are filled up with zero bits, and no "=" is appended. The single byte
    // 255 gives 63 and then 48, which is "/w".
    if (count > 0)
        result.append(QLatin1Char(kBase64Alphabet[(bits << (6 - count)) & 63]));
    return result;
}

QByteArray TTreeFilerNode::DecodeBase64(const QString &text)
{
    QByteArray result;
    result.reserve(text.size() * 6 / 8);
    quint32 bits = 0;
    int count = 0;
    for (QChar c : text) {
        const int v = base64Value(c.unicode());
        // Ends quietly at the first foreign character and keeps the bytes decoded so far.
        if (v < 0)
            break;
        bits = (bits << 6) | quint32(v);
        count += 6;
        // Leftover bits that do not fill a byte are dropped: "/w" carries 12 bits, which give the
        // byte 255 and 4 spare bits.
        if (count >= 8) {
            count -= 8;
            result.append(char((bits >> count) & 0xFF));
        }
    }
    return result;
}

bool TTreeFilerNode::TextToBool(const QString &text)
{
    // False is an empty text, "0", "no" or "false", the words in any case. Everything else is
    // true, including "00" and " false" with a leading blank.
    if (text.isEmpty() || text == u"0")
        return false;
    return text.compare(u"no", Qt::CaseInsensitive) != 0
           && text.compare(u"false", Qt::CaseInsensitive) != 0;
}

qint64 TTreeFilerNode::TextToInt64(const QString &text, qint64 min, qint64 max)
{
    qint64 value = 0;
    return ParseInt64(text, min, max, value) ? value : 0;
}

// Reads blanks, a sign, an optional "$" or "0x" and then digits up to the very end, so "12 " is
// refused. On false, result is left untouched. For hexadecimal texts min and max only select the
// width; the callers here pass the full range of a type.
bool TTreeFilerNode::ParseInt64(const QString &text, qint64 min, qint64 max, qint64 &result)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Nothing is left after the sign or the hexadecimal mark, as in "", "-" or "$".
    if (i == n)
        return false;
    // Hexadecimal texts may use the whole unsigned width (colours such as $FF000005 are stored
    // that way) and wrap into the signed range.
    const bool wide = max > std::numeric_limits<qint32>::max();
    const quint64 unsignedMax = wide ? std::numeric_limits<quint64>::max() : 0xFFFFFFFFull;
    quint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        const quint64 base = hex ? 16 : 10;
        // Tested before multiplying, so value cannot overflow. With the 32-bit limit 4294967295,
        // after 429496729 the digit 5 passes and 6 is refused.
        if (value > (unsignedMax - quint64(digit)) / base)
            return false;
        value = value * base + quint64(digit);
    }
    if (hex) {
        // In 32 bits $FF000005 is 4278190085 and wraps to -16777211.
        const qint64 wrapped = wide ? qint64(value) : qint64(qint32(quint32(value)));
        result = negative ? qint64(0 - quint64(wrapped)) : wrapped;
        return true;
    }
    if (negative) {
        // Negating min directly would overflow for the smallest qint64. For the 32-bit min this
        // gives 2147483647 + 1, so "-2147483648" passes and "-2147483649" does not.
        if (value > quint64(-(min + 1)) + 1)
            return false;
        result = qint64(0 - value);
        return true;
    }
    if (value > quint64(max))
        return false;
    result = qint64(value);
    return true;
}

// Reads the number at the start of the text and ignores what follows, so "12.5 mm" gives 12.5. The
// accepted part is collected in pattern as plain ASCII for std::from_chars, which takes neither
// leading blanks nor a plus sign; the minus is applied at the end.
double TTreeFilerNode::TextToDouble(const QString &text)
{
    QByteArray pattern;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    auto isDigit = [&](qsizetype k) {
        return k < n && text[k] >= u'0' && text[k] <= u'9';
    };
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool anyDigit = false;
    while (isDigit(i)) {
        pattern.append(char(text[i++].unicode()));
        anyDigit = true;
    }
    // The point needs a digit on at least one side: "5." and ".5" are numbers, a lone "." is not
    // and ends as 0.
    if (i < n && text[i] == u'.' && (anyDigit || isDigit(i + 1))) {
        pattern.append('.');
        ++i;
        while (isDigit(i)) {
            pattern.append(char(text[i++].unicode()));
            anyDigit = true;
        }
    }
    if (!anyDigit)
        return 0.0;
    bool negativeExponent = false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype k = i + 1;
        QByteArray exponent("e");
        if (k < n && (text[k] == u'+' || text[k] == u'-')) {
            negativeExponent = text[k] == u'-';
            exponent.append(char(text[k++].unicode()));
        }
        // The exponent counts only if digits follow it, so "3e" and "3e+" are read as 3.
        if (isDigit(k)) {
            while (isDigit(k))
                exponent.append(char(text[k++].unicode()));
            pattern.append(exponent);
        }
    }
    double value = 0.0;
    const auto result = std::from_chars(pattern.constData(),
                                        pattern.constData() + pattern.size(),
                                        value,
                                        std::chars_format::general);
    // from_chars leaves value unchanged when the number does not fit a double, so the sign of the
    // exponent decides: "1e999" becomes infinity and "1e-999" becomes 0.
    if (result.ec == std::errc::result_out_of_range)
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -value : value;
}

QString TTreeFilerNode::DoubleToText(double value)
{
    // 15 significant digits, fixed between 1E-5 and 1E15, four exponent digits.
    return FloatToTextGeneral(value, 15, 4, u'.');
}
