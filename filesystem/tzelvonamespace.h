#pragma once

#include <memory>

// The shell object behind an item of the desktop's namespace (Home, Computer, Trash, Network and
// what lies in them). Items own theirs; a source of shell items supplies the implementation. The
// file model asks it only these questions.
class TZelvoNameSpace
{
public:
    virtual ~TZelvoNameSpace() = default;

    virtual std::unique_ptr<TZelvoNameSpace> Clone() const = 0;

    virtual bool IsDesktop() const = 0;
    virtual bool IsMyComputer() const = 0;
    virtual bool IsNetworkNeighborhood() const = 0;
    // A child of the network place.
    virtual bool IsNetworkServer() const = 0;
    virtual bool IsRecycleBin() const = 0;
    // Whether the object still stands for something (a vanished object answers false).
    virtual bool IsValid() const = 0;
    // Index in the file lists' image list (see izelvoshellinfo.h); -1 when none.
    virtual int GetIconIndex(bool openIcon, bool largeIcon) const = 0;
    // Overlay index; -1 when none.
    virtual int GetOverlayIndex() const = 0;
};
