/*
 * Keeps the last probe outcome and its tick count for each network root. Add records an outcome,
 * TakeRecent renews and returns a fresh one or drops a stale one. The methods hold CS while they
 * work and return copies, so no reference into the map leaves the lock.
 */
#include "foundation/tservershares.h"

namespace tservershares {
std::mutex globalSharesLock;
std::shared_ptr<TServerShares> globalShares;
} // namespace tservershares

void TServerShares::Add(const QString &root, bool exists, quint32 now)
{
    std::lock_guard lock(CS);
    TServerShareItem &item = fItems[root];
    item.LastExists = exists;
    item.LastCheck = now;
}

std::optional<TServerShareItem> TServerShares::GetItem(const QString &root) const
{
    std::lock_guard lock(CS);
    const auto it = fItems.constFind(root);
    if (it == fItems.cend())
        return std::nullopt;
    return *it;
}

int TServerShares::Count() const
{
    std::lock_guard lock(CS);
    return int(fItems.size());
}

std::optional<bool> TServerShares::TakeRecent(const QString &root, quint32 now, quint32 maxAgeMs)
{
    std::lock_guard lock(CS);
    const auto it = fItems.find(root);
    if (it == fItems.end())
        return std::nullopt;
    // Unsigned subtraction survives the wrap of the tick count: now 5 and LastCheck 4294967290
    // give an age of 11.
    if (quint32(now - it->LastCheck) < maxAgeMs) {
        it->LastCheck = now;
        return it->LastExists;
    }
    fItems.erase(it);
    return std::nullopt;
}

std::shared_ptr<TServerShares> ServerShares()
{
    std::lock_guard lock(tservershares::globalSharesLock);
    if (!tservershares::globalShares)
        tservershares::globalShares = std::make_shared<TServerShares>();
    return tservershares::globalShares;
}

void FreeServerShares()
{
    std::lock_guard lock(tservershares::globalSharesLock);
    tservershares::globalShares.reset();
}
