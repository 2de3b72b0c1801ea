#pragma once

#include "controls/icons/tcolor.h"

#include <array>

class TZelvoColors;

// The colours a file list keeps itself because it paints with them: the selection's text
// colours, the header colour and the zebra colour. The list implements this so that its colour
// set reads and writes them in place.
class IZelvoListColorTarget
{
public:
    virtual ~IZelvoListColorTarget() = default;

    virtual TColor SelectionTextColor() const = 0;
    virtual void SetSelectionTextColor(TColor color) = 0;
    virtual TColor SelectionInactiveTextColor() const = 0;
    virtual void SetSelectionInactiveTextColor(TColor color) = 0;
    virtual TColor HeaderColor() const = 0;
    virtual void SetHeaderColor(TColor color) = 0;
    virtual TColor ZebraColor() const = 0;
    virtual void SetZebraColor(TColor color) = 0;
};

// The eight colours of one file list, read and written by index. Indexes 0 to 3 and 6 are kept
// here; 4, 5 and 7 live in the list (see IZelvoListColorTarget) once one is attached, and here
// until then. The panel fills the set from the global colours; the list picks the focus colours
// of indexes 0 and 1 while it is the active list, else those of 2 and 3. Main thread only.
class TZelvoListViewColors
{
public:
    enum Index {
        ActiveFocusColorIndex,
        ActiveFocusTextColorIndex,
        InactiveFocusColorIndex,
        InactiveFocusTextColorIndex,
        SelectionColorIndex,
        HeaderColorIndex,
        HeaderTextColorIndex,
        ZebraColorIndex,
    };
    static constexpr int ColorCount = 8;

    // The list is observed, not owned: the list owns its colour set.
    explicit TZelvoListViewColors(IZelvoListColorTarget *listView = nullptr);

    IZelvoListColorTarget *ListView() const { return fListView; }
    // Attaches the list; from then on indexes 4, 5 and 7 are the list's own colours.
    void SetListView(IZelvoListColorTarget *listView) { fListView = listView; }

    // An index out of range reads clNone and is not written.
    TColor GetColor(int index) const;
    // Writing the selection colour sets both the active and the inactive selection text colour
    // of the list; reading answers the active one.
    void SetColor(int index, TColor color);

    // All eight colours of source, in index order.
    void AssignData(const TZelvoListViewColors &source);
    // The focus, selection and zebra colours from the global colours of the same names; a name
    // the table does not hold leaves its colour as it is.
    void AssignNamedColors(const TZelvoColors &colors);

    TColor ActiveFocusColor() const { return GetColor(ActiveFocusColorIndex); }
    void SetActiveFocusColor(TColor c) { SetColor(ActiveFocusColorIndex, c); }
    TColor ActiveFocusTextColor() const { return GetColor(ActiveFocusTextColorIndex); }
    void SetActiveFocusTextColor(TColor c) { SetColor(ActiveFocusTextColorIndex, c); }
    TColor InactiveFocusColor() const { return GetColor(InactiveFocusColorIndex); }
    void SetInactiveFocusColor(TColor c) { SetColor(InactiveFocusColorIndex, c); }
    TColor InactiveFocusTextColor() const { return GetColor(InactiveFocusTextColorIndex); }
    void SetInactiveFocusTextColor(TColor c) { SetColor(InactiveFocusTextColorIndex, c); }
    TColor SelectionColor() const { return GetColor(SelectionColorIndex); }
    void SetSelectionColor(TColor c) { SetColor(SelectionColorIndex, c); }
    TColor HeaderColor() const { return GetColor(HeaderColorIndex); }
    void SetHeaderColor(TColor c) { SetColor(HeaderColorIndex, c); }
    TColor HeaderTextColor() const { return GetColor(HeaderTextColorIndex); }
    void SetHeaderTextColor(TColor c) { SetColor(HeaderTextColorIndex, c); }
    TColor ZebraColor() const { return GetColor(ZebraColorIndex); }
    void SetZebraColor(TColor c) { SetColor(ZebraColorIndex, c); }

    // What a new list starts with for the colours it keeps itself: blue selection text, the
    // button face as header, a pale yellow for every other row.
    static constexpr TColor DefaultSelectionColor = 0xFF0000;
    static constexpr TColor DefaultZebraColor = 0xD9F3FD;

private:
    IZelvoListColorTarget *fListView;
    std::array<TColor, ColorCount> fColors;
};
