/*
 * Sorts file-system type names into families by comparing them with fixed names; a name found
 * nowhere, such as "ext4", gets false from each function. MayBlockIndefinitely builds on the
 * network and automount tests and adds the FUSE types. Nothing is asked of the system.
 */
#include "platform/filesystemtypes.h"

#include <QSet>

namespace Platform {

// The whole name must match, case included, so a new FUSE network type has to be listed with its
// "fuse." prefix.
bool IsNetworkFileSystem(const QString &fsType)
{
    static const QSet<QString> networkTypes = {
        QStringLiteral("nfs"),
        QStringLiteral("nfs4"),
        QStringLiteral("cifs"),
        QStringLiteral("smb3"),
        QStringLiteral("smbfs"),
        QStringLiteral("ncpfs"),
        QStringLiteral("afs"),
        QStringLiteral("coda"),
        QStringLiteral("ceph"),
        QStringLiteral("glusterfs"),
        QStringLiteral("9p"),
        QStringLiteral("davfs"),
        QStringLiteral("lustre"),
        QStringLiteral("fuse.sshfs"),
        QStringLiteral("fuse.rclone"),
        QStringLiteral("fuse.s3fs"),
        QStringLiteral("fuse.davfs2"),
        QStringLiteral("fuse.curlftpfs"),
        QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("fuse.glusterfs"),
        QStringLiteral("fuse.ceph"),
        QStringLiteral("fuse.gcsfuse"),
        QStringLiteral("fuse.smbnetfs"),
        QStringLiteral("fuse.httpfs"),
    };
    return networkTypes.contains(fsType);
}

// "devtmpfs" is not matched here; it counts as a pseudo file system below.
bool IsRamFileSystem(const QString &fsType)
{
    return fsType == u"tmpfs" || fsType == u"ramfs";
}

bool IsPseudoFileSystem(const QString &fsType)
{
    static const QSet<QString> pseudoTypes = {
        QStringLiteral("proc"),        QStringLiteral("sysfs"),     QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"),      QStringLiteral("cgroup"),    QStringLiteral("cgroup2"),
        QStringLiteral("securityfs"),  QStringLiteral("pstore"),    QStringLiteral("bpf"),
        QStringLiteral("debugfs"),     QStringLiteral("tracefs"),   QStringLiteral("configfs"),
        QStringLiteral("fusectl"),     QStringLiteral("mqueue"),    QStringLiteral("hugetlbfs"),
        QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"),  QStringLiteral("rpc_pipefs"),
        QStringLiteral("nsfs"),        QStringLiteral("selinuxfs"), QStringLiteral("nfsd"),
    };
    return pseudoTypes.contains(fsType);
}

bool IsAutomountFileSystem(const QString &fsType)
{
    return fsType == u"autofs";
}

bool MayBlockIndefinitely(const QString &fsType)
{
    if (IsNetworkFileSystem(fsType) || IsAutomountFileSystem(fsType))
        return true;
    // The dot matters: "fuseblk" and "fusectl" also begin with "fuse" but pass neither test, while
    // an unlisted type such as "fuse.example" does.
    return (fsType == u"fuse" || fsType.startsWith(QStringLiteral("fuse.")));
}

} // namespace Platform
