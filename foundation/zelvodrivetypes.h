#pragma once

#include <QtGlobal>

#include <cstdint>
#include <functional>

// The vocabulary of the drive list and the path probe.
//
// A "drive" is a mounted volume the user cares about. The ordinal values of TZelvoDriveType are
// the classic drive-type codes, which stored settings and tables may rely on.
enum TZelvoDriveType : uint8_t {
    dtUnknown,
    dtNoDrive,
    dtRemovable,
    dtFixed,
    dtRemote,
    dtCD,
    dtRam
};

// dmGhosted: a network volume that is known but not connected now (an automount point that has
// nothing mounted); dmNoDisk: a drive without a medium (an optical drive with no mounted disc).
enum TZelvoDriveMode : uint8_t { dmNoDrive, dmOnline, dmGhosted, dmNoDisk };

// diUSBMEM: a USB device whose medium is removable, a memory stick.
enum TZelvoDriveInterface : uint8_t { diUnknown, diSCSI, diHDC, diIDE, diUSB, diUSBMEM, di1394 };

// The answer of the path probe, and what it looks for.
enum TPathExistsResult : uint8_t { perExists, perPathNotExist, perRootNotExists, perNoPath };
enum TPathExistsFileType : uint8_t { eftFile, eftFolder, eftBoth };

// A millisecond tick count that wraps around at 2^32; intervals are unsigned differences. Tests
// replace it to step time without sleeping.
using TTickCountFunction = std::function<quint32()>;

// The monotonic clock in milliseconds, cut to 32 bits.
quint32 ZelvoTickCount();
