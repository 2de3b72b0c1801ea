/*
 * Remembers scroll offsets by key and numbers each store from one running counter, so that a store
 * into a full list can first drop the entries that have gone longest without being written.
 */
#include "panel/teasyposlist.h"

void TEasyPosList::AddPosition(const QString &hash, const QPoint &pos)
{
    CleanUp();
    TEasyPosItem &item = fItems[hash];
    item.X = pos.x();
    item.Y = pos.y();
    item.Idx = fItemCounter++;
}

void TEasyPosList::CleanUp()
{
    if (Count() < CleanUpThreshold)
        return;
    // After 20 stores under different keys the counter is 20, so entries 0 to 9 go and 10 to 19
    // stay.
    const int oldest = fItemCounter - KeptStores;
    std::erase_if(fItems, [oldest](const auto &entry) { return entry.second.Idx < oldest; });
}

QPoint TEasyPosList::GetPosition(const QString &key) const
{
    const auto it = fItems.find(key);
    if (it == fItems.end())
        return QPoint(-1, -1);
    return QPoint(it->second.X, it->second.Y);
}

void TEasyPosList::Clear()
{
    fItems.clear();
    fItemCounter = 0;
}
