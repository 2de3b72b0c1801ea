#pragma once

#include "filesystem/tzelvofilter.h"
#include "foundation/itranslatable.h"

#include <QColor>
#include <QFrame>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class TAeroButton;
class TAeroPanel;
class TTreeFilerNode;

// A filter with a name, as the preset list keeps it.
class TPresetFilter : public TZelvoFilter
{
public:
    QString Name() const { return fName; }
    void SetName(const QString &value) { fName = value; }

    // The filter's own keys and the string "Name".
    bool ReadFromFiler(TTreeFilerNode &filer) override;
    bool WriteToFiler(TTreeFilerNode &filer) const override;

private:
    QString fName;
};

// The presets shared by every filter frame of the program, in the order added. Main thread only.
std::vector<std::unique_ptr<TPresetFilter>> &PresetFilters();

// The tick source behind the frame's change delay: in the program a repeating 25 ms timer, in tests
// a hand-driven one. The frame sets OnTick and calls Start (restarting when running) and Stop.
class IFilterFrameTicker
{
public:
    virtual ~IFilterFrameTicker() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;

    std::function<void()> OnTick;
};

// The editor of a file filter: include and exclude masks for files and folders, a size range, a
// date range and a three-state box per attribute, beside the list of the shared presets (narrow
// layout only).
//
// Every edit sets IsChanged and emits OnFilterChanging at once; OnFilterChanged follows once, 250
// ms (ten 25 ms ticks) after the last edit, so typing a mask causes one recount and not one per
// key. SetFilter counts as an edit for the controls whose value it changes, but leaves IsChanged
// false. Main thread only.
class TFilterFrame : public QFrame, public ITranslatable
{
    Q_OBJECT

public:
    static constexpr int TickInterval = 25; // ms
    static constexpr int TicksToChanged = 10;

    explicit TFilterFrame(QWidget *parent = nullptr);
    ~TFilterFrame() override;

    // The filter built from the controls. The frame keeps it; the reference stays valid while the
    // frame lives and the next Filter() or SetFilter() overwrites it.
    const TZelvoFilter &Filter();
    void SetFilter(const TZelvoFilter &value);

    // Wide: masks and the other fields side by side, the preset list hidden. Narrow (the start):
    // stacked, with the preset list. The frame's height becomes ComputeHeight().
    bool Wide() const { return fWide; }
    void SetWide(bool value);
    int ComputeHeight() const;

    // Shows or hides the preset list and its add button (the chevron stays).
    bool FavouritesVisible() const { return fFavouritesVisible; }
    void SetFavouritesVisible(bool value);

    // An edit happened since the filter was last set.
    bool IsChanged() const { return fIsChanged; }
    // Any control inside the frame has the focus.
    bool IsFocussed() const;

    // The background of the frame and the attribute boxes; texts take the contrasting colour.
    QColor Color() const { return fColor; }
    void SetColor(const QColor &value);

    // The default font for the controls, and each date picker enabled exactly when its box is
    // checked.
    void UpdateFontAndSize();

    void Translate() override;

    // Replaces the tick source (the frame owns it); any running delay is dropped.
    void SetTicker(std::unique_ptr<IFilterFrameTicker> ticker);

    // The shared presets in the state tree: children "Presets[0]", "Presets[1]", ... Reading clears
    // the list and loads the children present from 0 up to the highest index (gaps skipped);
    // writing replaces the children with the list's presets at their indexes.
    static void ReadFromFiler(TTreeFilerNode &filer);
    static void WriteToFiler(TTreeFilerNode &filer);

    // Rebuilds the preset list box from the shared list.
    void RebuildPresetList();
    // The actions behind the preset buttons, for the buttons and for scripted use. AddPreset asks
    // for a name (prefilled with the filter's description) and appends the current filter; false
    // when the question was cancelled. DeletePreset removes the selected preset (false: none).
    bool AddPreset();
    bool DeletePreset();
    // Shows the preset at index (as a click on it does); false for an index out of range.
    bool ChoosePreset(int index);

    // The controls, for the hosting dialog's layout and for tests.
    QLineEdit *IncludeFilesEdit() const { return edtFilterInclude; }
    QLineEdit *ExcludeFilesEdit() const { return edtFilterExclude; }
    QLineEdit *IncludeFoldersEdit() const { return edtFolderInclude; }
    QLineEdit *ExcludeFoldersEdit() const { return edtFolderExclude; }
    QComboBox *AboveCombo() const { return cbAbove; }
    QComboBox *BelowCombo() const { return cbBelow; }
    QCheckBox *AfterBox() const { return cbAfter; }
    QCheckBox *BeforeBox() const { return cbBefore; }
    QDateEdit *AfterDate() const { return dtAfter; }
    QDateEdit *BeforeDate() const { return dtBefore; }
    // The attribute boxes in the order read-only, hidden, system, directory, archive.
    QCheckBox *AttributeBox(TZelvoFileAttribute attribute) const;
    QListWidget *PresetList() const { return lbFavourites; }

signals:
    // The include mask lost the focus to a control outside the frame.
    void OnCtrlExit();
    void OnFilterChanging();
    void OnFilterChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void controlChanged();
    void tick();
    void layoutFrame();
    void layoutPanels(int width);
    int panel1Height() const;
    int panel2Height() const;
    void applyColor();

    std::unique_ptr<TZelvoFilter> fFilter;
    bool fWide = false;
    bool fFavouritesVisible = true;
    bool fIsChanged = false;
    bool fSettingFilter = false;
    QColor fColor;
    int fTickCount = 0;
    std::unique_ptr<IFilterFrameTicker> fTicker;

    QWidget *Panel1 = nullptr;
    QWidget *Panel2 = nullptr;
    QLabel *TntLabel1 = nullptr;
    QLabel *TntLabel2 = nullptr;
    QLabel *TntLabel3 = nullptr;
    QLabel *TntLabel4 = nullptr;
    QLabel *TntLabel7 = nullptr;
    QLabel *TntLabel8 = nullptr;
    QLabel *lbBefore = nullptr;
    QLabel *LbAfter = nullptr;
    QLineEdit *edtFilterInclude = nullptr;
    QLineEdit *edtFilterExclude = nullptr;
    QLineEdit *edtFolderInclude = nullptr;
    QLineEdit *edtFolderExclude = nullptr;
    QDateEdit *dtBefore = nullptr;
    QDateEdit *dtAfter = nullptr;
    QComboBox *cbAbove = nullptr;
    QComboBox *cbBelow = nullptr;
    QCheckBox *cbAfter = nullptr;
    QCheckBox *cbBefore = nullptr;
    QCheckBox *cbAttr[5] = {};
    QWidget *pnFilter = nullptr;
    QListWidget *lbFavourites = nullptr;
    TAeroPanel *AeroPanel1 = nullptr;
    TAeroButton *AeroButton1 = nullptr;
    TAeroButton *AeroButton2 = nullptr;
    TAeroButton *AeroButton3 = nullptr;
};
