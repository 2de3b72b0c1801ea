#pragma once

#include "controls/icons/timagelist.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

// The pictures of the file list's icons. Workers resolve each file's freedesktop icon name
// (they may not touch QIcon); here, on the main thread, a name becomes an index into image lists
// drawn from the icon theme. There is one image list per picture size, and a name has the same
// index in all of them, so an item keeps its one icon index when the view changes size. A name
// is looked up in the theme once; each size draws it once, when it is first shown in that size.
//
// Index 0 is the generic file icon: for a name the theme lacks, an empty or unsafe name, or
// when no GUI application exists. Main thread only.
class TIconNameCache
{
public:
    TIconNameCache();
    ~TIconNameCache();

    TIconNameCache(const TIconNameCache &) = delete;
    TIconNameCache &operator=(const TIconNameCache &) = delete;

    static constexpr int GenericIndex = 0;

    // The index of the theme's picture for iconName; when the theme lacks it, that of
    // genericIconName (the type's broader icon, "text-x-script" for a Python file); else 0.
    int IndexOf(const QString &iconName, const QString &genericIconName = {});
    // Entries numbered so far, the generic icon included.
    int Count() const { return int(fNames.size()); }

    // The image list of square pictures of size pixels (taken into 8..512), created on first use
    // and brought up to Count() on every call; its pictures are drawn when first asked for.
    TImageList &ImageList(int size);

    // Puts the freedesktop icon folders on Qt's search path and, when the desktop names no icon
    // theme or only the base theme "hicolor" (which holds application icons only), reads the
    // base theme with "Adwaita" to fall back on, where that is installed. Called by the
    // constructor; harmless to repeat.
    static void PrepareIconTheme();

private:
    int lookup(const QString &name);
    // The picture of name (empty: the generic file icon), square, size device pixels.
    static QImage picture(const QString &name, int size);

    QStringList fNames;         // index -> theme name; entry 0 (empty) is the generic icon
    QHash<QString, int> fIndex; // name -> index, 0 for a name the theme lacks
    bool fThemeUsable = false;  // a GUI application exists, so QIcon may be asked
    std::map<int, std::unique_ptr<TImageList>> fLists; // by size
};

// The program's icon names, created on first use.
TIconNameCache &ZelvoIconNames();
// Frees them (module clean-up); the next call starts again from the generic icon.
void FreeZelvoIconNames();
