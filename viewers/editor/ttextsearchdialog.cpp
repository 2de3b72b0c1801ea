/*
 * Asks for a search text and its options. The answer lives in the widgets alone: each property
 * getter reads a widget and its setter writes to it. The tagged constructor builds the widgets for
 * both dialogs, and each dialog registers for translation afterwards. On showing, the text gets
 * the focus; on OK, accept moves it to the top of the list before the dialog closes. HistoryOf and
 * SetHistoryOf convert between a box's list and a text with one entry per line.
 */
#include "viewers/editor/ttextsearchdialog.h"

#include "foundation/languages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Entries a history keeps when it is read.
constexpr int kHistoryLines = 10;

} // namespace

// Registers here and not in the tagged constructor, so that the replace dialog can finish its own
// row first and registers just once.
TTextSearchDialog::TTextSearchDialog(QWidget *owner)
    : TTextSearchDialog(owner, TReplaceTag())
{
    setWindowTitle(QStringLiteral("Search Text"));
    RegisterTranslatable(this, true);
}

TTextSearchDialog::TTextSearchDialog(QWidget *owner, TReplaceTag)
    : QDialog(owner ? owner->window() : nullptr)
{
    setObjectName(QStringLiteral("TextSearchDialog"));
    // Only the owner's window waits for the answer.
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    build();
}

TTextSearchDialog::~TTextSearchDialog()
{
    // Covers the replace dialog too, which registers in its own constructor.
    UnregisterTranslatable(this);
}

QComboBox *TTextSearchDialog::NewTextCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    // Must come before the completer is used: a box that is not editable has none, and completer()
    // would return null.
    combo->setEditable(true);
    // The history is kept by OK alone, not by Enter in the box.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // A completion must not turn the letter case of the typed text into an entry's.
    combo->completer()->setCaseSensitivity(Qt::CaseSensitive);
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return combo;
}

void TTextSearchDialog::build()
{
    auto *layout = new QVBoxLayout(this);

    fTextGrid = new QGridLayout();
    Label1 = new QLabel(QStringLiteral("&Search for:"), this);
    cbSearchText = NewTextCombo(this);
    cbSearchText->setObjectName(QStringLiteral("cbSearchText"));
    Label1->setBuddy(cbSearchText);
    fTextGrid->addWidget(Label1, 0, 0);
    fTextGrid->addWidget(cbSearchText, 0, 1);
    fTextGrid->setColumnStretch(1, 1);
    layout->addLayout(fTextGrid);

    auto *groups = new QHBoxLayout();
    gbSearchOptions = new QGroupBox(QStringLiteral("Options"), this);
    auto *options = new QVBoxLayout(gbSearchOptions);
    cbSearchCaseSensitive = new QCheckBox(QStringLiteral("C&ase sensitivity"), gbSearchOptions);
    cbSearchWholeWords = new QCheckBox(QStringLiteral("&Whole words only"), gbSearchOptions);
    cbSearchFromCursor = new QCheckBox(QStringLiteral("Search from &caret"), gbSearchOptions);
    cbSearchSelectedOnly = new QCheckBox(QStringLiteral("&Selected text only"), gbSearchOptions);
    cbRegularExpression = new QCheckBox(QStringLiteral("&Regular expression"), gbSearchOptions);
    for (QCheckBox *box : {cbSearchCaseSensitive,
                           cbSearchWholeWords,
                           cbSearchFromCursor,
                           cbSearchSelectedOnly,
                           cbRegularExpression})
        options->addWidget(box);
    groups->addWidget(gbSearchOptions, 3);

    rgSearchDirection = new QGroupBox(QStringLiteral("Direction"), this);
    auto *direction = new QVBoxLayout(rgSearchDirection);
    rbForward = new QRadioButton(QStringLiteral("&Forward"), rgSearchDirection);
    rbBackward = new QRadioButton(QStringLiteral("&Backward"), rgSearchDirection);
    fDirection = new QButtonGroup(this);
    // SearchBackwards tests these ids: 0 is forward, 1 is backward.
    fDirection->addButton(rbForward, 0);
    fDirection->addButton(rbBackward, 1);
    // With a button checked from the start, checkedId() gives 0 and not the -1 of a group without
    // a choice.
    rbForward->setChecked(true);
    direction->addWidget(rbForward);
    direction->addWidget(rbBackward);
    direction->addStretch(1);
    groups->addWidget(rgSearchDirection, 2);
    layout->addLayout(groups);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    // Push buttons in a dialog are auto-default, and the focused one takes over Enter. With this
    // off, Enter stays with OK even while Cancel has the focus.
    btnCancel->setAutoDefault(false);
    // accept is virtual, so the click runs the override of the actual dialog, including its
    // history update.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    resize(332, 180);
}

void TTextSearchDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centres on the first show only, so a dialog shown again stays where the user moved it.
    // Without a parent the position is left as it is.
    if (!fCentred) {
        fCentred = true;
        if (QWidget *owner = parentWidget()) {
            QRect frame = frameGeometry();
            frame.moveCenter(owner->window()->frameGeometry().center());
            move(frame.topLeft());
        }
    }
    cbSearchText->setFocus(Qt::OtherFocusReason);
    cbSearchText->lineEdit()->selectAll();
}

bool TTextSearchDialog::SearchBackwards() const
{
    return fDirection->checkedId() == 1;
}

// Checks the wanted button and lets the exclusive group clear the other; unchecking the current
// one would have no effect in such a group.
void TTextSearchDialog::SetSearchBackwards(bool value)
{
    (value ? rbBackward : rbForward)->setChecked(true);
}

bool TTextSearchDialog::SearchCaseSensitive() const
{
    return cbSearchCaseSensitive->isChecked();
}

void TTextSearchDialog::SetSearchCaseSensitive(bool value)
{
    cbSearchCaseSensitive->setChecked(value);
}

bool TTextSearchDialog::SearchWholeWords() const
{
    return cbSearchWholeWords->isChecked();
}

void TTextSearchDialog::SetSearchWholeWords(bool value)
{
    cbSearchWholeWords->setChecked(value);
}

bool TTextSearchDialog::SearchFromCursor() const
{
    return cbSearchFromCursor->isChecked();
}

void TTextSearchDialog::SetSearchFromCursor(bool value)
{
    cbSearchFromCursor->setChecked(value);
}

bool TTextSearchDialog::SearchInSelectionOnly() const
{
    return cbSearchSelectedOnly->isChecked();
}

void TTextSearchDialog::SetSearchInSelectionOnly(bool value)
{
    cbSearchSelectedOnly->setChecked(value);
}

bool TTextSearchDialog::SearchRegularExpression() const
{
    return cbRegularExpression->isChecked();
}

void TTextSearchDialog::SetSearchRegularExpression(bool value)
{
    cbRegularExpression->setChecked(value);
}

QString TTextSearchDialog::SearchText() const
{
    return cbSearchText->currentText();
}

// Changes the edit line only; the list receives the text when OK calls PutTextOnTop.
void TTextSearchDialog::SetSearchText(const QString &value)
{
    cbSearchText->setEditText(value);
}

QString TTextSearchDialog::SearchTextHistory() const
{
    return HistoryOf(cbSearchText);
}

void TTextSearchDialog::SetSearchTextHistory(const QString &value)
{
    SetHistoryOf(cbSearchText, value);
}

// The limit applies here and not to the list itself. With 10 entries loaded and a new text
// confirmed, the box holds 11, and the oldest, at index 10, is left out of the result.
QString TTextSearchDialog::HistoryOf(const QComboBox *combo)
{
    QStringList lines;
    for (int i = 0; i < combo->count() && i < kHistoryLines; ++i)
        lines.append(combo->itemText(i));
    return lines.join(QStringLiteral("\r\n"));
}

void TTextSearchDialog::SetHistoryOf(QComboBox *combo, const QString &value)
{
    // CR LF stands first in the pattern so that it counts as one break. "a\r\nb\r\n" splits into
    // "a", "b" and an empty part, which is dropped below, leaving two entries.
    QStringList lines = value.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A line break at the end ends the last line; it starts no empty one.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    // Saved because clear() empties the edit line and filling an empty box selects its first
    // entry. This way the text and the history can be set in either order.
    const QString typed = combo->currentText();
    combo->clear();
    combo->addItems(lines);
    combo->setEditText(typed);
}

// Moves the typed text to index 0 in its new spelling. Typing "foo" over the list "bar", "Foo",
// "baz" removes "Foo" and leaves "foo", "bar", "baz". An empty text leaves the list alone.
void TTextSearchDialog::PutTextOnTop(QComboBox *combo)
{
    const QString typed = combo->currentText();
    if (typed.isEmpty())
        return;
    // Runs from the end, so that a removal does not shift the entries still to be compared.
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (combo->itemText(i).compare(typed, Qt::CaseInsensitive) == 0)
            combo->removeItem(i);
    }
    combo->insertItem(0, typed);
    // Removing the entry shown may have changed the box's text.
    combo->setEditText(typed);
}

// The list is updated before QDialog::accept, which closes the dialog and signals the result, so
// whoever reads the history then finds the new entry.
void TTextSearchDialog::accept()
{
    PutTextOnTop(cbSearchText);
    QDialog::accept();
}

// Overwrites the texts given at construction, so the widgets must exist by then. The replace
// dialog's override calls this first and then sets its own label.
void TTextSearchDialog::Translate()
{
    setWindowTitle(GetLangText(40264));
    Label1->setText(GetLangText(40265));
    gbSearchOptions->setTitle(GetLangText(30018));
    cbSearchCaseSensitive->setText(GetLangText(40266));
    cbSearchWholeWords->setText(GetLangText(40267));
    cbSearchFromCursor->setText(GetLangText(40268));
    cbSearchSelectedOnly->setText(GetLangText(40269));
    cbRegularExpression->setText(GetLangText(40270));
    rgSearchDirection->setTitle(GetLangText(40271));
    rbForward->setText(GetLangText(40272));
    rbBackward->setText(GetLangText(40273));
    btnOK->setText(GetLangText(40200));
    btnCancel->setText(GetLangText(40172));
}
