/*
 * Offers the languages of the user interface and applies the chosen one in two steps. A choice in
 * the list loads the language and translates the options dialog at once; a normal save then
 * compares the current code with the one remembered and, if they differ, translates the rest and
 * stores the choice. The two controls are created in CreateControls and placed by hand whenever
 * the page is laid out or resized.
 */
#include "options/toptionpagesselectlanguage.h"

#include "foundation/languages.h"
#include "options/toptionpagecontrols.h"
#include "options/toptionpagelanguageform.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

using namespace OptionPageControls;

namespace {

constexpr int kLanguagePageCaption = 41230;
constexpr int kLanguagePageInfo = 41231;
constexpr int kLanguagePageButton = 41232;

} // namespace

TOptionPagesSelectLanguage::TOptionPagesSelectLanguage(TOptionsPagesMain *owner)
    : TOptionsPagesImageItem(owner)
{
    setObjectName(QStringLiteral("LanguagePage"));
    SetCaptionText(GetLangText(kLanguagePageCaption));
    SetInfoText(GetLangText(kLanguagePageInfo));
    SetImageName(QStringLiteral("Fonts"));
    SetTab(QStringLiteral("Visual|Introduction"));
    SetOrder(40);
    // The starting point for SaveToFiler's comparison, taken before the user can choose anything.
    fPreviousLanguage = GetCurrentLanguageCode();
}

void TOptionPagesSelectLanguage::CreateControls()
{
    TOptionsPagesImageItem::CreateControls();
    btnOptions = new QPushButton(GetLangText(kLanguagePageButton), HeaderPanel());
    btnOptions->setObjectName(QStringLiteral("btnOptions"));
    btnOptions->setGeometry(0, S(35), S(85), S(22));
    connect(btnOptions,
            &QPushButton::clicked,
            this,
            &TOptionPagesSelectLanguage::OpenTranslationEditor);

    cbLanguage = new QComboBox(HeaderPanel());
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    cbLanguage->setGeometry(0, S(35), S(180), S(22));
    QStringList names;
    const int current = GetLanguageList(names);
    cbLanguage->addItems(names);
    // Selected before the signal is connected, so showing the current language does not count as
    // choosing it.
    cbLanguage->setCurrentIndex(current);
    connect(cbLanguage,
            &QComboBox::currentIndexChanged,
            this,
            &TOptionPagesSelectLanguage::LanguageComboChange);
    // The list comes before the button.
    setTabOrder(cbLanguage, btnOptions);
    placeControls();
}

void TOptionPagesSelectLanguage::UpdateLayout()
{
    placeControls();
    TOptionsPagesImageItem::UpdateLayout();
}

void TOptionPagesSelectLanguage::placeControls()
{
    // Layout and resize calls can come before CreateControls, when neither control exists.
    if (!btnOptions)
        return;
    const int gap = S(16);
    // Both are lined up from the right edge. With a width of 600, a gap of 16, a button of 85 and
    // a list of 180, the button goes to 600 - 85 - 16 = 499 and the list to 499 - 180 - 16 = 303.
    btnOptions->move(width() - btnOptions->width() - gap, btnOptions->y());
    cbLanguage->move(btnOptions->x() - cbLanguage->width() - gap, cbLanguage->y());
}

void TOptionPagesSelectLanguage::resizeEvent(QResizeEvent *event)
{
    placeControls();
    TOptionsPagesImageItem::resizeEvent(event);
}

void TOptionPagesSelectLanguage::RefreshTexts()
{
    TOptionsPagesImageItem::RefreshTexts();
    SetCaptionText(GetLangText(kLanguagePageCaption));
    SetInfoText(GetLangText(kLanguagePageInfo));
    if (btnOptions) {
        btnOptions->setText(GetLangText(kLanguagePageButton));
        LayoutInfoLabel();
    }
}

void TOptionPagesSelectLanguage::SaveToFiler(TTreeFilerNode &, TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    const QString code = GetCurrentLanguageCode();
    // Changing from one language to another and back before saving ends here, as nothing differs
    // from the last save.
    if (code == fPreviousLanguage)
        return;
    TranslateAll();
    // Stored now, not only at the program's end: a program killed later still starts in it.
    SaveLanguageChoice();
    // Remembered last, so a second save without a new choice does no work.
    fPreviousLanguage = code;
}

void TOptionPagesSelectLanguage::OpenTranslationEditor()
{
    // The editor deletes itself when it closes.
    auto *editor = new TOptionPageLanguageForm(this);
    // The editor's list must be filled before a language is picked in it by name.
    editor->FillLanguageList();
    editor->SetLanguage(cbLanguage ? cbLanguage->currentText() : QString());
    editor->exec();
    // A language saved in the editor is listed here, where the program's language is chosen.
    if (cbLanguage) {
        QStringList names;
        const int current = GetLanguageList(names);
        // Without the blocker, clear() would run LanguageComboChange with an empty name, loading a
        // language and marking the page as changed.
        const QSignalBlocker quiet(cbLanguage);
        cbLanguage->clear();
        cbLanguage->addItems(names);
        cbLanguage->setCurrentIndex(current);
    }
}

void TOptionPagesSelectLanguage::LanguageComboChange()
{
    // fPreviousLanguage is left alone here, so that the next normal save still sees the
    // difference.
    LoadLanguageByName(cbLanguage->currentText(), QStringLiteral("EN"), false);
    TranslateOptions();
    Changed();
}
