#pragma once

#include "options/toptionspages.h"

#include <functional>

class QComboBox;
class QPushButton;

// The language of the user interface, on the "Visual" tab ("Introduction" in the wizard), with a
// button that opens the translation editor. Choosing a language translates the options dialog at
// once; the page's save (soNormal) translates every other window, and stores the choice at once so
// that a program killed afterwards starts in it. Nothing goes into the settings tree.
class TOptionPagesSelectLanguage : public TOptionsPagesImageItem
{
    Q_OBJECT
public:
    explicit TOptionPagesSelectLanguage(TOptionsPagesMain *owner);

    void CreateControls() override;
    void UpdateLayout() override;
    void RefreshTexts() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override {}
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;

    void OpenTranslationEditor();
    void LanguageComboChange();
    // The code that was current when the page was made or last saved.
    QString PreviousLanguage() const { return fPreviousLanguage; }

    QPushButton *btnOptions = nullptr;
    QComboBox *cbLanguage = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeControls();

    QString fPreviousLanguage;
};
