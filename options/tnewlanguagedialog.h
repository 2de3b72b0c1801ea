#pragma once

#include "foundation/itranslatable.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class TAeroPanel;

// Creates the file of a new user language: a copy of a template "lang_xx.ini" of the folder
// "Languages" below the shipped languages, or a language that holds only its display name. The
// codes offered come from "Codes.ini" in that folder (code=English name); a line whose code is not
// two letters is not offered, since the code becomes part of a file name. Choosing a code selects
// its template and choosing a template selects its code. Main thread only.
class TNewLanguageDialog : public QDialog, public ITranslatable
{
    Q_OBJECT
public:
    explicit TNewLanguageDialog(QWidget *parent = nullptr);
    ~TNewLanguageDialog() override;

    // Shows the dialog and creates the language file; the new code ("DE*") or empty when nothing
    // was made (cancelled, no code chosen, an overwrite declined, or the file could not be
    // written, which a message tells).
    QString Execute();
    void Translate() override;

    // The folder of "Codes.ini" and the templates.
    QString LanguageFolder() const { return fLanguageFolder; }
    // The code of a "Codes.ini" line (the text before its "=") when it is two letters, else empty.
    static QString CodeOfLine(const QString &line);
    // The code a template file stands for: the two characters after "lang_".
    static QString CodeOfTemplate(const QString &fileName);

    TAeroPanel *Heading = nullptr;
    TAeroPanel *pnlTarget = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *cbTemplates = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *cbCode = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

private:
    void FormCreate();
    void FormDestroy();
    void cbCodeChange();
    void cbTemplatesChange();
    // The new file's lines: the chosen template's, or the one "Language" line; false when the
    // template cannot be read (a message tells).
    bool newContent(QStringList &lines);

    QString fLanguageFolder;
};
