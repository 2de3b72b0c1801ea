#pragma once

#include "options/toptionspages.h"

#include <QImage>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class TOptionPageLayout;

// Six visible features of the panels switched together: a picture of the main window built
// from one layer per feature, a check box per feature (the picture's areas toggle them too) and
// named presets. Apply hands the six values to the pages that own their keys; the page itself
// saves nothing.
class TFrameOptionLayout : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameOptionLayout(QWidget *parent);

    // The preset whose six values the boxes show, else 0.
    int GetPreset() const;
    // The boxes of preset 1..6; any other value changes nothing.
    void SetPreset(int value);
    // The six values of the boxes, in feature order.
    std::array<bool, 6> Features() const;
    void SetFeatures(const std::array<bool, 6> &values);
    // The six keys into a temporary tree, loaded by every page that honours a layout.
    void ApplyClick();
    void Translate();
    // The picture as it is painted now.
    QImage Picture() const;
    // The click areas, in the frame's coordinates, and the feature (1..6) each toggles.
    struct TClickArea
    {
        const char *name;
        QRect rect;
        int feature;
    };
    static const std::vector<TClickArea> &ClickAreas();
    // The presets' six values, presets 1..6.
    static const std::array<std::array<bool, 6>, 6> &PresetTable();

    TOptionPageLayout *Page = nullptr;
    QComboBox *cbLayouts = nullptr;
    QPushButton *btnApply = nullptr;
    QWidget *PaintBox1 = nullptr;
    QWidget *Panel1 = nullptr;
    QCheckBox *cbPanelStateTab = nullptr;
    QCheckBox *cbFolderTab = nullptr;
    QCheckBox *cbProjectTabs = nullptr;
    QCheckBox *cbProjectPanel = nullptr;
    QCheckBox *cbDragIcons = nullptr;
    QCheckBox *cbPanelTools = nullptr;
    bool fApplyingTheme = false;
    std::vector<QImage> Layers;

    QCheckBox *FeatureBox(int feature) const;
    void ChangeOption();
    void PaintPicture(QPainter &painter) const;

private:
    void layoutChosen(int index);
};

// The layout page on the "Themes" tab; a search never shows it.
class TOptionPageLayout : public TOptionsPagesImageItem
{
    Q_OBJECT
public:
    explicit TOptionPageLayout(TOptionsPagesMain *owner);

    TFrameOptionLayout *Frame() const { return fFrame; }
    void CreateControls() override;
    QString GetSearchText() override { return {}; }
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void RefreshTexts() override;

private:
    TFrameOptionLayout *fFrame = nullptr;
};
