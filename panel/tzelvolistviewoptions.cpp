/*
 * Holds the display options of the file lists in a single object, created at the first call of
 * ZelvoListViewOptions. LoadSettings and SaveSettings move the values to and from the \"Panels\"
 * node, and their key names must agree for a value to survive a restart. Numbers with a limited
 * range pass through setters that replace a bad value by a default, so a damaged setting cannot
 * reach the lists. There is no locking, so access belongs on the main thread.
 */
#include "panel/tzelvolistviewoptions.h"

#include "foundation/ttreefilernode.h"

#include <memory>

namespace {

std::unique_ptr<TZelvoListViewOptions> gZelvoListViewOptions; // main thread only

} // namespace

TZelvoListViewOptions::TZelvoListViewOptions() = default;

void TZelvoListViewOptions::SetAutoSpring(int value)
{
    // Out of range falls back to 1 instead of the nearest limit: 3 becomes 1, not 2.
    fAutoSpring = value >= 0 && value <= 2 ? value : 1;
}

void TZelvoListViewOptions::SetFontSize(int value)
{
    // Sizes that are negative or above MaxFontSize become 0, the same value LoadSettings uses when
    // no size is stored.
    fFontSize = value > 0 && value <= MaxFontSize ? value : 0;
}

void TZelvoListViewOptions::SetFontColor(TColor value)
{
    // System colour references are negative too; the list's own colour already follows the
    // system, so only plain RGB values count as a choice.
    fFontColor = value >= 0 && value <= clWhite ? value : -1;
}

void TZelvoListViewOptions::SetPathView(int value)
{
    fPathView
        = value >= lpvColumn && value <= lpvPathBehind ? TZelvoListPathView(value) : lpvColumn;
}

void TZelvoListViewOptions::LoadSettings(TTreeFilerNode &settings)
{
    TTreeFilerNode &node = *settings.GetNodeByName(QStringLiteral("Panels"));
    SetAutoSpring(node.ReadInteger(QStringLiteral("AutoSpring"), 1));
    // Stored the other way round, under the opposite name; SaveSettings negates it again. A
    // missing key gives true.
    fZelvoSelection = !node.ReadBool(QStringLiteral("WindowsSelection"), false);
    fFontName = node.ReadString(QStringLiteral("FontName"), QString());
    SetFontSize(node.ReadInteger(QStringLiteral("FontSize"), 0));
    SetFontColor(node.ReadInteger(QStringLiteral("FontColor"), -1));
    // Built from an empty set and assigned whole, so no style flag from before the load remains.
    TFontStyles style;
    style.setFlag(fsBold, node.ReadBool(QStringLiteral("FontBold"), false));
    style.setFlag(fsItalic, node.ReadBool(QStringLiteral("FontItalic"), false));
    style.setFlag(fsUnderline, node.ReadBool(QStringLiteral("FontUnderlined"), false));
    fFontStyle = style;
    fShowHiddenFiles = node.ReadBool(QStringLiteral("ShowHiddenFiles"), false);
    fLegacyTextToClipboard = node.ReadBool(QStringLiteral("LegacyTextToClipboard"), false);
    fHotTrackItem = node.ReadBool(QStringLiteral("HotTrack"), false);
    fShowHotTrackRect = node.ReadBool(QStringLiteral("ShowHotTrackRect"), false);
    fFullRowSelect = node.ReadBool(QStringLiteral("FullRowSelect"), false);
    SetPathView(node.ReadInteger(QStringLiteral("PathView"), lpvColumn));
    fAutoSizeAdditionalColumns = node.ReadBool(QStringLiteral("AutoSizeAdditionalColumns"), false);
    fFirstColumnFileEllipsis = node.ReadBool(QStringLiteral("FirstColumnFileEllipsis"), false);
}

void TZelvoListViewOptions::SaveSettings(TTreeFilerNode &settings) const
{
    TTreeFilerNode &node = *settings.GetNodeByName(QStringLiteral("Panels"));
    node.WriteInteger(QStringLiteral("AutoSpring"), fAutoSpring);
    node.WriteBool(QStringLiteral("WindowsSelection"), !fZelvoSelection);
    node.WriteString(QStringLiteral("FontName"), fFontName);
    node.WriteInteger(QStringLiteral("FontSize"), fFontSize);
    node.WriteInteger(QStringLiteral("FontColor"), fFontColor);
    node.WriteBool(QStringLiteral("FontBold"), fFontStyle.testFlag(fsBold));
    node.WriteBool(QStringLiteral("FontItalic"), fFontStyle.testFlag(fsItalic));
    node.WriteBool(QStringLiteral("FontUnderlined"), fFontStyle.testFlag(fsUnderline));
    node.WriteBool(QStringLiteral("ShowHiddenFiles"), fShowHiddenFiles);
    node.WriteBool(QStringLiteral("LegacyTextToClipboard"), fLegacyTextToClipboard);
    node.WriteBool(QStringLiteral("HotTrack"), fHotTrackItem);
    node.WriteBool(QStringLiteral("ShowHotTrackRect"), fShowHotTrackRect);
    node.WriteBool(QStringLiteral("FullRowSelect"), fFullRowSelect);
    node.WriteInteger(QStringLiteral("PathView"), fPathView);
    node.WriteBool(QStringLiteral("AutoSizeAdditionalColumns"), fAutoSizeAdditionalColumns);
    node.WriteBool(QStringLiteral("FirstColumnFileEllipsis"), fFirstColumnFileEllipsis);
}

TZelvoListViewOptions &ZelvoListViewOptions()
{
    // After FreeZelvoListViewOptions the next call makes a new object with default values, and
    // references taken earlier are no longer valid. Loaded settings have to be loaded again then.
    if (!gZelvoListViewOptions)
        gZelvoListViewOptions = std::make_unique<TZelvoListViewOptions>();
    return *gZelvoListViewOptions;
}

void FreeZelvoListViewOptions()
{
    gZelvoListViewOptions.reset();
}
