#pragma once

#include "controls/icons/tcolor.h"
#include "options/toptionspages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class TColorPanel;
class TOptionPanelLayoutPage;

// The window-text colour as the settings store it: "the list's own text colour".
inline constexpr TColor kWindowTextColor = TColor(0xFF000008);

// The font of the file panels' lists: family, size, styles and colour, with a preview line on
// the panels' background.
class TOptionPagePanelFont : public QWidget
{
    Q_OBJECT
public:
    explicit TOptionPagePanelFont(QWidget *parent);

    TOptionPanelLayoutPage *Page = nullptr;

    // The families of the font database, whole and in its order.
    void Initialize();
    // With isTheme the controls first return to the defaults, so keys a theme lacks do too.
    void LoadFromFiler(TTreeFilerNode &filer, bool isTheme);
    void SaveToFiler(TTreeFilerNode &filer, bool isTheme);
    // The application's font, its size, no styles and the list's own colour.
    void SetDefaults();
    void UpdatePreview();
    void Translate();
    // The application font's point size: the size a setting without one shows.
    static int DefaultFontSize();

    QComboBox *cbFont = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *cbFontSize = nullptr;
    QCheckBox *cbBold = nullptr;
    QCheckBox *cbItalic = nullptr;
    QCheckBox *cbUnderlined = nullptr;
    QLabel *lbColor = nullptr;
    QWidget *pnPreview = nullptr;
    TColorPanel *fColorPanel = nullptr;

private:
    void controlChanged();
    void setFontColor(TColor value);
    bool fLoading = false;
};

// The panel font page on the "Panel" tab: Options unfolds the font frame, Reset returns to the
// application's font.
class TOptionPanelLayoutPage : public TOptionsPagesItem
{
    Q_OBJECT
public:
    explicit TOptionPanelLayoutPage(TOptionsPagesMain *owner);

    TOptionPagePanelFont *Frame() const { return fFrame; }
    int GetButtons() override { return 5; }
    void CreateControls() override;
    void ButtonClicked(int button) override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void RefreshTexts() override;

private:
    TOptionPagePanelFont *fFrame = nullptr;
};
