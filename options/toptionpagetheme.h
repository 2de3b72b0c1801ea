#pragma once

#include "options/toptionspages.h"

#include <functional>

class QComboBox;
class QPushButton;
class TOptionPageTheme;

// The theme list with Apply and a hidden Save (Ctrl+Shift+Alt+S on the list). Entry 0 stands for
// the default settings; the others are the shipped themes of the program's data folder and the
// user's own of the settings folder, each name once (the user's file wins).
class TFrame3 : public QWidget
{
    Q_OBJECT
public:
    explicit TFrame3(QWidget *parent);

    // The name a theme is saved under, asked from the user; false when cancelled. Replaceable
    // for tests.
    using TNameQuery
        = std::function<bool(const QString &caption, const QString &prompt, QString &name)>;
    static void SetNameQuery(TNameQuery query);

    // The file name without its folder, every ".xml" removed regardless of case.
    static QString ThemeNameOfFile(const QString &fileName);
    // Whether a name may become a theme file: not empty, no "/" or NUL, not starting with ".".
    static bool ValidThemeName(const QString &name);
    // The shipped themes' folder and the user's.
    static QString ShippedThemeFolder();
    static QString UserThemeFolder();

    void FillThemes();
    // The theme file of a name: the user's when it exists, else the shipped one.
    QString ThemeFile(const QString &name) const;
    void ApplyClick();
    void SaveClick();
    void Translate();
    // Shows the entry of the name (ignoring case); entry 0 and an empty selection for a name
    // that is not listed.
    void SelectTheme(const QString &name);

    TOptionPageTheme *Page = nullptr;
    QComboBox *cbThemes = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *Button1 = nullptr;
    QString fSelectedTheme;
    QString fDefaultTheme;
    bool fApplyingTheme = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The theme page on the "Themes" tab.
class TOptionPageTheme : public TOptionsPagesImageItem
{
    Q_OBJECT
public:
    explicit TOptionPageTheme(TOptionsPagesMain *owner);

    TFrame3 *Frame() const { return fFrame; }
    void CreateControls() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void RefreshTexts() override;

private:
    TFrame3 *fFrame = nullptr;
};
