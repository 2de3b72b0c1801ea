/*
 * Lets the user translate the program's texts in a grid of key, English text and translation,
 * beside a list of languages. Choosing a language loads it as the program's current language and
 * rebuilds the grid; saving writes the changed rows back through the language functions and fills
 * the list again. The enabled state of the Apply button is the record of unsaved edits: edits and
 * pastes turn it on, a rebuild or a successful save turns it off, and leaving a language or the
 * dialog asks only while it is on. Because editing swaps the program's own language, the language
 * code found at construction is kept and loaded again when the dialog ends.
 */
#include "options/toptionpagelanguageform.h"

#include "controls/icons/thiresicon.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taeropanel.h"
#include "foundation/browserlauncher.h"
#include "foundation/dpiscaling.h"
#include "foundation/languageediting.h"
#include "foundation/languages.h"
#include "foundation/programversion.h"
#include "foundation/ui/widemessagedlg.h"
#include "grid/tfloatgrid.h"
#include "grid/tinplaceedit.h"
#include "options/tnewlanguagedialog.h"
#include "options/translatorclipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

const QString TOptionPageLanguageForm::WebTranslatorAddress
    = QStringLiteral("https://www.deepl.com/translator");
const QString TOptionPageLanguageForm::TranslatorsMailAddress
    = QStringLiteral("translators@zelvo.example.org");

namespace {

// The highest key accepted as a text id, itself included: a row with key 100000 is shown, 100001
// is left out with a warning.
constexpr int kMaxTextId = 100000;
// The status bar counts in thousandths of the rows, so 1000 is a complete translation.
constexpr int kBarMaximum = 1000;
// At or below this many thousandths the bar shows its error state.
constexpr int kBarErrorLimit = 800;
constexpr TColor kUntranslatedColor = 0xE0E0E0;
// Red 64, green 0, blue 64 in the grid's blue-green-red order.
constexpr TColor kReadOnlyColor = 0x400040;
constexpr TColor kStringColor = 125;

// Asked before another language is shown and also before the dialog closes, as both go through
// confirmDropEdits.
const char *const kSwitchQuestion = "Translation has been changed, save changes?";
const char *const kPasteQuestion
    = "The translated lines on the clipboard will be pasted into the translation, continue?";
const char *const kClipboardHelp
    = "1. Select the rows to translate in the table.\n"
      "2. Press \"Copy to clipboard\": the English texts are copied and the web translator "
      "opens.\n"
      "3. Paste them into the web translator, then copy the whole translation.\n"
      "4. Press \"Paste from clipboard\": the translated texts go into their rows.";

// Splits a "key=value" line at its first equals sign, so "12=a=b" gives the key "12" and the value
// "a=b". A line without the sign gives an empty key and leaves *value as it was; a line that
// starts with the sign also gives an empty key, but does set *value.
QString lineKey(const QString &line, QString *value = nullptr)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return {};
    if (value)
        *value = line.mid(eq + 1);
    return line.left(eq);
}

// The list's items: the glyph, then the name.
class TLanguageItemDelegate : public QStyledItemDelegate
{
public:
    // The glyph is fetched once here and then drawn for each item; when the library has no such
    // icon the pixmap stays null and paint draws the name alone.
    explicit TLanguageItemDelegate(QObject *parent)
        : QStyledItemDelegate(parent)
    {
        if (THiResIcon *icon = GlobalIconLibrary()->GetIcon(QStringLiteral("TextEdit"), ic16))
            fGlyph = QPixmap::fromImage(icon->Handle());
    }

    // Draws the whole item without the base class, so anything the style would normally add, such
    // as a focus frame, does not appear. The text starts at a scaled 20 pixels whether or not
    // there is a glyph, which keeps the names aligned.
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &palette = option.palette;
        painter->fillRect(option.rect,
                          selected ? palette.brush(QPalette::Highlight)
                                   : palette.brush(QPalette::Base));
        if (!fGlyph.isNull())
            painter->drawPixmap(option.rect.left() + 2, option.rect.top(), fGlyph);
        painter->setPen(selected ? palette.color(QPalette::HighlightedText)
                                 : palette.color(QPalette::Text));
        const QRect text = option.rect.adjusted(ScaleForDpi(20), 2, 0, 0);
        painter->drawText(text,
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
    }

    // Only the height is replaced. It is the same for each item, which the list relies on because
    // it is set to uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), ScaleForDpi(18)};
    }

private:
    QPixmap fGlyph;
};

} // namespace

// The program's language code must be taken here, before SetLanguage loads another one, since done
// compares against it to restore the language. The dialog deletes itself when it closes, so it has
// to be created with new and its pointer must not be used afterwards.
TOptionPageLanguageForm::TOptionPageLanguageForm(QWidget *owner)
    : QDialog(owner)
    , fProgramLanguage(GetCurrentLanguageCode())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("OptionPageLanguageForm"));
    // Kept as a replaceable function that returns the code of the new language; Button2Click takes
    // an empty code to mean that there is nothing to list.
    NewLanguageDialog = [](QWidget *dialogOwner) {
        TNewLanguageDialog dialog(dialogOwner);
        return dialog.Execute();
    };
    // Fixed English like the form's other designed captions (see the report of Translate).
    setWindowTitle(QStringLiteral("Translation editor"));
    buildControls();
    resize(ScaleForDpi(1048), ScaleForDpi(577));
    if (owner) {
        const QWidget *top = owner->window();
        // Centres the dialog over the owner's window. rect() has to hold the final size by now, so
        // the resize comes first.
        move(top->geometry().center() - rect().center());
    }
}

TOptionPageLanguageForm::~TOptionPageLanguageForm() = default;

// Builds the panel with buttons, status and clipboard help above the language list and the grid.
// The signals are connected last, when the controls their slots use exist. No language is loaded
// here: the grid gets its rows from Translate.
void TOptionPageLanguageForm::buildControls()
{
    auto *root = new QVBoxLayout(this);
    const int margin = ScaleForDpi(5);
    root->setContentsMargins(margin, 0, margin, margin);
    root->setSpacing(margin);

    fMenu = new QMenuBar(this);
    fMenu->addMenu(QStringLiteral("File"));
    root->setMenuBar(fMenu);

    fPanel = new TAeroPanel(this);
    fPanel->setObjectName(QStringLiteral("Panel1"));
    fPanel->setFixedHeight(ScaleForDpi(112));
    auto *panelLayout = new QHBoxLayout(fPanel);
    panelLayout->setContentsMargins(margin, margin, margin, margin);

    auto *buttons = new QVBoxLayout;
    auto makeButton = [this](const QString &name, const QString &caption) {
        auto *button = new QPushButton(caption, fPanel);
        button->setObjectName(name);
        // Enter belongs to the grid: it moves to the next row.
        button->setAutoDefault(false);
        button->setFixedSize(ScaleForDpi(150), ScaleForDpi(25));
        return button;
    };
    fApply = makeButton(QStringLiteral("Button1"), QStringLiteral("Apply"));
    // Off means that there are no unsaved edits; confirmDropEdits reads this state, so enabling
    // the button for another reason would bring up its question.
    fApply->setEnabled(false);
    fNewLanguage = makeButton(QStringLiteral("Button2"), QStringLiteral("Create new language"));
    fMail = makeButton(QStringLiteral("Button3"), QStringLiteral("Mail us your translation"));
    buttons->addWidget(fApply);
    buttons->addWidget(fNewLanguage);
    buttons->addWidget(fMail);
    buttons->addStretch();
    panelLayout->addLayout(buttons);

    auto *status = new QVBoxLayout;
    auto makeLabel = [this](const QString &name) {
        auto *label = new QLabel(fPanel);
        label->setObjectName(name);
        return label;
    };
    fLanguageLabel = makeLabel(QStringLiteral("lblLanguage"));
    QFont bold = fLanguageLabel->font();
    bold.setBold(true);
    fLanguageLabel->setFont(bold);
    fTranslatorLabel = makeLabel(QStringLiteral("lbTranslator"));
    fVersionLabel = makeLabel(QStringLiteral("lbVersion"));
    fStatusLabel = makeLabel(QStringLiteral("lbStatus"));
    fStatusBar = new QProgressBar(fPanel);
    fStatusBar->setObjectName(QStringLiteral("pgbStatus"));
    fStatusBar->setRange(0, kBarMaximum);
    fStatusBar->setTextVisible(false);
    fStatusBar->setFixedHeight(ScaleForDpi(14));
    status->addWidget(fLanguageLabel);
    status->addWidget(fTranslatorLabel);
    status->addWidget(fVersionLabel);
    status->addWidget(fStatusLabel);
    status->addWidget(fStatusBar);
    status->addStretch();
    panelLayout->addLayout(status, 1);

    auto *clipboard = new QGridLayout;
    fClipboardHeading = makeLabel(QStringLiteral("lblClipboard"));
    fClipboardHeading->setText(QStringLiteral("Translating with a web translator"));
    fClipboardHeading->setFont(bold);
    fMemo = new QPlainTextEdit(fPanel);
    fMemo->setObjectName(QStringLiteral("Memo1"));
    fMemo->setReadOnly(true);
    fMemo->setFrameShape(QFrame::NoFrame);
    fMemo->setPlainText(QString::fromLatin1(kClipboardHelp));
    QPalette memoPalette = fMemo->palette();
    // The read-only help takes the button colour as its background, so that it looks like a part
    // of the panel and not like an input field.
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    fMemo->setPalette(memoPalette);
    fMemo->setFocusPolicy(Qt::NoFocus);
    fCopy = makeButton(QStringLiteral("JvImgBtn1"), QStringLiteral("Copy to clipboard"));
    fPaste = makeButton(QStringLiteral("JvImgBtn2"), QStringLiteral("Paste from clipboard"));
    clipboard->addWidget(fClipboardHeading, 0, 0, 1, 2);
    clipboard->addWidget(fMemo, 1, 0, 2, 1);
    clipboard->addWidget(fCopy, 1, 1);
    clipboard->addWidget(fPaste, 2, 1, Qt::AlignTop);
    panelLayout->addLayout(clipboard, 2);
    root->addWidget(fPanel);

    auto *body = new QHBoxLayout;
    body->setSpacing(margin);
    fList = new QListWidget(this);
    fList->setObjectName(QStringLiteral("lbLanguage"));
    fList->setFixedWidth(ScaleForDpi(148));
    fList->setUniformItemSizes(true);
    fList->setItemDelegate(new TLanguageItemDelegate(fList));
    body->addWidget(fList);

    fGrid = new TFloatGrid(this);
    fGrid->setObjectName(QStringLiteral("grLang"));
    fGrid->SetFormatType(ftColumn);
    fGrid->SetFormats(QStringList{QStringLiteral("r$"), QStringLiteral("r$"), QStringLiteral("$")});
    // Column 0 holds the key, column 1 the English text and column 2 the translation. Row 0 holds
    // the headers, which is why the loops over the texts start at row 1 and the number of texts is
    // RowCount() - 1.
    fGrid->SetColCount(3);
    fGrid->SetFixedCols(1);
    fGrid->SetFixedRows(1);
    fGrid->SetColumnHeaders({QString(), QStringLiteral("English"), QStringLiteral("Translation")});
    fGrid->SetDefaultRowHeight(ScaleForDpi(16));
    fGrid->SetFixedHeight(ScaleForDpi(16));
    fGrid->SetFixedWidth(ScaleForDpi(64));
    // Each row belongs to the key in its first column, and Save writes by that key, so the user
    // may not add or delete rows or columns.
    fGrid->SetMayAddDelRows(false);
    fGrid->SetMayAddDelCols(false);
    fGrid->SetMayEdit(true);
    fGrid->SetNextCellOnEnter(true);
    fGrid->SetMakeChangedBold(true);
    fGrid->SetReadOnlyColor(kReadOnlyColor);
    fGrid->SetReadOnlyColorFixed(kReadOnlyColor);
    fGrid->SetStringColor(kStringColor);
    fGrid->SetClearDataOnSizeChange(true);
    fGrid->SetBorderStyle(false);
    // A typed key marks its row at once; a finished edit reports again.
    fGrid->SetOnChanged([this](TFloatGrid *) { grLangChanged(); });
    fGrid->SetOnChange([this](TFloatGrid *) { grLangChanged(); });
    fGrid->SetOnGetCellColor([this](TFloatGrid *, int col, int row, TColor &color) {
        grLangGetCellColor(col, row, color);
    });
    // The form has to hear of the grid's own resizing to divide the text columns again; see
    // eventFilter.
    fGrid->installEventFilter(this);
    body->addWidget(fGrid, 1);
    root->addLayout(body, 1);

    connect(fApply, &QPushButton::clicked, this, &TOptionPageLanguageForm::SaveLanguage);
    connect(fNewLanguage, &QPushButton::clicked, this, &TOptionPageLanguageForm::Button2Click);
    connect(fMail, &QPushButton::clicked, this, &TOptionPageLanguageForm::Button3Click);
    connect(fCopy, &QPushButton::clicked, this, &TOptionPageLanguageForm::Button4Click);
    connect(fPaste, &QPushButton::clicked, this, &TOptionPageLanguageForm::Button5Click);
    // The signal also fires when code moves the current row. Without the fSelecting check, filling
    // the list or marking an item would load a language and could ask about unsaved edits.
    connect(fList, &QListWidget::currentRowChanged, this, [this] {
        if (!fSelecting)
            lbLanguageClick();
    });
}

// Takes a language's name, not its code, and makes it the program's current language. Edits in the
// grid are dropped without a question, because Translate rebuilds the rows; a caller that must
// protect them calls confirmDropEdits first, as lbLanguageClick does.
void TOptionPageLanguageForm::SetLanguage(const QString &value)
{
    fLanguage = value;
    LoadLanguageByName(value, QStringLiteral("EN"), false);
    // The list marks the language shown, also when it was filled before the language loaded.
    selectLanguageItem(value);
    Translate();
}

// Sets the three captions that come from the loaded language. Save calls it too, since these very
// texts may be among the ones just edited.
void TOptionPageLanguageForm::translateCaptions()
{
    fApply->setText(GetLangText(41364));
    fNewLanguage->setText(GetLangText(40559));
    fMail->setText(GetLangText(40560));
}

// Rebuilds the grid from the default language's lines, which decide the rows and their order, and
// puts the current language's text beside each. It ends with no row marked as changed and Apply
// off.
void TOptionPageLanguageForm::Translate()
{
    translateCaptions();

    fGrid->HideEditor();
    fGrid->ClearUpdate();
    QStringList defaults;
    QStringList edited;
    AssignLanguageStrings(defaults, true);
    AssignLanguageStrings(edited, false);
    QString translator;
    // The translator's name has no numeric id to look it up by, so it is searched for in the
    // current language's own lines, ignoring case. Without such a line the cell stays empty.
    for (const QString &line : std::as_const(edited)) {
        QString value;
        if (lineKey(line, &value).compare(u"translator", Qt::CaseInsensitive) == 0) {
            translator = value;
            break;
        }
    }

    // The lock count is raised by one here and lowered by one after the loop, so a lock held by a
    // caller stays in force. Nothing between the two may return early.
    fGrid->SetLockCount(fGrid->LockCount() + 1);
    // Empty the rows first: the grid clears what its shrinking drops, not what stays.
    fGrid->SetRowCount(1);
    // Room for the header and every line, as the number of usable lines is not known yet. With 5
    // lines of which one is dropped, the grid gets 6 rows, row ends at 5, and the call after the
    // loop cuts it to the header and 4 texts.
    fGrid->SetRowCount(int(defaults.size()) + 1);
    int row = 1;
    for (const QString &line : std::as_const(defaults)) {
        QString value;
        const QString key = lineKey(line, &value);
        if (key.isEmpty())
            continue;
        bool isNumber = false;
        // Decides the kind of line: a number within range is a text id, a number outside it is
        // reported and dropped, and of the other keys only "translator" gets a row. A number too
        // large for an int fails the conversion and is dropped without a warning.
        const int id = key.toInt(&isNumber);
        QString text;
        if (isNumber) {
            if (id < 0 || id > kMaxTextId) {
                qWarning("The default language's key %s lies outside the text ids; it is left out",
                         qUtf8Printable(key));
                continue;
            }
            text = GetLangRawText(id);
        } else if (key.compare(u"translator", Qt::CaseInsensitive) == 0) {
            text = translator;
        } else {
            continue;
        }
        fGrid->SetCells(0, row, key);
        fGrid->SetCells(1, row, value);
        fGrid->SetCells(2, row, text);
        ++row;
    }
    fGrid->SetRowCount(row);
    fGrid->SetLockCount(fGrid->LockCount() - 1);
    // Cleared again after filling, so that the texts just loaded do not count as the user's
    // changes in Save.
    fGrid->ClearUpdate();
    FrameResize();
    UpdateTranslationStatus();
    // Comes last, so that no change reported while the grid was being filled leaves the button on.
    fApply->setEnabled(false);
}

// The comparison is exact, so a word that is rightly the same in both languages counts as
// untranslated, while an emptied translation of a non-empty text counts as translated. The status
// and the grey row colour both follow this rule.
bool TOptionPageLanguageForm::isUntranslated(int row) const
{
    return fGrid->Cells(1, row) == fGrid->Cells(2, row);
}

// Gives one decimal in the default locale's format: 3 rows with 1 untranslated give 66.7%, or
// 66,7% where the comma is used. Zero rows give "n.a." and so avoid a division by zero.
QString TOptionPageLanguageForm::PercentageText(int rows, int untranslated)
{
    if (rows <= 0)
        return QStringLiteral("n.a.");
    return QLocale().toString(double(rows - untranslated) * 100.0 / rows, 'f', 1) + u'%';
}

// Counts the untranslated rows afresh and also decides whether the grid may be edited, so it must
// run after each change of fLanguage or of the rows.
void TOptionPageLanguageForm::UpdateTranslationStatus()
{
    const int rows = fGrid->RowCount() - 1;
    int untranslated = 0;
    for (int r = 1; r <= rows; ++r) {
        if (isUntranslated(r))
            ++untranslated;
    }
    fLanguageLabel->setText(QStringLiteral("Language: %1").arg(fLanguage));
    int position = 0;
    // English is the text the others are compared with: it cannot be edited, and its bar is full
    // although each of its rows would count as untranslated.
    if (fLanguage == GetLanguageNameOfCode(QStringLiteral("EN"))) {
        fGrid->SetMayEdit(false);
        fTranslatorLabel->setText(QStringLiteral("Translator: %1").arg(u"Mirel VizovAvove"));
        fVersionLabel->setText(QStringLiteral("Version: %1").arg(GetProgramVersion()));
        fStatusLabel->setText(QStringLiteral("Percentage translated: n.a."));
        position = kBarMaximum;
    } else {
        fGrid->SetMayEdit(true);
        fTranslatorLabel->setText(QStringLiteral("Translator: %1").arg(GetLanguageTranslator()));
        fVersionLabel->setText(QStringLiteral("Version: %1").arg(GetLanguageVersion()));
        fStatusLabel->setText(
            QStringLiteral("Percentage translated: %1").arg(PercentageText(rows, untranslated)));
        // Without rows there is nothing translated to show.
        if (rows > 0)
            position = int(std::lround(double(rows - untranslated) * kBarMaximum / rows));
    }
    fStatusBar->setValue(position);
    // The limit itself is still an error: 10 rows with 2 untranslated give 800 and the error
    // state, with 1 untranslated 900 and the normal one. A translation without rows stays at 0 and
    // shows the error state as well.
    fStatusError = position <= kBarErrorLimit;
    // The normal colour is read from the application's palette, because the bar's own palette may
    // still hold the red of the previous language.
    QPalette palette = fStatusBar->palette();
    palette.setColor(QPalette::Highlight,
                     fStatusError ? QColor(Qt::red)
                                  : QApplication::palette().color(QPalette::Highlight));
    fStatusBar->setPalette(palette);
}

// Puts a cell's text on one line by writing each line break as a backslash and the letter n. The
// pattern tries the pair of carriage return and line feed first, so a Windows line break becomes
// one such mark and not two.
QString TOptionPageLanguageForm::CellTextForFile(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QString result = text;
    return result.replace(breaks, QStringLiteral("\\n"));
}

// Asks, then writes the changed rows. It returns false only when writing failed; nothing to save
// and the answer No both return true, so confirmDropEdits lets the user go on in these cases.
bool TOptionPageLanguageForm::Save()
{
    fGrid->HideEditor();
    QList<int> changed;
    for (int r = 1; r < fGrid->RowCount(); ++r) {
        if (fGrid->GetBoolList(r, 1))
            changed << r;
    }
    bool saved = true;
    if (!changed.isEmpty()
        && WideMessageDlg(GetLangText(40622), TMsgDlgType::mtConfirmation, {mbYes, mbNo}, 0, this)
               == mrYes) {
        // Marks the language with the version of the program it was edited in. It is set before
        // SaveUserLanguage so that it is written together with the texts.
        SetLanguageValue(QStringLiteral("Version"), GetProgramVersion());
        for (const int r : std::as_const(changed)) {
            const QString key = fGrid->Cells(0, r);
            const QString text = CellTextForFile(fGrid->Cells(2, r));
            // This key is not a number: toInt would turn it into 0 and the name would go to text
            // id 0, hence its own branch.
            if (key.compare(u"translator", Qt::CaseInsensitive) == 0)
                SetLanguageValue(QStringLiteral("Translator"), text);
            else
                SetLangText(key.toInt(), text);
        }
        QString error;
        // On failure the grid keeps its change marks and Apply stays on, so the next attempt
        // collects the same rows again.
        saved = SaveUserLanguage(QStringLiteral("*"), QString(), &error, false);
        if (saved) {
            // The language is the user's own copy now, listed under its own name.
            fLanguage = GetCurrentLanguageName();
            translateCaptions();
            fGrid->ClearUpdate();
            fGrid->InvalidateGrid();
        } else {
            WideMessageDlg(QStringLiteral("The translation could not be saved.\n%1").arg(error),
                           TMsgDlgType::mtError,
                           {mbOK},
                           0,
                           this);
        }
    }
    fApply->setEnabled(!saved);
    // Runs after each outcome, since a first save may have added the user's copy to the list; the
    // status follows because fLanguage may have changed with it.
    FillLanguageList();
    UpdateTranslationStatus();
    return saved;
}

void TOptionPageLanguageForm::FillLanguageList()
{
    QStringList names;
    const int current = GetLanguageList(names);
    // Clearing and filling move the current row, which would otherwise count as a choice by the
    // user.
    fSelecting = true;
    fList->clear();
    fList->addItems(names);
    fList->setCurrentRow(current);
    fSelecting = false;
}

// The button's slot; the result can be dropped because Save shows its own error message.
void TOptionPageLanguageForm::SaveLanguage()
{
    Save();
}

// Any edit turns Apply on, and typing the old text back does not turn it off again.
void TOptionPageLanguageForm::grLangChanged()
{
    fApply->setEnabled(true);
}

// Colours the whole row, whatever the column. The header row and a row beyond the end keep the
// colour passed in.
void TOptionPageLanguageForm::grLangGetCellColor(int, int ARow, TColor &Color) const
{
    if (ARow > 0 && ARow < fGrid->RowCount() && isUntranslated(ARow))
        Color = kUntranslatedColor;
}

// Marks a language without loading it. A name that is not in the list leaves no item marked.
void TOptionPageLanguageForm::selectLanguageItem(const QString &name)
{
    fSelecting = true;
    const QList<QListWidgetItem *> items = fList->findItems(name, Qt::MatchExactly);
    fList->setCurrentItem(items.isEmpty() ? nullptr : items.first());
    fSelecting = false;
}

// Returns true when the caller may leave the current texts. Yes depends on the save succeeding, so
// a failed save keeps the edits on screen; No only gives permission, and the edits vanish when the
// caller rebuilds the grid or closes.
bool TOptionPageLanguageForm::confirmDropEdits()
{
    if (!fApply->isEnabled())
        return true;
    const int answer = WideMessageDlg(QString::fromLatin1(kSwitchQuestion),
                                      TMsgDlgType::mtConfirmation,
                                      {mbYes, mbNo, mbCancel},
                                      0,
                                      this);
    if (answer == mrYes)
        return Save();
    return answer == mrNo;
}

void TOptionPageLanguageForm::lbLanguageClick()
{
    QListWidgetItem *item = fList->currentItem();
    if (!item)
        return;
    // The name is copied before the question, because saving fills the list again and thereby
    // deletes the item.
    const QString chosen = item->text();
    if (!confirmDropEdits()) {
        // The click has already moved the mark, so it goes back to the language whose texts are
        // still in the grid.
        selectLanguageItem(fLanguage);
        return;
    }
    SetLanguage(chosen);
    // The save above may have filled the list again.
    selectLanguageItem(chosen);
}

// Escape and the window's close button both arrive here, so this one question covers them; when it
// returns false the dialog stays open.
void TOptionPageLanguageForm::reject()
{
    if (confirmDropEdits())
        QDialog::reject();
}

// Gives the program its own language back, whichever way the dialog ends. The members can still be
// read after QDialog::done, since Qt puts off the deletion until control returns to the event
// loop. When the code did not change, nothing is loaded.
void TOptionPageLanguageForm::done(int result)
{
    QDialog::done(result);
    if (!fProgramLanguage.isEmpty() && GetCurrentLanguageCode() != fProgramLanguage)
        LoadLanguage(fProgramLanguage, QStringLiteral("EN"), false);
}

void TOptionPageLanguageForm::Button2Click()
{
    if (!NewLanguageDialog)
        return;
    const QString code = NewLanguageDialog(this);
    if (code.isEmpty())
        return;
    // The new language is only listed: Save writes the current language, so loading the new one
    // here would put the grid's texts of the language still shown into the new file. It is
    // edited by choosing it in the list.
    FillLanguageList();
    selectLanguageItem(fLanguage);
}

// Attaches the language file as it is on disk, so edits not yet saved are not in the mail.
void TOptionPageLanguageForm::Button3Click()
{
    const QString name = GetCurrentLanguageName();
    const QString file = GetCurrentLanguageFile();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        WideMessageDlg(QStringLiteral("There is no language file to mail yet: save the "
                                      "translation first."),
                       TMsgDlgType::mtInformation,
                       {mbOK},
                       0,
                       this);
        return;
    }
    // The arguments go to the program as a list, without a shell, so spaces in the language name
    // or the path need no quoting.
    const QStringList arguments{QStringLiteral("--subject"),
                                QStringLiteral("Zelvo Translation ") + name,
                                QStringLiteral("--body"),
                                QStringLiteral("Zelvo Translation for ") + name,
                                QStringLiteral("--attach"),
                                file,
                                TranslatorsMailAddress};
    // Only a failure to start is noticed here; what the mail program does afterwards is not
    // reported back.
    if (!QProcess::startDetached(QStringLiteral("xdg-email"), arguments)) {
        WideMessageDlg(QStringLiteral("The mail program could not be started: xdg-email was not "
                                      "found. Please send the file %1 to %2.")
                           .arg(file, TranslatorsMailAddress),
                       TMsgDlgType::mtError,
                       {mbOK},
                       0,
                       this);
    }
}

// Copies key and English text of each row the selection touches, whatever columns it covers. A
// selection from the header down to row 3 gives rows 1 to 3.
void TOptionPageLanguageForm::Button4Click()
{
    const TGridRect selection = fGrid->Selection();
    QList<QPair<QString, QString>> rows;
    for (int r = std::max(selection.Top, 1); r <= selection.Bottom && r < fGrid->RowCount(); ++r)
        rows.append({fGrid->Cells(0, r), fGrid->Cells(1, r)});
    QApplication::clipboard()->setText(TranslatorClipboardText(rows));
    // The address needs the plain code in small letters: DE marked with a star becomes "de", and
    // the address ends in "#en/de".
    QString code = GetCurrentLanguageCode().toLower();
    code.remove(u'*');
    OpenURL(WebTranslatorAddress + QStringLiteral("#en/") + code, false);
}

// Puts the translated lines back by key, not by position or selection, so their order does not
// matter and keys without a row in the grid are ignored.
void TOptionPageLanguageForm::Button5Click()
{
    if (WideMessageDlg(QString::fromLatin1(kPasteQuestion),
                       TMsgDlgType::mtConfirmation,
                       {mbOK, mbCancel},
                       0,
                       this)
        != mrOk)
        return;
    fGrid->HideEditor();
    const TTranslatedLines lines = ReadTranslatedLines(QApplication::clipboard()->text());
    bool pasted = false;
    for (int r = 1; r < fGrid->RowCount(); ++r) {
        // A key without a line, or with an empty text, keeps the translation already in the grid.
        const std::optional<QString> value = lines.value(fGrid->Cells(0, r));
        if (!value || value->isEmpty())
            continue;
        fGrid->SetCells(2, r, *value);
        // Marks the cell as edited, since Save writes only rows that carry a change mark.
        fGrid->Model().SetCellChanged(2, r);
        pasted = true;
    }
    if (pasted)
        fApply->setEnabled(true);
    fGrid->InvalidateGrid();
    if (!lines.skipped.isEmpty()) {
        WideMessageDlg(QStringLiteral("These lines were not pasted because a placeholder in them "
                                      "was changed: %1")
                           .arg(lines.skipped.join(QStringLiteral(", "))),
                       TMsgDlgType::mtWarning,
                       {mbOK},
                       0,
                       this);
    }
}

// Shares the width left beside the key column equally between the two text columns. At a scale of
// 1, a grid 887 wide with a key column of 64 gives (887 - 64 - 23) / 2 = 400 for each. In a grid
// too narrow for that the widths stay as they were.
void TOptionPageLanguageForm::FrameResize()
{
    const int width = (fGrid->width() - fGrid->ColWidths(0) - ScaleForDpi(23)) / 2;
    if (width > 0) {
        fGrid->SetColWidths(1, width);
        fGrid->SetColWidths(2, width);
    }
}

// Qt sends the resize event after the size has changed, so FrameResize already reads the new
// width. The event is passed on to the base class, so the grid still handles it itself.
bool TOptionPageLanguageForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fGrid && event->type() == QEvent::Resize)
        FrameResize();
    return QDialog::eventFilter(watched, event);
}
