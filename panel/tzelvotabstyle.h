#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TTreeFilerNode;
class TZelvoTabs;

// A picture of the program's resources by name ("TABPARTLEFT6"), the letter case of the name not
// mattering. A null image for a name that is not there.
QImage LoadTabPicture(const QString &name);

// The picture resampled bilinearly to width × height: target pixel (x, y) samples the source at
// fx = x × (W - 1) / width, fy = y × (H - 1) / height (0 along a side of one pixel) and weighs
// the four neighbours by the fractions, each channel rounded to the nearest integer. Only
// true-colour pictures are resampled (into ARGB32 with alpha, RGB32 without); a palette picture
// comes back unchanged, as does a request for an empty size.
QImage ResampleTabPicture(const QImage &source, int width, int height);

// One look of the tab strips: the left, centre and right parts of tabs hanging from a top edge
// and of tabs standing on a bottom edge ("Up"), the plus and pin pictures, and the metrics the
// strips lay out with. Pictures come from the resources and are scaled to the screen once, on
// the first Load. A style may carry a high-resolution variant (Large) that the list draws with
// when the small icons are larger than 16 pixels. Main thread only.
class TZelvoTabStyle
{
public:
    TZelvoTabStyle();
    virtual ~TZelvoTabStyle();

    TZelvoTabStyle(const TZelvoTabStyle &) = delete;
    TZelvoTabStyle &operator=(const TZelvoTabStyle &) = delete;

    QString Name() const { return GetName(); }

    const QImage &TabLeft() const { return fTabLeft; }
    const QImage &TabCenterPng() const { return fTabCenterPng; }
    const QImage &TabRight() const { return fTabRight; }
    const QImage &TabUpRight() const { return fTabUpRight; }
    const QImage &TabUpCenterPng() const { return fTabUpCenterPng; }
    const QImage &TabUpLeft() const { return fTabUpLeft; }
    const QImage &TabUpPlus() const { return fTabUpPlus; }
    const QImage &TabPin() const { return fTabPin; }
    const QImage &TabUnpin() const { return fTabUnpin; }

    // Horizontal and vertical distance of the plus picture from the last tab's right edge and top.
    int PlusOffset() const { return fPlusOffset; }
    int PlusTop() const { return fPlusTop; }
    // Tabs and strips draw border lines.
    bool Border() const { return fBorder; }
    // Added to a tab's advance: neighbours overlap by the left part's width minus Overlap.
    int Overlap() const { return fOverlap; }
    // Added to the row pitch.
    int TabHeightOffset() const { return fTabHeightOffset; }
    // Shift of icon and text: downwards on Up strips, upwards on the others.
    int TextTop() const { return fTextTop; }
    // The high-resolution variant, or null.
    TZelvoTabStyle *Large() const { return fLarge.get(); }
    // This object is a high-resolution variant: wider text limits and 32-pixel icons.
    bool IsLarge() const { return fIsLarge; }
    bool Loaded() const { return fLoaded; }

    // Once per run: LoadParts, then ScaleToDpi.
    void Load();
    // Resamples the nine pictures (one-pixel-wide ones keep width 1) and scales the metrics to
    // the screen; the large variant is resampled to this style's scaled sizes and takes its
    // metrics. Nothing at 96 dots per inch.
    void ScaleToDpi();

protected:
    // Loads the pictures and sets the metrics; nothing here.
    virtual void LoadParts();
    // The base answers its class name.
    virtual QString GetName() const;

    // The six parts "TABPART" + LEFT, CENTER, RIGHT, UPLEFT, UPCENTER, UPRIGHT + suffix.
    void loadPartPictures(const QString &suffix);
    // The six parts by suffix, the plus picture, "TABPIN"/"TABUNPIN" and the metrics.
    void loadStyle(const QString &suffix,
                   const QString &plusName,
                   int plusOffset,
                   int plusTop,
                   int overlap,
                   int textTop,
                   int tabHeightOffset,
                   bool border);
    // Square's variant: the "SQUARE_LG" parts with this style's plus and pins, already loaded.
    void createLargeVariant(const QString &suffix);

    QImage fTabLeft;
    QImage fTabCenterPng;
    QImage fTabRight;
    QImage fTabUpRight;
    QImage fTabUpCenterPng;
    QImage fTabUpLeft;
    QImage fTabUpPlus;
    QImage fTabPin;
    QImage fTabUnpin;
    std::unique_ptr<TZelvoTabStyle> fLarge;
    bool fBorder = true;
    int fPlusOffset = 0;
    int fPlusTop = 0;
    bool fLoaded = false;
    int fOverlap = 0;
    int fTabHeightOffset = 0;
    int fTextTop = 0;
    bool fIsLarge = false;

private:
    std::vector<QImage *> pictures();
};

// The eleven styles, in the list's order (index 0 to 10).
class TZelvoTabStyle5 : public TZelvoTabStyle
{
protected:
    void LoadParts() override;
    QString GetName() const override;
};

class TZelvoTabStyle6 : public TZelvoTabStyle
{
protected:
    void LoadParts() override;
    QString GetName() const override;
};

class TZelvoTabStyleSquare : public TZelvoTabStyle
{
protected:
    void LoadParts() override;
    QString GetName() const override;
};

class TZelvoTabStyleRoundCorners : public TZelvoTabStyle
{
protected:
    void LoadParts() override;
    QString GetName() const override;
};

class TZelvoTabStyleRoundEdges : public TZelvoTabStyle
{
protected:
    void LoadParts() override;
    QString GetName() const override;
};

class TZelvoTabStyleZelvo4 : public TZelvoTabStyle
{
protected:
    void LoadParts() override;
    QString GetName() const override;
};

class TZelvoTabStyle6NoLine : public TZelvoTabStyle
{
protected:
    void LoadParts() override;
    QString GetName() const override;
};

class TZelvoTabStyle6Shadow : public TZelvoTabStyle
{
protected:
    void LoadParts() override;
    QString GetName() const override;
};

class TZelvoTabStyleWave : public TZelvoTabStyle
{
protected:
    void LoadParts() override;
    QString GetName() const override;
};

class TZelvoTabStyleWaveNoLine : public TZelvoTabStyle
{
protected:
    void LoadParts() override;
    QString GetName() const override;
};

class TZelvoTabStyleOld : public TZelvoTabStyle
{
protected:
    void LoadParts() override;
    QString GetName() const override;
};

// The eleven styles (owned) and the one every strip draws with. ActiveBase is the chosen style;
// Active is what strips and tabs paint from: the chosen style's large variant when the icon
// library's small icons are larger than 16 pixels and it has one, else the style itself. A change
// of style reloads the pictures of every registered strip (ReloadStyle) and repaints it. At
// start the style is "Chrome". Main thread only.
class TZelvoTabStyleList
{
public:
    TZelvoTabStyleList();
    ~TZelvoTabStyleList();

    TZelvoTabStyleList(const TZelvoTabStyleList &) = delete;
    TZelvoTabStyleList &operator=(const TZelvoTabStyleList &) = delete;

    int Count() const { return int(fStyles.size()); }
    TZelvoTabStyle *Style(int index) const { return fStyles.at(size_t(index)).get(); }
    // The styles' names in index order (for the options dialog).
    QStringList Names() const;

    TZelvoTabStyle *ActiveBase() const { return fActiveBase; }
    // Nothing when it is already ActiveBase; else loads it, makes it ActiveBase, picks Active and
    // reloads every registered strip.
    void SetActiveBase(TZelvoTabStyle *style);
    TZelvoTabStyle *Active() const { return fActive; }
    QString ActiveStyle() const { return GetActiveStyle(); }
    QString GetActiveStyle() const;
    // The first style whose Name equals value exactly (letter case included); none changes
    // nothing.
    void SetActiveStyle(const QString &value);

    // "TabStyle" at the root of the settings tree, default "Chrome", applied by SetActiveStyle.
    void LoadSettings(TTreeFilerNode &settings);

    // Every strip registers when created and unregisters when destroyed (not owned).
    void RegisterTabs(TZelvoTabs *tabs);
    void UnregisterTabs(TZelvoTabs *tabs);
    const QList<TZelvoTabs *> &RegisteredTabs() const { return fTabs; }

    // The small icon size that decides on the large variant: the icon library's unless set.
    std::function<int()> SmallIconSize;

private:
    std::vector<std::unique_ptr<TZelvoTabStyle>> fStyles;
    QList<TZelvoTabs *> fTabs;
    TZelvoTabStyle *fActiveBase = nullptr;
    TZelvoTabStyle *fActive = nullptr;
};

// The global list, created on first use. Never null.
TZelvoTabStyleList *GlobalTabStyleList();
// Frees the global list (end of the tabs module); the next GlobalTabStyleList() starts anew.
void FreeGlobalTabStyleList();
