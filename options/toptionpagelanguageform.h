#pragma once

#include "controls/icons/tcolor.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QListWidget;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TAeroPanel;
class TFloatGrid;

// The translation editor: every text id of the default language (English) beside its text in the
// language being edited, with how much is translated, saving into a user language file, new
// languages, mailing the file and an exchange with a web translator through the clipboard.
//
// The editor works on the program's current language: setting Language loads it (without
// retranslating other windows) and Save writes it as a user language, which the editor's own
// captions then show as a preview. The program's windows keep the language they speak, and that
// language is loaded again when the editor closes: choosing the program's language is the
// language page's part. It does not register itself: its Translate fills the grid again, which
// must not happen behind the user's back while edits are pending.
//
// Apply enabled is the one mark of unsaved edits; switching the language or closing the window
// with it enabled asks first. Deleted when it closes. Main thread only.
class TOptionPageLanguageForm : public QDialog
{
    Q_OBJECT

public:
    explicit TOptionPageLanguageForm(QWidget *owner);
    ~TOptionPageLanguageForm() override;

    // The web translator's page; the fragment "#en/<code>" asks for English into the language.
    static const QString WebTranslatorAddress;
    // Who receives a mailed translation.
    static const QString TranslatorsMailAddress;

    // The display name of the edited language; setting it loads that language and fills the grid.
    QString Language() const { return fLanguage; }
    void SetLanguage(const QString &value);

    // Captions from the language table and the grid from the default and the current language.
    void Translate();
    // Writes the changed rows into the user language file after asking. False only when the file
    // could not be written: the edits then stay in the grid and Apply stays enabled.
    bool Save();
    // Labels, progress bar and the grid's edit permission from the rows.
    void UpdateTranslationStatus();
    // The list of languages, the current one selected.
    void FillLanguageList();

    // Runs the new-language dialog: the new code ("DE*") or empty. Tests put their own here.
    std::function<QString(QWidget *owner)> NewLanguageDialog;

    // Handlers, public for the tests that drive them as the buttons and the grid do.
    void SaveLanguage();
    void grLangChanged();
    void grLangGetCellColor(int ACol, int ARow, TColor &Color) const;
    void lbLanguageClick();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void FrameResize();

    TFloatGrid *grLang() const { return fGrid; }
    QListWidget *lbLanguage() const { return fList; }
    QPushButton *Button1() const { return fApply; }
    QLabel *lblLanguage() const { return fLanguageLabel; }
    QLabel *lbTranslator() const { return fTranslatorLabel; }
    QLabel *lbVersion() const { return fVersionLabel; }
    QLabel *lbStatus() const { return fStatusLabel; }
    QProgressBar *pgbStatus() const { return fStatusBar; }
    // The bar's error state: at or below 80 % translated.
    bool StatusBarInError() const { return fStatusError; }

    // The text a translation cell holds as it goes into the file: line breaks become the file's
    // own marker, so that a break never splits the line.
    static QString CellTextForFile(const QString &text);

    // The percentage as the status shows it: one decimal in the locale, "n.a." without rows.
    static QString PercentageText(int rows, int untranslated);

public Q_SLOTS:
    void reject() override;
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    // The buttons' captions in the loaded language.
    void translateCaptions();
    bool isUntranslated(int row) const;
    // Asks before unsaved edits are dropped: true when the caller may go on.
    bool confirmDropEdits();
    void selectLanguageItem(const QString &name);

    QString fLanguage;
    // The program's language when the editor opened: loaded again when it closes.
    QString fProgramLanguage;
    TAeroPanel *fPanel = nullptr;
    QPushButton *fApply = nullptr;
    QPushButton *fNewLanguage = nullptr;
    QPushButton *fMail = nullptr;
    QPushButton *fCopy = nullptr;
    QPushButton *fPaste = nullptr;
    QLabel *fLanguageLabel = nullptr;
    QLabel *fTranslatorLabel = nullptr;
    QLabel *fVersionLabel = nullptr;
    QLabel *fStatusLabel = nullptr;
    QLabel *fClipboardHeading = nullptr;
    QPlainTextEdit *fMemo = nullptr;
    QProgressBar *fStatusBar = nullptr;
    QListWidget *fList = nullptr;
    TFloatGrid *fGrid = nullptr;
    QMenuBar *fMenu = nullptr;
    bool fStatusError = false;
    // Set while the list's selection is put back, so that it starts no switch.
    bool fSelecting = false;
};
