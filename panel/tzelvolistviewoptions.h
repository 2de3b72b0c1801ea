#pragma once

#include "controls/icons/tcolor.h"

#include <QFlags>
#include <QString>

class TTreeFilerNode;

// How a list that holds items from several folders (search results and the like) shows where an
// item lies: a path column, the report detail view, the full path as the name, or the folder
// after the name. Stored as the position in this order.
enum TZelvoListPathView : quint8 { lpvColumn, lpvDetail, lpvFullPath, lpvPathBehind };

enum TFontStyle : quint8 { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

// The options every file list reads, kept in the settings node "Panels". One global object
// (ZelvoListViewOptions()); each list applies the values in its own update after a load. Values
// a hand-edited file gets wrong are refused in favour of the default, so a list never has to
// check them. Main thread only.
class TZelvoListViewOptions
{
public:
    TZelvoListViewOptions();

    // Reads every option from the child "Panels" of the settings tree; a missing value gives the
    // default (which a tree that stores defaults writes back) and replaces the previous one.
    void LoadSettings(TTreeFilerNode &settings);
    // Writes every option into the child "Panels", in the form LoadSettings reads.
    void SaveSettings(TTreeFilerNode &settings) const;

    // 1: the first column takes the remaining width; 2: the report view sizes its cells itself;
    // 0: neither.
    int AutoSpring() const { return fAutoSpring; }
    void SetAutoSpring(int value);
    // The program's own click selection; stored inverted as "WindowsSelection".
    bool ZelvoSelection() const { return fZelvoSelection; }
    void SetZelvoSelection(bool value) { fZelvoSelection = value; }
    // Empty keeps the list's default font.
    QString FontName() const { return fFontName; }
    void SetFontName(const QString &value) { fFontName = value; }
    // In points; 0 keeps the default size.
    int FontSize() const { return fFontSize; }
    void SetFontSize(int value);
    // An RGB colour, black included, or -1 when the list keeps its own text colour.
    TColor FontColor() const { return fFontColor; }
    void SetFontColor(TColor value);
    bool HasFontColor() const { return fFontColor >= 0; }
    TFontStyles FontStyle() const { return fFontStyle; }
    void SetFontStyle(TFontStyles value) { fFontStyle = value; }
    bool ShowHiddenFiles() const { return fShowHiddenFiles; }
    void SetShowHiddenFiles(bool value) { fShowHiddenFiles = value; }
    bool LegacyTextToClipboard() const { return fLegacyTextToClipboard; }
    void SetLegacyTextToClipboard(bool value) { fLegacyTextToClipboard = value; }
    // Names in the first column behave as links under the mouse; stored as "HotTrack".
    bool HotTrackItem() const { return fHotTrackItem; }
    void SetHotTrackItem(bool value) { fHotTrackItem = value; }
    bool ShowHotTrackRect() const { return fShowHotTrackRect; }
    void SetShowHotTrackRect(bool value) { fShowHotTrackRect = value; }
    bool FullRowSelect() const { return fFullRowSelect; }
    void SetFullRowSelect(bool value) { fFullRowSelect = value; }
    TZelvoListPathView PathView() const { return fPathView; }
    void SetPathView(int value);
    bool AutoSizeAdditionalColumns() const { return fAutoSizeAdditionalColumns; }
    void SetAutoSizeAdditionalColumns(bool value) { fAutoSizeAdditionalColumns = value; }
    bool FirstColumnFileEllipsis() const { return fFirstColumnFileEllipsis; }
    void SetFirstColumnFileEllipsis(bool value) { fFirstColumnFileEllipsis = value; }

    // Beyond this a size is a typing slip: a list in letters an inch high shows no file.
    static constexpr int MaxFontSize = 144;

private:
    int fAutoSpring = 1;
    bool fZelvoSelection = true;
    QString fFontName;
    int fFontSize = 0;
    TColor fFontColor = -1;
    TFontStyles fFontStyle;
    bool fShowHiddenFiles = false;
    bool fLegacyTextToClipboard = false;
    bool fHotTrackItem = false;
    bool fShowHotTrackRect = false;
    bool fFullRowSelect = false;
    TZelvoListPathView fPathView = lpvColumn;
    bool fAutoSizeAdditionalColumns = false;
    bool fFirstColumnFileEllipsis = false;
};

// The global options, created with their defaults on first use.
TZelvoListViewOptions &ZelvoListViewOptions();
// Frees the global options (module clean-up); the next call starts from the defaults again.
void FreeZelvoListViewOptions();
