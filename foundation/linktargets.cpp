/*
 * Answers where a path leads, trying the fully resolved path first and the link's own text only
 * when that fails.
 */
#include "foundation/linktargets.h"

#include "platform/fileprobe.h"

#include <QFileInfo>

bool GetLinkTarget(const QString &path, QString &target, quint8 &kind)
{
    // Reset first, so a failure never leaves the caller's old values behind.
    target.clear();
    kind = LinkKindNone;
    if (path.isEmpty())
        return false;
    const QString canonical = Platform::RealPath(path);
    if (!canonical.isEmpty()) {
        target = canonical;
        kind = LinkKindFinalPath;
        return true;
    }
    // The chain cannot be followed to its end: read the link itself.
    const QFileInfo info(path);
    if (info.isSymLink()) {
        target = info.symLinkTarget();
        if (!target.isEmpty()) {
            kind = LinkKindSymbolicLink;
            return true;
        }
    }
    return false;
}
