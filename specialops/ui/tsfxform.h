#pragma once

#include "foundation/itranslatable.h"
#include "operations/ui/toperationoptionsframe.h"
#include "specialops/specialopsframehooks.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;

// The self-extracting archive's page in the operation dialog: unpack into a folder (or the
// current one), showing the readme, or run a file after unpacking (asking first or not); the
// about text; an icon file. Starts in extract mode; the controls of the other mode are disabled.
// Main thread only.
class TSFXForm : public TOperationOptionsFrame, public ITranslatable
{
    Q_OBJECT

public:
    explicit TSFXForm(QWidget *parent = nullptr);
    ~TSFXForm() override;

    // The choices; the icon file only while "assign an icon" is ticked.
    TSFXFrameValues Values() const;
    void Translate() override;

    // The file chooser of the browse button; a test may answer in its place.
    std::function<QString(QWidget *parent)> ChooseIconFile;

    QLineEdit *Edit2 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QPlainTextEdit *Edit4 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QFrame *Bevel3 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label2 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QString IconFile;

private:
    void RadioButton1Click();
    void RadioButton2Click();
    void CheckBox3Click();
    void SpeedButton1Click();
    void limitAboutText();
};
