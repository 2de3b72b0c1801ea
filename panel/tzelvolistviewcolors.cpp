/*
 * Serves a file list's eight colours by index, either from its own array or from the attached
 * list. While a list is attached, reads and writes of the selection, header and zebra indexes go
 * to it and bypass the array; the other indexes stay in the array. Both assign methods write
 * through SetColor, so what they copy reaches the list as well.
 */
#include "panel/tzelvolistviewcolors.h"

#include "controls/aeropaint.h"
#include "foundation/tzelvocolors.h"

TZelvoListViewColors::TZelvoListViewColors(IZelvoListColorTarget *listView)
    : fListView(listView)
{
    // The defaults go into the array alone: a list passed in here keeps the selection, header and
    // zebra colours it already has.
    fColors[ActiveFocusColorIndex] = clHighlight;
    fColors[ActiveFocusTextColorIndex] = clHighlightText;
    fColors[InactiveFocusColorIndex] = clBtnFace;
    fColors[InactiveFocusTextColorIndex] = clWindowText;
    fColors[SelectionColorIndex] = DefaultSelectionColor;
    fColors[HeaderColorIndex] = clBtnFace;
    fColors[HeaderTextColorIndex] = clBlack;
    fColors[ZebraColorIndex] = DefaultZebraColor;
}

TColor TZelvoListViewColors::GetColor(int index) const
{
    if (index < 0 || index >= ColorCount)
        return clNone;
    if (fListView) {
        switch (index) {
        case SelectionColorIndex:
            return fListView->SelectionTextColor();
        case HeaderColorIndex:
            return fListView->HeaderColor();
        case ZebraColorIndex:
            return fListView->ZebraColor();
        default:
            break;
        }
    }
    return fColors[size_t(index)];
}

void TZelvoListViewColors::SetColor(int index, TColor color)
{
    if (index < 0 || index >= ColorCount)
        return;
    if (fListView) {
        switch (index) {
        case SelectionColorIndex:
            fListView->SetSelectionTextColor(color);
            fListView->SetSelectionInactiveTextColor(color);
            return;
        case HeaderColorIndex:
            fListView->SetHeaderColor(color);
            return;
        case ZebraColorIndex:
            fListView->SetZebraColor(color);
            return;
        default:
            break;
        }
    }
    fColors[size_t(index)] = color;
}

void TZelvoListViewColors::AssignData(const TZelvoListViewColors &source)
{
    // Each side resolves an index for itself, so the copy also works when just one of the two sets
    // has a list attached.
    for (int i = 0; i < ColorCount; ++i)
        SetColor(i, source.GetColor(i));
}

void TZelvoListViewColors::AssignNamedColors(const TZelvoColors &colors)
{
    static constexpr struct
    {
        Index index;
        const char *name;
    } named[] = {
        {ActiveFocusColorIndex, "ActiveFocusColor"},
        {ActiveFocusTextColorIndex, "ActiveFocusTextColor"},
        {InactiveFocusColorIndex, "InactiveFocusColor"},
        {InactiveFocusTextColorIndex, "InactiveFocusTextColor"},
        {SelectionColorIndex, "SelectionColor"},
        {ZebraColorIndex, "ZebraColor"},
    };
    for (const auto &entry : named) {
        const TColor color = colors.GetColor(QString::fromLatin1(entry.name));
        // clNone is the sign of a missing name, so a global colour that really holds clNone is
        // skipped too.
        if (color != clNone)
            SetColor(entry.index, color);
    }
}
