// The dialog that fills a data grid from delimited or fixed-width text.
#include "grid/timporttableform.h"

#include "controls/aeropaint.h"
#include "foundation/dpiscaling.h"
#include "foundation/ui/promptopenfilename.h"
#include "foundation/ui/widemessagedlg.h"
#include "grid/floatgridtextfile.h"
#include "grid/tfloatgrid.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Sets the preview's row count, the length of its format list, and how many records are read and
// filled for it; these must agree.
constexpr int kPreviewRows = 5;

// Counts the space and everything below it, so tabs and line breaks too, but not the no-break
// space at 160.
bool isBlank(QChar c)
{
    return c.unicode() <= u' ';
}

// Blanks and control characters off both ends; characters of kept stay, so that a tab or other
// delimiter at an end still separates an empty field.
QString trimmed(const QString &text, const QString &kept = QString())
{
    auto trims = [&kept](QChar c) {
        return isBlank(c) && !kept.contains(c);
    };
    // The two ends move towards each other and stop when they meet, so a text of nothing but
    // blanks gives an empty string. With a tab kept, a tab followed by "A " gives the tab and "A".
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && trims(text.at(first)))
        ++first;
    while (last > first && trims(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

// An unqualified field: trimmed, a stray qualifier at either end dropped.
QString cleanField(const QString &field, QChar qualifier)
{
    QString text = trimmed(field);
    // A null qualifier means that none is in use, and the quotes then belong to the data.
    if (qualifier.isNull())
        return text;
    // The size test keeps a lone qualifier from counting as both ends of a pair. A field "a""b"
    // loses its outer quotes and becomes a"b.
    if (text.size() >= 2 && text.startsWith(qualifier) && text.endsWith(qualifier)) {
        text = text.mid(1, text.size() - 2);
        text.replace(QString(2, qualifier), QString(qualifier));
        return text;
    }
    // The ends are treated separately, so "abc and abc" both give abc, and a single qualifier
    // gives an empty text.
    if (text.startsWith(qualifier))
        text.remove(0, 1);
    if (text.endsWith(qualifier))
        text.chop(1);
    return text;
}

// Whether a delimited record is inside a qualified field at the end of line, read from the state
// open (inside one at its start); cut as SplitLine cuts.
bool endsInsideQualifier(const QString &line, const TImportLayout &layout, bool open)
{
    // Must be a real qualifier; EditorLines calls this only when one is set.
    const QChar q = layout.Qualifier;
    const QString &delimiter = layout.Delimiter;
    const QString kept = delimiter == QLatin1String(" ") ? QString() : delimiter;
    // With a comma and double quotes, the line a,"b goes plain, field start, qualified and ends
    // inside. The next line c",d starts qualified, closes at the quote and ends outside.
    enum { FieldStart, Qualified, Plain } state = open ? Qualified : FieldStart;
    const auto delimiterAt = [&](qsizetype i) {
        // An empty delimiter would match everywhere and move i by nothing, so the loop would never
        // end.
        return !delimiter.isEmpty() && QStringView(line).mid(i).startsWith(delimiter);
    };
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line.at(i);
        if (state == Qualified) {
            // A doubled qualifier is data: both characters are passed and the field stays open.
            if (c == q && i + 1 < line.size() && line.at(i + 1) == q)
                ++i;
            else if (c == q)
                state = Plain;
            ++i;
        } else if (delimiterAt(i)) {
            state = FieldStart;
            // A delimiter may be longer than one character.
            i += delimiter.size();
        } else if (state == FieldStart && isBlank(c) && !kept.contains(c)) {
            // Blanks before a field do not begin it, so a qualifier after them still opens one,
            // just as SplitLine trims before it looks.
            ++i;
        } else {
            // A qualifier opens a field only as its first character; the inch mark in 5" pipe is
            // plain text.
            state = state == FieldStart && c == q ? Qualified : Plain;
            ++i;
        }
    }
    return state == Qualified;
}

} // namespace

// Builds the whole dialog in code and gives the inputs their starting values before most signals
// are connected. The target must not be null: its size and rights are read here, and its screen
// when the dialog is shown.
TImportTableForm::TImportTableForm(TFloatGrid *Target, QWidget *parent)
    : QDialog(parent)
    , fTarget(Target)
{
    setObjectName(QStringLiteral("ImportTableForm"));
    setWindowTitle(QStringLiteral("Import data from text"));
    setModal(true);
    setFixedSize(ScaleForDpi(616), ScaleForDpi(488));

    Label2 = new QLabel(QStringLiteral("Import data:"), this);
    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The Tab key leaves the editor, so tabs come in by pasting or loading. The sample text holds
    // some and fits the delimiter that is checked at the start.
    RichEdit1->setTabChangesFocus(true);
    RichEdit1->setPlainText(QStringLiteral("Sample\tdata\n"
                                           "Field 1\tField 2\tField 3\n"
                                           "Field A\tField B\tField C"));
    Label2->setBuddy(RichEdit1);

    RadioButton1 = new QRadioButton(QStringLiteral("Import delimited:"), this);
    RadioButton1->setChecked(true);
    RadioButton5 = new QRadioButton(QStringLiteral("Import fixed width:"), this);
    auto *modes = new QButtonGroup(this);
    modes->addButton(RadioButton1);
    modes->addButton(RadioButton5);

    GroupBox1 = new QGroupBox(QStringLiteral("Delimiter options"), this);
    RadioButton2 = new QRadioButton(QStringLiteral("Tab delimited"), GroupBox1);
    RadioButton2->setChecked(true);
    RadioButton3 = new QRadioButton(QStringLiteral("Comma delimited"), GroupBox1);
    RadioButton6 = new QRadioButton(QStringLiteral("Space delimited"), GroupBox1);
    RadioButton4 = new QRadioButton(QStringLiteral("Other:"), GroupBox1);
    Edit1 = new QLineEdit(QStringLiteral(","), GroupBox1);
    auto *delimiters = new QButtonGroup(this);
    for (QRadioButton *button : {RadioButton2, RadioButton3, RadioButton6, RadioButton4})
        delimiters->addButton(button);
    auto *delimiterLayout = new QGridLayout(GroupBox1);
    delimiterLayout->addWidget(RadioButton2, 0, 0);
    delimiterLayout->addWidget(RadioButton3, 0, 1, 1, 2);
    delimiterLayout->addWidget(RadioButton6, 1, 0);
    delimiterLayout->addWidget(RadioButton4, 1, 1);
    delimiterLayout->addWidget(Edit1, 1, 2);

    Label3 = new QLabel(QStringLiteral("Import only columns:"), this);
    CheckListBox1 = new QListWidget(this);
    Label3->setBuddy(CheckListBox1);

    SpeedButton1 = new QPushButton(QStringLiteral("Add selection as field"), this);
    // In a QDialog a focused auto-default button takes over the Enter key. It is switched off on
    // the buttons other than OK, so that Enter keeps meaning OK.
    SpeedButton1->setAutoDefault(false);
    // A click keeps the focus, and so the selection, in the editor.
    SpeedButton1->setFocusPolicy(Qt::TabFocus);

    Label1 = new QLabel(QStringLiteral("Data preview:"), this);
    StringGrid1 = new TFloatGrid(this);
    StringGrid1->SetMayEdit(false);
    StringGrid1->SetFixedRows(0);
    StringGrid1->SetFixedCols(0);
    StringGrid1->SetRowCount(kPreviewRows);
    StringGrid1->SetFormatType(ftRows);
    // One format per row, so the list is as long as the preview is high.
    StringGrid1->SetFormats(QStringList(kPreviewRows, QStringLiteral("$")));
    StringGrid1->SetStringColor(clWindowText);
    Label1->setBuddy(StringGrid1);

    // The fields for fixed-width import: row 0 is the header, column 1 the first and column 2 the
    // last character, counted from 1 and both included. Layout and SpeedButton1Click rely on these
    // column numbers.
    FloatGrid1 = new TFloatGrid(this);
    FloatGrid1->SetFixedRows(1);
    FloatGrid1->SetFixedCols(1);
    FloatGrid1->SetColCount(3);
    FloatGrid1->SetFormatType(ftColumn);
    FloatGrid1->SetFormats({QString(), QStringLiteral("i"), QStringLiteral("i")});
    FloatGrid1->SetColumnHeaders(
        {QStringLiteral("Field"), QStringLiteral("First"), QStringLiteral("Last")});

    Label4 = new QLabel(QStringLiteral("Extra options:"), this);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    CheckBox1 = new QCheckBox(QStringLiteral("Automatic append rows"), this);
    CheckBox2 = new QCheckBox(QStringLiteral("Automatic append columns"), this);
    Label5 = new QLabel(QStringLiteral("Text qualifier:"), this);
    ComboBox1 = new QComboBox(this);
    // Layout goes by the position in this list, not the text: 0 is the double quote, 1 the single
    // quote, the rest no qualifier.
    ComboBox1->addItems({QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("{none}")});
    ComboBox1->setCurrentIndex(0);
    Label5->setBuddy(ComboBox1);

    Button3 = new QPushButton(QStringLiteral("Load File..."), this);
    Button3->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setAutoDefault(false);

    // Left: the text and its preview; right: how it is split; below: extras and the buttons.
    auto *left = new QVBoxLayout;
    left->addWidget(Label2);
    left->addWidget(RichEdit1, 3);
    left->addWidget(Label1);
    left->addWidget(StringGrid1, 2);
    auto *right = new QVBoxLayout;
    right->addWidget(RadioButton1);
    right->addWidget(GroupBox1);
    right->addWidget(Label3);
    right->addWidget(CheckListBox1, 1);
    right->addWidget(RadioButton5);
    right->addWidget(SpeedButton1);
    right->addWidget(FloatGrid1, 1);
    auto *extras = new QHBoxLayout;
    extras->addWidget(Label4);
    extras->addWidget(Bevel1, 1);
    auto *options = new QHBoxLayout;
    options->addWidget(CheckBox1);
    options->addWidget(CheckBox2);
    options->addStretch(1);
    options->addWidget(Label5);
    options->addWidget(ComboBox1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    auto *form = new QVBoxLayout(this);
    form->addLayout(columns, 1);
    form->addLayout(extras);
    form->addLayout(options);
    form->addLayout(buttons);

    QWidget *order[] = {RichEdit1,
                        RadioButton1,
                        RadioButton2,
                        RadioButton3,
                        RadioButton6,
                        RadioButton4,
                        Edit1,
                        CheckListBox1,
                        RadioButton5,
                        SpeedButton1,
                        FloatGrid1,
                        StringGrid1,
                        CheckBox1,
                        CheckBox2,
                        ComboBox1,
                        Button3,
                        Button2,
                        Button1};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Every setting that changes the split refreshes the preview.
    for (QRadioButton *button : {RadioButton2, RadioButton3, RadioButton6, RadioButton4}) {
        // A change of choice toggles two buttons, one off and one on; reacting only to the checked
        // one gives a single refresh.
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                Button1Click();
        });
    }
    connect(Edit1, &QLineEdit::textChanged, this, &TImportTableForm::Button1Click);
    Edit1->installEventFilter(this);
    RichEdit1->installEventFilter(this);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TImportTableForm::Button1Click);
    // Listens for clicked, which setChecked does not emit, so the initial value set below starts
    // no import. CheckBox1 needs no connection, as the preview has a fixed number of rows.
    connect(CheckBox2, &QCheckBox::clicked, this, &TImportTableForm::Button1Click);
    for (QRadioButton *button : {RadioButton1, RadioButton5}) {
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                RadioButton1Click();
        });
    }
    connect(RichEdit1, &QPlainTextEdit::textChanged, this, &TImportTableForm::RichEdit1Change);
    connect(Button3, &QPushButton::clicked, this, &TImportTableForm::Button3Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TImportTableForm::SpeedButton1Click);
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this] { CheckListBox1ClickCheck(); });
    // Refreshes the preview and closes; the target is filled only after exec has returned, in
    // TFloatGrid::ImportData.
    connect(Button2, &QPushButton::clicked, this, [this] {
        Button1Click();
        accept();
    });
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    attachFieldGridChange();
    enableMode();

    // Opening: the preview as wide as the target's data, the extras as the target allows.
    OrgColCount = std::max(Target->ColCount() - Target->FixedCols(), 0);
    StringGrid1->SetColCount(OrgColCount);
    CheckBox1->setEnabled(Target->MayAddDelRows());
    CheckBox1->setChecked(Target->MayAddDelRows());
    CheckBox2->setEnabled(Target->MayAddDelCols());
    CheckBox2->setChecked(false);
    // One field row for each preview column, plus the header row.
    FloatGrid1->SetRowCount(StringGrid1->ColCount() + 1);
    QStringList numbers;
    for (int r = 1; r < FloatGrid1->RowCount(); ++r)
        numbers << QString::number(r);
    FloatGrid1->SetRowHeaders(numbers);
}

TImportTableForm::~TImportTableForm() = default;

// Cuts one record into its cells and depends on nothing but its arguments. Fixed width uses only
// the field table, while the delimited way uses the delimiter and the checked columns.
QStringList TImportTableForm::SplitLine(const QString &line, const TImportLayout &layout)
{
    QStringList cells;
    const QChar q = layout.Qualifier;
    if (layout.FixedWidth) {
        for (const auto &[first, last] : layout.Fields) {
            // A field without a usable range is left out altogether and yields no empty cell, so
            // the fields after it move one column to the left.
            if (first <= 0 || last < first)
                continue;
            // Positions count from 1 with the last included: 3 to 5 of abcdef is mid(2, 3), which
            // gives cde. Beyond the end of the line the cell is simply shorter or empty.
            cells << cleanField(line.mid(first - 1, last - first + 1), q);
        }
        return cells;
    }

    const QString &delimiter = layout.Delimiter;
    // Only the blank delimiter merges runs; any other keeps an empty field between two.
    const QString kept = delimiter == QLatin1String(" ") ? QString() : delimiter;
    // With a tab as delimiter a leading tab survives this and gives an empty first field; with the
    // space as delimiter leading blanks vanish.
    QString text = trimmed(line, kept);
    int f = 0;
    // Each pass takes one field off the front. The text a,,b gives a, an empty field and b, while
    // a, gives just a, because nothing is left after the last delimiter.
    while (!text.isEmpty()) {
        QString field;
        qsizetype next = -1;
        if (!q.isNull() && text.startsWith(q)) {
            // A qualified field: a doubled qualifier inside stands for one.
            qsizetype i = 1;
            while (i < text.size()) {
                // Two qualifiers in a row add one to the field; a single one closes it and leaves
                // i just behind. Without a closing one the field takes all the rest.
                if (text.at(i) == q) {
                    if (i + 1 < text.size() && text.at(i + 1) == q) {
                        field += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text.at(i);
                ++i;
            }
            // Blanks inside the qualifiers are the field's; only what strays after them goes.
            const qsizetype end = delimiter.isEmpty() ? -1 : text.indexOf(delimiter, i);
            field += trimmed(end < 0 ? text.mid(i) : text.mid(i, end - i));
            if (end >= 0)
                next = end + delimiter.size();
        } else {
            // Without a delimiter the whole record is one field.
            const qsizetype end = delimiter.isEmpty() ? -1 : text.indexOf(delimiter);
            field = cleanField(end < 0 ? text : text.left(end), q);
            if (end >= 0)
                next = end + delimiter.size();
        }
        // f counts the fields as they stand in the text, including those dropped. With a, b, c and
        // the second unchecked, a and c remain; fields beyond the list are kept.
        if (f >= layout.Checked.size() || layout.Checked.at(f))
            cells << field;
        ++f;
        // Trimming again here is what merges runs of spaces: after the first space in "a   b", the
        // other two are cut away.
        text = next < 0 ? QString() : trimmed(text.mid(next), kept);
    }
    return cells;
}

// Takes one snapshot of the settings, so that all lines of an import are split by the same rules.
TImportLayout TImportTableForm::Layout() const
{
    TImportLayout layout;
    layout.FixedWidth = RadioButton5->isChecked();
    if (RadioButton3->isChecked())
        layout.Delimiter = QStringLiteral(",");
    else if (RadioButton6->isChecked())
        layout.Delimiter = QStringLiteral(" ");
    else if (RadioButton4->isChecked())
        layout.Delimiter = Edit1->text();
    else
        layout.Delimiter = QStringLiteral("\t");
    switch (ComboBox1->currentIndex()) {
    case 0:
        layout.Qualifier = u'"';
        break;
    case 1:
        layout.Qualifier = u'\'';
        break;
    default:
        layout.Qualifier = QChar();
        break;
    }
    // The position in the list is the number of the field in the text, which SplitLine counts with
    // f.
    for (int i = 0; i < CheckListBox1->count(); ++i)
        layout.Checked << (CheckListBox1->item(i)->checkState() == Qt::Checked);
    // Positions beyond any line's length mean nothing more than "to the end".
    auto position = [this](int col, int row) {
        // Fractions are cut and large numbers limited before the conversion to int: 3.9 becomes 3
        // and 5e12 becomes 1e9. That also leaves room for SplitLine's length calculation.
        return int(std::clamp(std::trunc(FloatGrid1->GetCell(col, row)), -1.0, 1.0e9));
    };
    // Starts at 1 to pass over the header row.
    for (int d = 1; d < FloatGrid1->RowCount(); ++d)
        layout.Fields.append({position(1, d), position(2, d)});
    return layout;
}

// Turns the editor's text into records, joining lines while a qualified field is open. The limit
// counts records and not lines of text, and a negative one means no limit.
QStringList TImportTableForm::EditorLines(int limit) const
{
    const TImportLayout layout = Layout();
    // Fixed-width text and text without a qualifier have one record per line.
    const bool joins = !layout.FixedWidth && !layout.Qualifier.isNull();
    QStringList lines;
    QString pending;
    bool open = false;
    for (QTextBlock block = RichEdit1->document()->begin();
         block.isValid() && (limit < 0 || lines.size() < limit);
         block = block.next()) {
        const QString line = block.text();
        if (open) {
            // The line break goes back in, as it belongs to the contents of the qualified field.
            pending += u'\n';
            pending += line;
        } else {
            pending = line;
        }
        // Scans only the new line and carries the state on in open, so a long joined record is not
        // read again from its start.
        open = joins && endsInsideQualifier(line, layout, open);
        if (!open)
            lines << std::exchange(pending, QString());
    }
    // A qualifier never closed takes the rest, as on one line.
    if (open)
        lines << pending;
    // Text that ends in a line break has an empty last block, which is no record. A single empty
    // line stays, so an empty editor still gives one.
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// Fills either the preview or the real target by the same rules; which one it is decides how the
// rows are handled. Existing data is cleared first, and fixed rows and columns are left alone.
void TImportTableForm::ImportData(TFloatGrid *Grid)
{
    const bool preview = Grid == StringGrid1;
    const TImportLayout layout = Layout();
    const int oldColCount = Grid->ColCount();
    const int fixedCols = Grid->FixedCols();
    const int fixedRows = Grid->FixedRows();
    const bool appendCols = CheckBox2->isChecked();
    // Raised by one and lowered by one at the end, so a lock already held by a caller stays in
    // force. A return added in between would have to lower it too.
    Grid->SetLockCount(Grid->LockCount() + 1);

    for (int r = fixedRows; r < Grid->RowCount(); ++r) {
        for (int c = fixedCols; c < Grid->ColCount(); ++c) {
            if (!Grid->Cells(c, r).isEmpty())
                Grid->SetCells(c, r, QString());
        }
    }

    QStringList lines;
    if (preview) {
        lines = EditorLines(kPreviewRows);
        // Always five entries: missing ones are filled with empty strings, which split into no
        // cells and leave their rows blank.
        lines.resize(kPreviewRows);
    } else {
        lines = EditorLines();
        if (lines.isEmpty())
            lines << QString();
        // Sets the row count exactly, so it can shrink the grid as well: 30 records and 1 fixed
        // row make 31. Otherwise the rows stay and surplus records are dropped: 11 rows with 1
        // fixed take 10 of the 30.
        if (CheckBox1->isChecked())
            Grid->SetRowCount(int(lines.size()) + fixedRows);
        else if (Grid->RowCount() - fixedRows < lines.size())
            lines.resize(std::max(Grid->RowCount() - fixedRows, 0));
    }

    for (int i = 0; i < lines.size(); ++i) {
        const int row = fixedRows + i;
        int col = fixedCols;
        for (const QString &cell : SplitLine(lines.at(i), layout)) {
            // The grid widens one column at a time as a longer record needs it. If that is not
            // allowed, the rest of the record is dropped.
            if (col >= Grid->ColCount()) {
                if (!appendCols)
                    break;
                Grid->SetColCount(col + 1);
            }
            Grid->SetCells(col, row, cell);
            ++col;
        }
    }
    // Brings the preview back to its first width once appending columns is switched off again
    // after it had grown.
    if (!appendCols && Grid->ColCount() != OrgColCount + fixedCols)
        Grid->SetColCount(OrgColCount + fixedCols);

    Grid->SetLockCount(Grid->LockCount() - 1);
    // The list of columns follows the preview's width; an import into the target leaves it as it
    // is.
    if (preview && Grid->ColCount() != oldColCount)
        CheckListBox1Update();
}

// Unchecked columns do not reach the preview, so they are counted on top of its width: 4 preview
// columns and 1 unchecked entry need 5 entries.
void TImportTableForm::CheckListBox1Update()
{
    // Adding and checking items would emit itemChanged, whose handler calls this method again.
    const QSignalBlocker quiet(CheckListBox1);
    int unchecked = 0;
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        if (CheckListBox1->item(i)->checkState() != Qt::Checked)
            ++unchecked;
    }
    const int wanted = unchecked + StringGrid1->ColCount();
    while (CheckListBox1->count() < wanted) {
        auto *item = new QListWidgetItem(
            QStringLiteral("Column %1").arg(CheckListBox1->count() + 1), CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // New entries start checked, so the count of unchecked ones taken above stays right.
        item->setCheckState(Qt::Checked);
    }
    while (CheckListBox1->count() > wanted)
        delete CheckListBox1->takeItem(CheckListBox1->count() - 1);
}

// Refreshes the preview. Despite the name it is not the handler of Button1, which is connected to
// reject, but the common end of nearly all setting changes.
void TImportTableForm::Button1Click()
{
    ImportData(StringGrid1);
}

void TImportTableForm::enableMode()
{
    const bool delimited = RadioButton1->isChecked();
    GroupBox1->setEnabled(delimited);
    CheckListBox1->setEnabled(delimited);
    Label3->setEnabled(delimited);
    FloatGrid1->setEnabled(!delimited);
    SpeedButton1->setEnabled(!delimited);
}

// Serves both mode buttons; enableMode reads which of them is checked.
void TImportTableForm::RadioButton1Click()
{
    enableMode();
    Button1Click();
}

void TImportTableForm::RichEdit1Change()
{
    guessDelimiter();
}

// Looks only at the first line and prefers tab to comma to space, so "a b,c" selects the comma. If
// none of them occurs, the choice stays as it was.
void TImportTableForm::guessDelimiter()
{
    const QString first = RichEdit1->document()->firstBlock().text();
    if (!first.isEmpty()) {
        if (first.contains(u'\t'))
            RadioButton2->setChecked(true);
        else if (first.contains(u','))
            RadioButton3->setChecked(true);
        else if (first.contains(u' '))
            RadioButton6->setChecked(true);
    }
    // Called outright, since checking a button that is already checked emits no signal and the new
    // text would not reach the preview.
    Button1Click();
}

// On failure returns false with the editor untouched, and puts the file name and the reason in
// error unless that is null.
bool TImportTableForm::LoadEditorFile(const QString &fileName, QString *error)
{
    QByteArray bytes;
    QString why;
    if (!FloatGridReadFile(fileName, bytes, why)) {
        if (error)
            *error = QStringLiteral("%1\n%2").arg(fileName, why);
        return false;
    }
    QStringList lines = FloatGridTextLines(FloatGridDecodeText(bytes));
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    {
        // Blocks textChanged while the text is replaced; the guess, and with it the refresh, is
        // then made once by the call below.
        const QSignalBlocker quiet(RichEdit1);
        RichEdit1->setPlainText(lines.join(u'\n'));
    }
    guessDelimiter();
    return true;
}

void TImportTableForm::Button3Click()
{
    QString fileName;
    if (!PromptOpenFileName(QStringLiteral("Open datafile"), QString(), fileName))
        return;
    QString error;
    if (!LoadEditorFile(fileName, &error))
        WideMessageDlg(error, TMsgDlgType::mtError, {mbOK}, 0, this);
}

void TImportTableForm::showMessage(const QString &text)
{
    WideMessageDlg(text, TMsgDlgType::mtCustom, {mbOK}, 0, this);
}

// Writes the selection's range into the current row of the field table and moves on, so that
// repeated use fills one field after another.
void TImportTableForm::SpeedButton1Click()
{
    QTextDocument *document = RichEdit1->document();
    if (document->isEmpty()) {
        showMessage(QStringLiteral("Please type, paste or load data in import editor..."));
        return;
    }
    const QTextCursor cursor = RichEdit1->textCursor();
    const int start = cursor.selectionStart();
    const int length = cursor.selectionEnd() - start;
    // A block's length includes its separator, so one less is the length of the text. A cursor at
    // the end of the first line still passes.
    if (start > document->firstBlock().length() - 1) {
        showMessage(QStringLiteral("Only select text in first line..."));
        return;
    }
    // Taken off while the two cells are written, so the preview is not split by a new first and an
    // old last position. It has to be attached again before returning.
    FloatGrid1->SetOnChange(nullptr);
    // Never above the fixed rows, so the header cannot be overwritten.
    const int row = std::max(FloatGrid1->Row(), FloatGrid1->FixedRows());
    // Cursor positions count from 0 and the table from 1: a selection from 4 to 9 is written as 5
    // and 9. With nothing selected at 4 it is 5 and 4, which SplitLine skips.
    FloatGrid1->SetCells(1, row, QString::number(start + 1));
    FloatGrid1->SetCells(2, row, QString::number(start + length));
    // A further field row appears only when the last one has just been used and columns may be
    // added.
    if (row == FloatGrid1->RowCount() - 1 && CheckBox2->isChecked())
        FloatGrid1->SetRowCount(FloatGrid1->RowCount() + 1);
    if (row + 1 < FloatGrid1->RowCount())
        FloatGrid1->SetRow(row + 1);
    attachFieldGridChange();
    Button1Click();
}

// Kept apart because the handler is set twice: in the constructor and after SpeedButton1Click has
// removed it.
void TImportTableForm::attachFieldGridChange()
{
    FloatGrid1->SetOnChange([this](TFloatGrid *) { Button1Click(); });
}

void TImportTableForm::CheckListBox1ClickCheck()
{
    // Comes before the refresh so that the layout sees the right number of entries. Unchecking one
    // of 4 with 4 preview columns gives 1 + 4, so a fifth entry appears for the column that may
    // now move in.
    CheckListBox1Update();
    Button1Click();
}

void TImportTableForm::FormShow()
{
    CheckListBox1Update();
    Button1Click();
}

void TImportTableForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. Only the first real showing centres and fills the dialog, so a later one keeps the
    // user's position.
    if (event->spontaneous() || fShown)
        return;
    fShown = true;
    // Centred on the screen the target is on.
    if (QScreen *screen = fTarget->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    FormShow();
}

// Only watches: leaving the editor or clicking into the delimiter field refreshes the preview, and
// the event then goes on as usual.
bool TImportTableForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == RichEdit1 && event->type() == QEvent::FocusOut)
        || (watched == Edit1 && event->type() == QEvent::MouseButtonPress))
        Button1Click();
    return QDialog::eventFilter(watched, event);
}

// Runs the dialog and imports into this grid. Returns false on cancel, with the grid's data
// unchanged.
bool TFloatGrid::ImportData(const QStringList *Data)
{
    TImportTableForm form(this, window());
    // The dialog's signals are connected by now, so this also guesses the delimiter and refreshes
    // the preview. With null the sample text stays.
    if (Data)
        form.RichEdit1->setPlainText(Data->join(u'\n'));
    if (form.exec() != QDialog::Accepted)
        return false;
    // The closed dialog still exists with its settings, and they are read once more for the real
    // import. The change is reported afterwards, when that import has given back its lock.
    form.ImportData(this);
    NotifyChange();
    return true;
}
