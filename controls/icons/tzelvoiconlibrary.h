#pragma once

#include "controls/icons/ticonlibrary.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class THiResIcon;
class TIconImage;
class TImageList;

// The pixel sizes the icon set serves: ic16 .. ic64, or a size the caller gives (icUser). Codes
// outside the list arrive from stored settings; the fixed type makes them valid values.
enum TZelvoIconSize : int { ic16, ic24, ic32, ic48, ic64, icUser };

// Pixel size of each size code; 0 for icUser.
extern const int ZelvoIconSizes[icUser + 1];

// The program's named pictures (toolbar and menu images, button glyphs, tree arrows, operation and
// status icons), addressed by name in any letter case ("Folder", "Copy", "Alert", ...). Two
// designs exist, the standard and the flat one; Flat tells which is loaded, and StyledIconName
// picks a caller's name for it.
//
// The pictures come from an icon library file beside the program when there is one
// ("ZelvoIconsFlat.icl" for the flat design, else "ZelvoIcons.icl": icon packs), otherwise from
// the program's own built-in artwork in that design. Each icon is served as an icon object of a
// requested pixel size (GetIcon) or as an index into a pair of image lists, a small and a large
// one, that grow on demand by one image per name (GetImageListIndex). Main thread only.
class TZelvoIconLibrary : public TIconLibrary
{
public:
    // The widths of the shell's small and large icons decide the sizes of the two image lists.
    explicit TZelvoIconLibrary(int smallIconWidth = 16, int largeIconWidth = 32);
    ~TZelvoIconLibrary() override;

    // The size code for an icon width: its own code for 16, 24, 32, 48 or 64; otherwise the
    // largest size from low upward that does not exceed the width; held between low and high.
    static TZelvoIconSize SizeCodeForWidth(int width, TZelvoIconSize low, TZelvoIconSize high);

    // Chooses the design and loads the pictures for a program folder (see the class comment),
    // then fixes the open, close and close-window image indexes. A library file that cannot be
    // read is logged and the built-in artwork of its design serves instead; never raises.
    void LoadIconSet(const QString &programFolder);
    // Loads the built-in artwork of one design. False when it holds no picture.
    bool LoadBuiltInPictures(bool flat);
    // Loads pictures by name from folders: every "Name.svg" (or .svgz, .png) file is the icon
    // "Name" with images of 16, 24, 32, 48 and 64 pixels; a name in an earlier folder wins. The
    // pictures replace the held icons; false, with nothing changed, when none was found.
    bool LoadPictureFolders(const QStringList &folders);
    // The names of the picture files (.svg, .svgz, .png) in a folder, sorted by name with letter
    // case counting. A folder of the program's resources is read from the resource tree.
    static QStringList PictureFiles(const QString &folder);
    // True while the set holds the built-in artwork of that design, as LoadBuiltInPictures
    // loaded it (not an icon library file, not other folders).
    bool HoldsBuiltInPictures(bool flat) const
    {
        return fBuiltInDesign == (flat ? bdFlat : bdStandard);
    }

    // The icon of the name at the size: among its images of that size, the one with the highest
    // bit count (the first of equals). A known name without an image of that size gives the
    // "Alert" icon of the size instead. Null when the name is unknown or nothing fits. The icon
    // belongs to the set.
    THiResIcon *GetIcon(const QString &name, TZelvoIconSize size, int userSize = -1);
    // The image GetIcon would draw, found without drawing it; null where GetIcon gives null.
    TIconImage *FindImage(const QString &name, TZelvoIconSize size, int userSize = -1);
    // The index of the name in both image lists, adding its small and large image on first
    // request (a blank where the icon lacks the list's size); -1, with nothing recorded, when the
    // name has no small icon. The images are drawn when first shown or asked for, from the
    // pictures the set holds then.
    int GetImageListIndex(const QString &name);
    // The name that was given the image-list index; empty when none was.
    QString GetImageName(int index) const;
    // A new image of the icon's size filled with the colour, with the icon drawn on it at (0, 0);
    // a null image when GetIcon gives nothing.
    QImage CreateGlyph(const QString &name,
                       TZelvoIconSize size,
                       int userSize,
                       const QColor &transparentColor);

    TImageList *SmallImageList() const { return fSmallImageList.get(); }
    TImageList *LargeImageList() const { return fLargeImageList.get(); }
    int OpenImageIndex() const { return fOpenImageIndex; }
    int CloseImageIndex() const { return fCloseImageIndex; }
    int CloseWindowImageIndex() const { return fCloseWindowImageIndex; }
    bool Flat() const { return fFlat; }
    void SetFlat(bool flat) { fFlat = flat; }
    TZelvoIconSize SmallIconSize() const { return fSmallIconSize; }
    TZelvoIconSize LargeIconSize() const { return fLargeIconSize; }
    int SmallImageSize() const { return ZelvoIconSizes[fSmallIconSize]; }
    int LargeImageSize() const { return ZelvoIconSizes[fLargeIconSize]; }

    // Where the built-in artwork lies.
    static QString BuiltInFolder(bool flat);
    static QString BuiltInFilesFolder();

private:
    void fixImageIndexes();
    std::function<QImage()> deferredListImage(const QString &name, TZelvoIconSize size, int pixels);

    std::unique_ptr<TImageList> fSmallImageList;
    std::unique_ptr<TImageList> fLargeImageList;
    // Names given an image-list index: case-folded name -> index, and index -> name as asked.
    QHash<QString, int> fImageListNames;
    QStringList fImageNames;
    // Names asked for without a picture, case-folded: each is logged once.
    QSet<QString> fMissingNames;
    int fOpenImageIndex = 0;
    int fCloseImageIndex = 0;
    int fCloseWindowImageIndex = 0;
    bool fFlat = false;
    enum TBuiltInDesign { bdNone, bdStandard, bdFlat };
    TBuiltInDesign fBuiltInDesign = bdNone;
    // Held only here: deferred list images reach the set through it while it lives.
    std::shared_ptr<TZelvoIconLibrary *> fLifeToken = std::make_shared<TZelvoIconLibrary *>(this);
    TZelvoIconSize fSmallIconSize = ic16;
    TZelvoIconSize fLargeIconSize = ic32;
};

// The global icon set: created on first use and loaded from the program's folder, freed at
// program end. Never null.
TZelvoIconLibrary *GlobalIconLibrary();

// The built-in artwork of the standard design: the global set itself while it holds exactly that
// (so that its pictures are listed and drawn once), else a set of its own, loaded on first use.
// Main thread only.
TZelvoIconLibrary *StandardBuiltInIconLibrary();

// The flat name while the flat design is loaded, else the standard name.
QString StyledIconName(const QString &name, const QString &flatName);
