/*
 * Passes what dead runs left in a folder to an installed hook, and words those entries for the
 * user. A listing hands its candidate names to ReportLeftovers, which narrows them to dead
 * leftovers, drops those already told and calls the hook with the rest. The hook and the set of
 * told entries share one mutex, which is not held while the hook runs. The text functions keep no
 * state of their own.
 */
#include "filesystem/zelvoleftovers.h"

#include "foundation/languages.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"

#include <QMutex>
#include <QSet>

namespace leftovers {

constexpr int kTextHeading = 45140;
constexpr int kTextRenamed = 45141;
constexpr int kTextRenamedUnknown = 45142;
constexpr int kTextPartial = 45143;
constexpr int kTextReplaced = 45144;
constexpr int kTextArchive = 45145;
constexpr int kTextRecord = 45146;
constexpr int kTextAnswers = 45147;

QMutex lock;
TLeftoversFoundHook hook;  // guarded by lock
QSet<QByteArray> reported; // folder + '/' + name; guarded by lock

QString quoted(const QByteArray &name)
{
    return u'"' + Platform::PathText(name) + u'"';
}

} // namespace leftovers

void SetLeftoversFoundHook(TLeftoversFoundHook hook)
{
    QMutexLocker locker(&leftovers::lock);
    leftovers::hook = std::move(hook);
}

void ReportLeftovers(const QByteArray &folder, const QList<QByteArray> &names)
{
    TLeftoversFoundHook hook;
    {
        QMutexLocker locker(&leftovers::lock);
        // Without a hook nothing is marked as reported, so the same entries can still be told once
        // one is installed.
        if (!leftovers::hook)
            return;
        // The hook is copied so that it can be called after the lock is released. QMutex is not
        // recursive, so a hook that called SetLeftoversFoundHook or ForgetReportedLeftovers under
        // the lock would deadlock.
        hook = leftovers::hook;
    }
    QList<Platform::Leftover> found = Platform::DeadLeftovers(folder, names);
    {
        QMutexLocker locker(&leftovers::lock);
        // Testing and marking happen under one lock, so two listings of the same folder running at
        // once cannot both tell an entry. The key includes the folder, so the same name in another
        // folder still counts as new.
        found.removeIf([&folder](const Platform::Leftover &leftover) {
            const QByteArray key = Platform::JoinPathBytes(folder, leftover.name);
            if (leftovers::reported.contains(key))
                return true;
            leftovers::reported.insert(key);
            return false;
        });
    }
    if (!found.isEmpty())
        hook(folder, found);
}

void ForgetReportedLeftovers()
{
    QMutexLocker locker(&leftovers::lock);
    leftovers::reported.clear();
}

QString DescribeLeftover(const Platform::Leftover &leftover)
{
    using Kind = Platform::Leftover::Kind;
    using leftovers::quoted;
    const QString name = quoted(leftover.name);
    switch (leftover.kind) {
    case Kind::RenameAside:
        // Without the original name the sentence can name only the entry itself; a missing target
        // alone is shown as "?".
        if (leftover.original.isEmpty())
            return FormatLangArg(GetLangText(leftovers::kTextRenamedUnknown), name);
        return FormatLangText(
            GetLangText(leftovers::kTextRenamed),
            {name,
             quoted(leftover.original),
             leftover.target.isEmpty() ? QStringLiteral("?") : quoted(leftover.target)});
    case Kind::ReplacedAside:
        return FormatLangArg(GetLangText(leftovers::kTextReplaced), name);
    case Kind::ArchiveUpdate:
        return FormatLangText(GetLangText(leftovers::kTextArchive),
                              {name, quoted(leftover.original)});
    case Kind::RenameRecord:
        return FormatLangArg(GetLangText(leftovers::kTextRecord), name);
    // Partial shares the closing return, which also serves as the answer for a kind that has no
    // case here.
    case Kind::Partial:
        break;
    }
    return FormatLangArg(GetLangText(leftovers::kTextPartial), name);
}

QString LeftoversMessage(const QByteArray &folder, const QList<Platform::Leftover> &leftovers)
{
    QString message
        = FormatLangArg(GetLangText(leftovers::kTextHeading), Platform::PathText(folder)) + u'\n';
    for (const Platform::Leftover &leftover : leftovers)
        message += QStringLiteral("\n- ") + DescribeLeftover(leftover);
    return message + QStringLiteral("\n\n") + GetLangText(leftovers::kTextAnswers);
}
