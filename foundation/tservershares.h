#pragma once

#include <QMap>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// What the path probe last learnt of a network root.
struct TServerShareItem
{
    quint32 LastCheck = 0;   // tick count of the last check or renewal
    bool LastExists = false; // the root answered
};

// The cache of network roots (the mount points of network volumes) shared by the callers of the
// path probe and its threads. Every access takes the one lock CS, and nothing else is locked while
// it is held. Probe threads hold the cache through a shared pointer, so a thread that its caller
// gave up on can still record its outcome after the program dropped the cache.
class TServerShares
{
public:
    // Creates the entry when missing; sets LastExists and LastCheck := now.
    void Add(const QString &root, bool exists, quint32 now);
    std::optional<TServerShareItem> GetItem(const QString &root) const;
    int Count() const;

    // The quick probe's question, in one step under the lock: an entry checked less than maxAgeMs
    // ago (unsigned tick difference) is renewed (LastCheck := now) and its LastExists returned; an
    // older entry is deleted and nothing returned.
    std::optional<bool> TakeRecent(const QString &root, quint32 now, quint32 maxAgeMs);

private:
    mutable std::mutex CS;
    QMap<QString, TServerShareItem> fItems; // guarded by CS
};

// The program's cache, made on first use.
std::shared_ptr<TServerShares> ServerShares();
// Drops the program's cache (module clean-up); probe threads still running keep theirs.
void FreeServerShares();
