#pragma once

#include <QPoint>
#include <QString>

#include <map>

// A remembered scroll position: the horizontal and vertical offsets, and the store counter when
// the entry was last written.
struct TEasyPosItem
{
    int X = 0;
    int Y = 0;
    int Idx = 0;
};

// The scroll positions a list remembers per item key (TEasyItem::GetHash), so that coming back
// to a folder shows it where it was left. Sorted by key. It never grows without end: once it
// holds 20 entries, a store first drops every entry not written in the last ten stores.
// Main thread only.
class TEasyPosList
{
public:
    // Stores pos under hash (CleanUp first) and counts the store.
    void AddPosition(const QString &hash, const QPoint &pos);
    // With 20 entries or more: drops every entry whose Idx is below ItemCounter - 10.
    void CleanUp();
    // The remembered offsets, or (-1, -1) for a key without an entry.
    QPoint GetPosition(const QString &key) const;
    bool Contains(const QString &key) const { return fItems.count(key) > 0; }

    int Count() const { return int(fItems.size()); }
    int ItemCounter() const { return fItemCounter; }
    void Clear();

    static constexpr int CleanUpThreshold = 20;
    static constexpr int KeptStores = 10;

private:
    std::map<QString, TEasyPosItem> fItems;
    int fItemCounter = 0;
};
