#pragma once

#include <QChar>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TFloatGrid;

// How one line of text is cut into cells.
struct TImportLayout
{
    bool FixedWidth = false;
    // Delimited: the whole text between fields; empty means the line is one field.
    QString Delimiter = QStringLiteral("\t");
    // Null for none.
    QChar Qualifier = u'"';
    // The column list: field f is left out when item f is unchecked; fields past the list count.
    QList<bool> Checked;
    // Fixed width: the first and last character of each field, counting from 1.
    QList<std::pair<int, int>> Fields;
};

// "Import data from text": the user types, pastes or loads text, chooses how it is split, sees
// the first lines split in a preview and confirms; the fields then fill the target grid's data
// cells. Opened through TFloatGrid::ImportData.
class TImportTableForm : public QDialog
{
    Q_OBJECT

public:
    explicit TImportTableForm(TFloatGrid *Target, QWidget *parent = nullptr);
    ~TImportTableForm() override;

    // The cells of one record (a line, or lines joined by a qualified field that holds line
    // breaks), in the order they fill the columns.
    static QStringList SplitLine(const QString &line, const TImportLayout &layout);
    TImportLayout Layout() const;
    // The editor's records: its lines, a line whose qualified field is not closed joined with the
    // next ones (a quoted field is one field, line breaks included); at most limit records when
    // limit >= 0. A final line break starts no record of its own.
    QStringList EditorLines(int limit = -1) const;

    // Splits the editor's text into Grid: the preview, or the target on OK.
    void ImportData(TFloatGrid *Grid);
    // Brings the column list in line with the preview's width; an unchecked item adds one.
    void CheckListBox1Update();

    // Handlers.
    void Button1Click();
    void RadioButton1Click();
    void RichEdit1Change();
    void Button3Click();
    void SpeedButton1Click();
    void CheckListBox1ClickCheck();
    void FormShow();
    // Loads the editor from a file; false, with the reason, when it cannot be read.
    bool LoadEditorFile(const QString &fileName, QString *error);

    QLabel *Label2;
    QPlainTextEdit *RichEdit1;
    QRadioButton *RadioButton1;
    QRadioButton *RadioButton5;
    QGroupBox *GroupBox1;
    QRadioButton *RadioButton2;
    QRadioButton *RadioButton3;
    QRadioButton *RadioButton6;
    QRadioButton *RadioButton4;
    QLineEdit *Edit1;
    QLabel *Label3;
    QListWidget *CheckListBox1;
    QPushButton *SpeedButton1;
    QLabel *Label1;
    TFloatGrid *StringGrid1;
    TFloatGrid *FloatGrid1;
    QLabel *Label4;
    QFrame *Bevel1;
    QCheckBox *CheckBox1;
    QCheckBox *CheckBox2;
    QLabel *Label5;
    QComboBox *ComboBox1;
    QPushButton *Button3;
    QPushButton *Button2;
    QPushButton *Button1;

    // The target's data column count when the dialog opened.
    int OrgColCount = 0;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enableMode();
    void guessDelimiter();
    void attachFieldGridChange();
    void showMessage(const QString &text);

    TFloatGrid *fTarget;
    bool fShown = false;
};
