#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>

// A settings tree node's name and value slots, packed in one heap block: a settings document
// holds a hundred thousand nodes, and a QString per name and slot would take several times the
// file's size. Texts whose characters all fit in one byte are kept as Latin-1, others as UTF-16.
// An empty name with no slots takes no block at all. Any slot is reached in constant time.
// Names, slot texts and slot counts up to 2^31 - 1 are held; assign raises std::length_error
// beyond. Not thread-safe, like the tree.
class TTreeFilerPacked
{
public:
    TTreeFilerPacked() = default;
    TTreeFilerPacked(QStringView name, const QStringList &slotTexts) { assign(name, slotTexts); }
    ~TTreeFilerPacked();
    TTreeFilerPacked(const TTreeFilerPacked &other);
    TTreeFilerPacked &operator=(const TTreeFilerPacked &other);
    TTreeFilerPacked(TTreeFilerPacked &&other) noexcept;
    TTreeFilerPacked &operator=(TTreeFilerPacked &&other) noexcept;

    // Replaces everything; a null text in slotTexts is a slot without value.
    void assign(QStringView name, const QStringList &slotTexts);

    QString name() const;
    bool nameEquals(QStringView name) const;
    // Equal when the letters A to Z are compared without regard to case.
    bool nameEqualsAsciiCaseless(QStringView name) const;

    int slotCount() const;
    bool slotPresent(int index) const;
    // The slot's text; a null string for a slot without value or out of range.
    QString slot(int index) const;
    // All slots, null strings for those without value.
    QStringList allSlots() const;

private:
    struct Text
    {
        const char *data = nullptr;
        int units = 0;
        bool wide = false;
    };
    Text nameText() const;
    // The slot's text; data is null for a slot without value.
    Text slotText(int index) const;
    static Text recordText(const char *record);
    static QString toString(const Text &text);
    static bool equals(const Text &text, QStringView other, bool asciiCaseless);

    char *fBlock = nullptr; // owned; see the .cpp for its layout
};
