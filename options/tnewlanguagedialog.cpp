/*
 * Asks for a language code and a template, and writes a new language file from them. The two combo
 * boxes follow each other: a change in one looks for the entry with the same two-letter code in
 * the other and selects it with signals blocked. Nothing touches the disk until the dialog is
 * accepted; then Execute gathers the content, asks before replacing a file, and writes it. It
 * returns the code with a star, or an empty string whenever no file was written.
 */
#include "options/tnewlanguagedialog.h"

#include "controls/taeropanel.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/settingsfiles.h"
#include "foundation/ui/widemessagedlg.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringEncoder>

namespace {

constexpr int kNewLanguageCaption = 40553;
constexpr int kNewLanguageTemplate = 40554;
constexpr int kNewLanguageCode = 40555;
constexpr int kNewLanguageOverwrite = 40556;
constexpr int kNewLanguageNoTemplate = 40557;
constexpr int kNewLanguageOk = 40200;
constexpr int kNewLanguageCancel = 40172;
constexpr int kNewLanguageCannotRead = 40379;
constexpr int kNewLanguageCannotWrite = 40378;

// Only the plain letters A to Z count. QChar::isLetter would also accept accented and non-Latin
// letters, and the code is later passed to GetLanguageFileName.
bool isCodeLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

TNewLanguageDialog::TNewLanguageDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("NewLanguageDialog"));
    setWindowTitle(QStringLiteral("Create new language file"));
    setFixedSize(ScaleForDpi(377), ScaleForDpi(172));

    Heading = new TAeroPanel(this);
    Heading->setObjectName(QStringLiteral("Heading"));
    Heading->setGeometry(ScaleForDpi(8), ScaleForDpi(8), ScaleForDpi(361), ScaleForDpi(36));
    Heading->SetColor(RGBColor(205, 206, 179));
    Heading->SetFontColor(RGBColor(255, 255, 255));
    QFont bold = Heading->font();
    bold.setBold(true);
    Heading->setFont(bold);
    Heading->SetCaption(windowTitle());

    pnlTarget = new TAeroPanel(this);
    pnlTarget->setObjectName(QStringLiteral("pnlTarget"));
    pnlTarget->SetAeroStyle(asGlass);
    pnlTarget->setGeometry(ScaleForDpi(8), ScaleForDpi(52), ScaleForDpi(361), ScaleForDpi(76));
    Label1 = new QLabel(QStringLiteral("Use template"), pnlTarget);
    Label1->setGeometry(ScaleForDpi(16), ScaleForDpi(10), ScaleForDpi(145), ScaleForDpi(16));
    cbTemplates = new QComboBox(pnlTarget);
    cbTemplates->setObjectName(QStringLiteral("cbTemplates"));
    cbTemplates->setGeometry(ScaleForDpi(16), ScaleForDpi(30), ScaleForDpi(145), ScaleForDpi(24));
    Label3 = new QLabel(QStringLiteral("Language code"), pnlTarget);
    Label3->setGeometry(ScaleForDpi(200), ScaleForDpi(10), ScaleForDpi(145), ScaleForDpi(16));
    cbCode = new QComboBox(pnlTarget);
    cbCode->setObjectName(QStringLiteral("cbCode"));
    cbCode->setGeometry(ScaleForDpi(200), ScaleForDpi(30), ScaleForDpi(145), ScaleForDpi(24));
    Label1->setBuddy(cbTemplates);
    Label3->setBuddy(cbCode);

    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(ScaleForDpi(213), ScaleForDpi(138), ScaleForDpi(75), ScaleForDpi(25));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(ScaleForDpi(294), ScaleForDpi(138), ScaleForDpi(75), ScaleForDpi(25));
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    connect(cbCode, &QComboBox::currentIndexChanged, this, &TNewLanguageDialog::cbCodeChange);
    connect(
        cbTemplates, &QComboBox::currentIndexChanged, this, &TNewLanguageDialog::cbTemplatesChange);
    // Comes last because FormCreate fills the combo boxes and registers the dialog for
    // translation, and Translate writes to the heading, labels and buttons, which must exist by
    // then.
    FormCreate();
}

TNewLanguageDialog::~TNewLanguageDialog()
{
    FormDestroy();
}

// Accepts a line only when its first equals sign is the third character and two plain letters
// stand before it. "de=German" gives "de"; "deu=German", a line without an equals sign and an
// empty line give an empty string. The position test comes first, so at(0) and at(1) are never
// read from a shorter line.
QString TNewLanguageDialog::CodeOfLine(const QString &line)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals != 2 || !isCodeLetter(line.at(0)) || !isCodeLetter(line.at(1)))
        return {};
    return line.left(2);
}

QString TNewLanguageDialog::CodeOfTemplate(const QString &fileName)
{
    // Skips the five characters of "lang_", so "lang_de.ini" gives "de" and a longer name such as
    // "lang_pt-BR.ini" gives "pt". A one-letter name gives a letter and a dot, which matches no
    // code.
    return fileName.mid(5, 2);
}

void TNewLanguageDialog::FormCreate()
{
    RegisterTranslatable(this, true);
    fLanguageFolder = QDir(GetLanguageFolder()).filePath(QStringLiteral("Languages"));

    {
        const QSignalBlocker blocker(cbCode);
        QStringList lines;
        // If the list cannot be read, cbCode stays empty with index -1, and Execute then returns
        // without writing.
        if (ReadLanguageLines(QDir(fLanguageFolder).filePath(QStringLiteral("Codes.ini")), lines)) {
            for (const QString &line : std::as_const(lines)) {
                if (!CodeOfLine(line).isEmpty())
                    cbCode->addItem(line);
            }
        }
        cbCode->setCurrentIndex(cbCode->count() > 0 ? 0 : -1);
    }

    // Without the blocker, filling the list would change the language code: the first file becomes
    // current at index 0, inserting the entry above it moves it to index 1, and cbTemplatesChange
    // would take that for a choice of template.
    const QSignalBlocker blocker(cbTemplates);
    cbTemplates->clear();
    cbTemplates->addItems(QDir(fLanguageFolder)
                              .entryList({QStringLiteral("lang_*.ini")},
                                         QDir::Files | QDir::Hidden,
                                         QDir::Name | QDir::IgnoreCase));
    // Index 0 is reserved for working without a template. The handlers, newContent and Translate
    // all rely on it, so files start at index 1.
    cbTemplates->insertItem(0, GetLangText(kNewLanguageNoTemplate));
    cbTemplates->setCurrentIndex(0);
}

void TNewLanguageDialog::FormDestroy()
{
    UnregisterTranslatable(this);
}

void TNewLanguageDialog::Translate()
{
    setWindowTitle(GetLangText(kNewLanguageCaption));
    Heading->SetCaption(GetLangText(kNewLanguageCaption));
    Label1->setText(GetLangText(kNewLanguageTemplate));
    Label3->setText(GetLangText(kNewLanguageCode));
    Button1->setText(GetLangText(kNewLanguageOk));
    Button2->setText(GetLangText(kNewLanguageCancel));
    // The count is tested because the list is empty until FormCreate has filled it, and FormCreate
    // registers the dialog before that.
    if (cbTemplates->count() > 0)
        cbTemplates->setItemText(0, GetLangText(kNewLanguageNoTemplate));
}

// When no template has the chosen code, the current template stays. This lets a language start
// from another one's file: pick "lang_de.ini" first, which sets the code to "de", then pick a code
// that has no template of its own.
void TNewLanguageDialog::cbCodeChange()
{
    const QString code = CodeOfLine(cbCode->currentText());
    if (code.isEmpty())
        return;
    for (int i = 1; i < cbTemplates->count(); ++i) {
        if (CodeOfTemplate(cbTemplates->itemText(i)).compare(code, Qt::CaseInsensitive) == 0) {
            // Unblocked, cbTemplatesChange would answer by selecting the first line with this
            // code, and so move the user's choice if the list holds the code twice.
            const QSignalBlocker blocker(cbTemplates);
            cbTemplates->setCurrentIndex(i);
            return;
        }
    }
}

void TNewLanguageDialog::cbTemplatesChange()
{
    // Neither the entry without a template (0) nor an empty list (-1) says anything about the
    // code, so cbCode is left alone.
    if (cbTemplates->currentIndex() <= 0)
        return;
    const QString code = CodeOfTemplate(cbTemplates->currentText());
    for (int i = 0; i < cbCode->count(); ++i) {
        if (CodeOfLine(cbCode->itemText(i)).compare(code, Qt::CaseInsensitive) == 0) {
            const QSignalBlocker blocker(cbCode);
            cbCode->setCurrentIndex(i);
            return;
        }
    }
}

// Fills lines with the template's lines as read, or without a template with a single starting
// line. A failed read is reported here, so the caller only has to give up.
bool TNewLanguageDialog::newContent(QStringList &lines)
{
    if (cbTemplates->currentIndex() > 0) {
        const QString fileName = QDir(fLanguageFolder).filePath(cbTemplates->currentText());
        if (ReadLanguageLines(fileName, lines))
            return true;
        WideMessageDlg(FormatLangArg(GetLangText(kNewLanguageCannotRead), fileName),
                       TMsgDlgType::mtError,
                       {mbOK},
                       0,
                       this);
        return false;
    }
    const QString line = cbCode->currentText();
    // Takes the text after the equals sign: "de=German" becomes "Language=German". Execute has
    // already made sure that the line has a valid code.
    lines = {QStringLiteral("Language=") + line.mid(line.indexOf(u'=') + 1)};
    return true;
}

QString TNewLanguageDialog::Execute()
{
    if (exec() != QDialog::Accepted)
        return {};
    const QString code = CodeOfLine(cbCode->currentText());
    if (cbCode->currentIndex() < 0 || code.isEmpty())
        return {};
    // The content is read in full before the overwrite question and the write, so an unreadable
    // template leaves the disk untouched.
    QStringList lines;
    if (!newContent(lines))
        return {};

    // For "de" this is "DE*". The same string selects the target file and goes back to the caller,
    // so both refer to the same language.
    const QString result = code.toUpper() + u'*';
    // An existing user file of the code is found whatever the case of its name, so the new
    // language replaces it instead of lying beside it under a second name.
    const QString target = GetLanguageFileName(result);
    if (QFileInfo::exists(target)
        && WideMessageDlg(GetLangText(kNewLanguageOverwrite),
                          TMsgDlgType::mtConfirmation,
                          {mbYes, mbNo},
                          0,
                          this)
               != mrYes)
        return {};

    QString text;
    // Each line gets its line end, the last one included.
    for (const QString &line : std::as_const(lines))
        text += line + QStringLiteral("\r\n");
    // The byte order mark has to be asked for, as naming Utf16LE alone writes none. The encoder
    // puts it before the first text it encodes, so the whole file is encoded in one call.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // Creates the missing folders of the path; if that fails, the save below fails too and reports
    // it.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Replaced in one step: a failed write leaves the user's earlier language as it was.
    QString error;
    if (!SaveFileReplacing(target, encoder.encode(text), &error)) {
        WideMessageDlg(FormatLangArg(GetLangText(kNewLanguageCannotWrite), target) + u'\n' + error,
                       TMsgDlgType::mtError,
                       {mbOK},
                       0,
                       this);
        return {};
    }
    return result;
}
