/*
 * Adds a second text row to the grid that the search dialog's build has laid out, and works that
 * box through the inherited history helpers.
 */
#include "viewers/editor/ttextreplacedialog.h"

#include "foundation/languages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

TTextReplaceDialog::TTextReplaceDialog(QWidget *owner)
    : TTextSearchDialog(owner, TReplaceTag())
{
    setObjectName(QStringLiteral("TextReplaceDialog"));
    setWindowTitle(QStringLiteral("Replace text"));
    Label2 = new QLabel(QStringLiteral("&Replace with:"), this);
    cbReplaceText = NewTextCombo(this);
    cbReplaceText->setObjectName(QStringLiteral("cbReplaceText"));
    Label2->setBuddy(cbReplaceText);
    fTextGrid->addWidget(Label2, 1, 0);
    fTextGrid->addWidget(cbReplaceText, 1, 1);
    // The box is created after all the search dialog's widgets, so without this Tab would reach it
    // last.
    setTabOrder(cbSearchText, cbReplaceText);
    resize(332, 210);
    // Comes after Label2 is created, because Translate writes to it.
    RegisterTranslatable(this, true);
}

// The search dialog's destructor unregisters.
TTextReplaceDialog::~TTextReplaceDialog() = default;

QString TTextReplaceDialog::ReplaceText() const
{
    return cbReplaceText->currentText();
}

void TTextReplaceDialog::SetReplaceText(const QString &value)
{
    cbReplaceText->setEditText(value);
}

QString TTextReplaceDialog::ReplaceTextHistory() const
{
    return HistoryOf(cbReplaceText);
}

void TTextReplaceDialog::SetReplaceTextHistory(const QString &value)
{
    SetHistoryOf(cbReplaceText, value);
}

// Goes straight to QDialog::accept, as the inherited accept would handle the search text a second
// time; a step added there must be repeated here.
void TTextReplaceDialog::accept()
{
    PutTextOnTop(cbSearchText);
    PutTextOnTop(cbReplaceText);
    QDialog::accept();
}

void TTextReplaceDialog::Translate()
{
    // The caption stays the search dialog's text.
    TTextSearchDialog::Translate();
    Label2->setText(GetLangText(40274));
}
