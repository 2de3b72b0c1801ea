/*
 * Collects how a self-extracting archive is to behave: extract to a folder or run a file, with an
 * about text and an optional icon. Two radio buttons choose the mode, and their handlers enable
 * the controls of one and disable those of the other; disabled controls keep their contents.
 * Values reads everything at once, together with IconFile, which has no field of its own and is
 * filled by the file dialog behind SpeedButton1. The names and the about text are held to their
 * limits during editing.
 */
#include "specialops/ui/tsfxform.h"

#include "foundation/languages.h"
#include "specialops/sfxstub/sfxlayout.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>

namespace sfxform {

constexpr int kTextHint = 40394;
constexpr int kTextExtractFolder = 40395;
constexpr int kTextAbout = 40396;
constexpr int kTextRunFile = 40397;
constexpr int kTextAutorun = 40398;
constexpr int kTextExtract = 40399;
constexpr int kTextCurrentFolder = 40400;
constexpr int kTextReadme = 40401;
constexpr int kTextIcon = 40402;
constexpr int kTextAutostart = 40403;
// The two names fit the action field after its two mode characters.
constexpr int kNameLimit = 55;
// Compared with QString::size() in limitAboutText, so it counts UTF-16 units.
constexpr int kAboutLimit = int(sfxlayout::kAboutWidth);

} // namespace sfxform

TSFXForm::TSFXForm(QWidget *parent)
    : TOperationOptionsFrame(parent)
{
    using namespace sfxform;
    setObjectName(QStringLiteral("TSFXForm"));
    const auto named = [](QWidget *widget, const char *name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    // A default-constructed set of values supplies the starting texts, so the form and the struct
    // agree on them.
    const TSFXFrameValues defaults;
    Edit2 = new QLineEdit(defaults.Autorunfile, this);
    named(Edit2, "Edit2");
    // Also cuts a text already in the field, so the default obeys the limit too.
    Edit2->setMaxLength(kNameLimit);
    RadioButton1 = new QRadioButton(this);
    named(RadioButton1, "RadioButton1");
    RadioButton2 = new QRadioButton(this);
    named(RadioButton2, "RadioButton2");
    Edit3 = new QLineEdit(defaults.Extractdir, this);
    named(Edit3, "Edit3");
    Edit3->setMaxLength(kNameLimit);
    CheckBox1 = new QCheckBox(this);
    named(CheckBox1, "CheckBox1");
    CheckBox2 = new QCheckBox(this);
    named(CheckBox2, "CheckBox2");
    Edit4 = new QPlainTextEdit(this);
    named(Edit4, "Edit4");
    Edit4->setLineWrapMode(QPlainTextEdit::NoWrap);
    Edit4->setTabChangesFocus(true);
    // Four lines of the font plus 10 pixels: with a line spacing of 16 that is 74.
    Edit4->setFixedHeight(Edit4->fontMetrics().lineSpacing() * 4 + 10);
    CheckBox3 = new QCheckBox(this);
    named(CheckBox3, "CheckBox3");
    CheckBox4 = new QCheckBox(this);
    named(CheckBox4, "CheckBox4");
    Bevel3 = new QFrame(this);
    named(Bevel3, "Bevel3");
    Bevel3->setFrameShape(QFrame::HLine);
    Bevel3->setFrameShadow(QFrame::Sunken);
    Label3 = new QLabel(this);
    named(Label3, "Label3");
    Label3->setBuddy(Edit3);
    Label4 = new QLabel(this);
    named(Label4, "Label4");
    Label4->setBuddy(Edit4);
    Label2 = new QLabel(this);
    named(Label2, "Label2");
    Label2->setBuddy(Edit2);
    SpeedButton1 = new QToolButton(this);
    named(SpeedButton1, "SpeedButton1");
    SpeedButton1->setText(QStringLiteral("..."));

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    const int indent = 20;
    int row = 0;
    layout->addWidget(RadioButton2, row++, 0, 1, 3);
    layout->addWidget(Label3, row, 0, Qt::AlignRight);
    layout->addWidget(Edit3, row++, 1, 1, 2);
    layout->addWidget(CheckBox1, row++, 1, 1, 2);
    layout->addWidget(CheckBox2, row++, 1, 1, 2);
    layout->addWidget(RadioButton1, row++, 0, 1, 3);
    layout->addWidget(Label2, row, 0, Qt::AlignRight);
    layout->addWidget(Edit2, row++, 1, 1, 2);
    layout->addWidget(CheckBox4, row++, 1, 1, 2);
    layout->addWidget(Bevel3, row++, 0, 1, 3);
    layout->addWidget(Label4, row, 0, Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(Edit4, row++, 1, 1, 2);
    layout->addWidget(CheckBox3, row, 1);
    layout->addWidget(SpeedButton1, row++, 2, Qt::AlignLeft);
    layout->setColumnMinimumWidth(0, indent);
    layout->setColumnStretch(1, 1);

    // The design's starting state: extract mode, the readme shown, no icon.
    RadioButton2->setChecked(true);
    CheckBox2->setChecked(defaults.Autostarttextfile);
    // Disabled directly, because RadioButton2 was checked before its handler was connected. These
    // are the controls of the autorun mode and the icon button, which waits for CheckBox3.
    Label2->setEnabled(false);
    Edit2->setEnabled(false);
    CheckBox4->setEnabled(false);
    SpeedButton1->setEnabled(false);

    // A switch of mode toggles both buttons, one on and one off. Only the one going on acts;
    // otherwise the handlers of both modes would run for one click and the later would win.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton1Click();
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton2Click();
    });
    // CheckBox1 is disabled in autorun mode, so a user's click on it comes only in extract mode
    // and can run that mode's handler.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { RadioButton2Click(); });
    connect(CheckBox3, &QCheckBox::toggled, this, [this] { CheckBox3Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(Edit4, &QPlainTextEdit::textChanged, this, [this] { limitAboutText(); });
    // The default way to pick an icon. It returns an empty string when the dialog is cancelled,
    // which SpeedButton1Click takes as no choice.
    ChooseIconFile = [](QWidget *owner) {
        QFileDialog dialog(owner, QStringLiteral("Browse for icon file"));
        dialog.setNameFilter(QStringLiteral("icon file (*.ico)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.selectFile(QStringLiteral("*.ico"));
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().constFirst()
                   : QString();
    };
    RegisterTranslatable(this, true);
}

TSFXForm::~TSFXForm()
{
    UnregisterTranslatable(this);
}

void TSFXForm::Translate()
{
    using namespace sfxform;
    setToolTip(GetLangText(kTextHint));
    Label3->setText(GetLangText(kTextExtractFolder));
    Label4->setText(GetLangText(kTextAbout));
    Label2->setText(GetLangText(kTextRunFile));
    RadioButton1->setText(GetLangText(kTextAutorun));
    RadioButton2->setText(GetLangText(kTextExtract));
    CheckBox1->setText(GetLangText(kTextCurrentFolder));
    CheckBox2->setText(GetLangText(kTextReadme));
    CheckBox3->setText(GetLangText(kTextIcon));
    CheckBox4->setText(GetLangText(kTextAutostart));
}

TSFXFrameValues TSFXForm::Values() const
{
    TSFXFrameValues values;
    // The chosen path stays in IconFile while the box is unchecked, so checking it again brings
    // the same icon back.
    values.IconFile = CheckBox3->isChecked() ? IconFile : QString();
    // The fields of both modes go out, even the disabled ones; Autorun tells which mode was
    // chosen.
    values.Autorun = RadioButton1->isChecked();
    values.Autorunfile = Edit2->text();
    values.Autostart = CheckBox4->isChecked();
    values.Extractdir = Edit3->text();
    values.Extracttocurrentdir = CheckBox1->isChecked();
    values.Autostarttextfile = CheckBox2->isChecked();
    values.Abouttext = Edit4->toPlainText();
    return values;
}

void TSFXForm::RadioButton1Click()
{
    // The icon button is left alone here, since its state depends on CheckBox3 and not on the
    // mode.
    Label2->setEnabled(true);
    Edit2->setEnabled(true);
    CheckBox4->setEnabled(true);
    CheckBox1->setEnabled(false);
    Label3->setEnabled(false);
    Edit3->setEnabled(false);
    CheckBox2->setEnabled(false);
}

void TSFXForm::RadioButton2Click()
{
    // Also the click of "extract to the current folder", which needs no folder then.
    Label2->setEnabled(false);
    Edit2->setEnabled(false);
    CheckBox4->setEnabled(false);
    CheckBox1->setEnabled(true);
    CheckBox2->setEnabled(true);
    Label3->setEnabled(!CheckBox1->isChecked());
    Edit3->setEnabled(!CheckBox1->isChecked());
    SpeedButton1->setEnabled(CheckBox3->isChecked());
}

void TSFXForm::CheckBox3Click()
{
    SpeedButton1->setEnabled(CheckBox3->isChecked());
}

void TSFXForm::SpeedButton1Click()
{
    if (!ChooseIconFile)
        return;
    const QString chosen = ChooseIconFile(this);
    // A cancelled dialog leaves the earlier icon in place.
    if (!chosen.isEmpty())
        IconFile = chosen;
}

void TSFXForm::limitAboutText()
{
    const QString text = Edit4->toPlainText();
    if (text.size() <= sfxform::kAboutLimit)
        return;
    // setPlainText emits textChanged, which would lead back here; the blocker keeps it to one
    // pass.
    const QSignalBlocker block(Edit4);
    // The cut takes the end of the text, wherever the edit was: a paste that is 5 units too long
    // loses the last 5 of the whole text.
    Edit4->setPlainText(text.left(sfxform::kAboutLimit));
    // setPlainText leaves the cursor at the start, so it is moved to the end.
    Edit4->moveCursor(QTextCursor::End);
}
