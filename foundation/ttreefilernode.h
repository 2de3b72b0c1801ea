#pragma once

#include "foundation/treefilerpacked.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

// Raised for a slot that cannot be read and for a name that cannot be stored.
class ETreeFilerNodeError : public std::runtime_error
{
public:
    explicit ETreeFilerNodeError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The one persistence model of the program: a tree of named nodes, each with ordered children,
// ordered value slots (a text plus a present flag), a comment and the attributes it was loaded
// with. Settings files, state files and clipboard payloads are all such trees (see treefilerxml.h
// for the text form).
//
// Names are not unique among siblings; lookups by name see the last match. Typed reads take a
// default and, on a tree that stores defaults, write the default back so that a saved settings file
// lists every option the program has asked for.
//
// In memory a text keeps each line break as a single CR (LF and NUL are dropped); values read back
// with CR LF. A tree has no lock: it is used on one thread at a time.
class TTreeFilerNode
{
public:
    TTreeFilerNode();
    ~TTreeFilerNode();

    TTreeFilerNode(const TTreeFilerNode &) = delete;
    TTreeFilerNode &operator=(const TTreeFilerNode &) = delete;

    // Saves an empty tree to the file; the file then holds an empty root element.
    static bool CreateEmptyXML(const QString &fileName);

    // Structure
    int NodeCount() const { return fNodes ? int(fNodes->size()) : 0; }
    TTreeFilerNode *GetNodeByIndex(int index) const;
    TTreeFilerNode *Parent() const { return fParent; }
    // The last child named exactly so; a new child when there is none. Never null.
    TTreeFilerNode *GetNodeByName(const QString &name);
    // True when a child has this name, comparing A to Z without regard to case.
    bool GetNodeExists(const QString &name) const;
    TTreeFilerNode *GetNodes(const QString &name, int index);
    bool GetNodesExists(const QString &name, int index) const;
    // The highest n of the children named name[n]; -1 when there is none.
    int GetNodesMax(const QString &name) const;
    // Appends a new child with the given name and returns it.
    TTreeFilerNode *AddChild(const QString &name);
    void RemoveChilds();
    // Takes this node out of its parent without freeing it; the caller owns the result.
    std::unique_ptr<TTreeFilerNode> Extract();
    // Takes this node out of its parent and frees it; nothing on a root node.
    void Remove();
    // Takes over everything of other, then frees other when its parent owned it (a root stays
    // with its owner, emptied) and clears the reference.
    void Replace(TTreeFilerNode *&other);
    // The destination's children become copies of this node's children; nothing else changes.
    void CopyTo(TTreeFilerNode &destination) const;
    // The destination becomes a copy of this node (its store-defaults flag stays).
    void AssignTo(TTreeFilerNode &destination) const;
    // The destination receives the XML text of this tree.
    void AssignTo(QStringList &destination) const;
    void Assign(const TTreeFilerNode &source) { source.AssignTo(*this); }

    // Properties
    QString Name() const;
    void SetName(const QString &name);
    // The comment in its stored form: line breaks as a single CR.
    QString Comment() const;
    void SetComment(const QString &comment);
    QStringList Attributes() const;
    void SetAttributes(const QStringList &attributes);
    bool StoreDefaults() const { return fStoreDefaults; }
    void SetStoreDefaults(bool value) { fStoreDefaults = value; }
    int ValueCount() const;
    bool HasValue() const;
    bool GetItemExists(int index) const;
    // Drops every slot from index count on.
    void TruncateValues(int count);

    // Value accessors; they raise ETreeFilerNodeError for a slot that is missing or has no value.
    QString AsString() const { return GetAsStringItem(0); }
    void SetAsString(const QString &value) { SetAsStringItem(0, value); }
    QString GetAsStringItem(int index) const;
    void SetAsStringItem(int index, const QString &value);
    bool AsBoolean() const { return GetAsBooleanItem(0); }
    void SetAsBoolean(bool value) { SetAsBooleanItem(0, value); }
    bool GetAsBooleanItem(int index) const;
    void SetAsBooleanItem(int index, bool value);
    qint32 AsInteger() const { return GetAsIntegerItem(0); }
    void SetAsInteger(qint32 value) { SetAsIntegerItem(0, value); }
    qint32 GetAsIntegerItem(int index) const;
    void SetAsIntegerItem(int index, qint32 value);
    qint64 GetAsInt64Item(int index) const;
    void SetAsInt64Item(int index, qint64 value);
    double AsDouble() const { return GetAsDoubleItem(0); }
    void SetAsDouble(double value) { SetAsDoubleItem(0, value); }
    double GetAsDoubleItem(int index) const;
    void SetAsDoubleItem(int index, double value);
    QString AsWideString() const { return GetAsWideStringItem(0); }
    void SetAsWideString(const QString &value) { SetAsWideStringItem(0, value); }
    QString GetAsWideStringItem(int index) const;
    void SetAsWideStringItem(int index, const QString &value);
    // Decodes the slot's Base64 text into buffer (when given) and returns the byte count.
    int GetBinary(void *buffer, int index) const;
    void SetBinary(const void *buffer, int size, int index);

    // Typed reads: ident names a child (empty: this node); a missing value yields the default.
    QString ReadString(const QString &ident, const QString &def, int index = 0);
    QString ReadWideString(const QString &ident, const QString &def, int index = 0);
    qint32 ReadInteger(const QString &ident, qint32 def, int index = 0);
    qint64 ReadInt64(const QString &ident, qint32 def, int index = 0);
    bool ReadBool(const QString &ident, bool def, int index = 0);
    double ReadDouble(const QString &ident, double def, int index = 0);
    void ReadStrings(const QString &ident, QStringList &list);

    // Typed writes: the target (ident, created when missing) also takes the comment.
    void WriteString(const QString &ident,
                     const QString &value,
                     const QString &comment = {},
                     int index = 0);
    void WriteWideString(const QString &ident,
                         const QString &value,
                         const QString &comment = {},
                         int index = 0);
    void
    WriteInteger(const QString &ident, qint32 value, const QString &comment = {}, int index = 0);
    void WriteInt64(const QString &ident, qint64 value, const QString &comment = {}, int index = 0);
    void WriteBool(const QString &ident, bool value, const QString &comment = {}, int index = 0);
    void
    WriteDouble(const QString &ident, double value, const QString &comment = {}, int index = 0);
    void WriteStrings(const QString &ident, const QStringList &list);

    // The XML form (treefilerxml.cpp). Saving a file replaces it only once the new content is
    // complete on disk; a failed save leaves the old file as it was and returns false. Loading
    // a file that does not exist succeeds without change; a malformed document returns false
    // (with a warning in the log) and leaves the tree as it was.
    bool SaveToXML(const QString &fileName) const;
    bool SaveToXML(QStringList &lines) const;
    bool LoadFromXML(const QString &fileName);
    bool LoadFromXML(const QStringList &lines);
    // strictXML false reads any XML file (TTreeFilerXML::LoadLenient); a missing file loads
    // nothing and answers true.
    bool LoadFromXML(const QString &fileName, bool strictXML);

    // Raw slot access for the XML form: the stored text (line breaks as CR) or a null string for
    // a slot without value.
    QString StoredSlot(int index) const;
    // Sets the name (checked by the caller) and all slots in stored form (null: without value).
    void SetLoaded(const QString &name, const QStringList &storedSlots);
    void SetStoredComment(const QString &stored);
    // Gives back the spare room of the children list once it is complete.
    void SqueezeChildren();

    // The stored form of a text: LF and NUL removed, CR kept as the line break.
    static QString ToStored(const QString &text);
    // Line breaks back as CR LF.
    static QString FromStored(const QString &stored);
    static QString EncodeBase64(const void *data, int size);
    static QByteArray DecodeBase64(const QString &text);
    static bool TextToBool(const QString &text);
    // Whole numbers: 0 for a text that does not convert completely or lies out of range.
    static qint64 TextToInt64(const QString &text, qint64 min, qint64 max);
    static bool ParseInt64(const QString &text, qint64 min, qint64 max, qint64 &result);
    static double TextToDouble(const QString &text);
    static QString DoubleToText(double value);
    static void CheckName(const QString &name);

private:
    using Children = std::vector<std::unique_ptr<TTreeFilerNode>>;

    TTreeFilerNode *target(const QString &ident);
    const TTreeFilerNode *readTarget(const QString &ident, int index, QString &stored);
    Children &children();
    void setPresent(int index, const QString &stored);
    void writeText(const QString &ident, const QString &value, const QString &comment, int index);
    void checkIndex(int index) const;

    // A settings document holds about a hundred thousand nodes, and a viewed XML file millions, so
    // a node is kept small: the children list exists only when there are children, name and slots
    // share one packed block, and the comment and the attributes another, made only for them.
    std::unique_ptr<Children> fNodes;
    TTreeFilerNode *fParent = nullptr;
    TTreeFilerPacked fPacked; // name and value slots in stored form
    TTreeFilerPacked fExtra;  // the comment as its name, the name=value attribute texts as slots
    bool fStoreDefaults = false;

    friend class TTreeFilerXML;
};
