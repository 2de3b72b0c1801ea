#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The block devices of the system as sysfs describes them: which whole disk holds a mounted
// volume, whether that disk is removable or optical, and the bus it hangs on. The sysfs root is a
// parameter so that a folder tree built like sysfs answers the same way. Reads small files only
// (sysfs never waits for a device); safe on any thread.
namespace Platform {

enum class BlockBus { Unknown, SCSI, IDE, USB, Firewire };

struct BlockDisk
{
    QString name;           // "sda", "nvme0n1", "sr0", "dm-0", "loop3"
    QString sysPath;        // the disk's own folder under <sysRoot>/devices, links resolved
    bool removable = false; // the "removable" flag: media that can leave the drive
    bool optical = false;   // a CD/DVD/BD drive
    BlockBus bus = BlockBus::Unknown;
};

// The whole-disk devices listed in <sysRoot>/block, ordered by name. Partitions are not listed;
// mapped (dm-*) and virtual devices are.
QList<BlockDisk> ReadBlockDisks(const QString &sysRoot = QStringLiteral("/sys"));

// The names in <sysRoot>/block, ordered, each ended by a NUL: what tells that a device came or
// went, read in one pass over the folder (nothing is looked up per entry).
QByteArray BlockDeviceNames(const QString &sysRoot = QStringLiteral("/sys"));

// The index in disks of the physical disk that holds a mounted volume, -1 when none does (a
// network or memory volume). The volume's device is found by its numbers (major > 0) or else by
// its source ("/dev/sda2", "/dev/mapper/vg-home"); from a partition the way leads to its disk,
// and from a mapped device (LVM, encryption, RAID) through its first underlying device to the disk
// beneath.
int FindDiskOfVolume(const QList<BlockDisk> &disks,
                     const QString &sysRoot,
                     int major,
                     int minor,
                     const QString &source);

// The bus named by a device's sysfs path: a part named usb... USB, firewire, fw<n> or ieee1394
// Firewire, ata<n> IDE, nvme... or a SCSI host SCSI; USB is checked first since a USB disk is
// reached through a SCSI host as well.
BlockBus BusOfDevicePath(const QString &sysPath);

} // namespace Platform
