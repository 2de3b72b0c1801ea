/*
 * Builds a resizable dialog from a coloured heading, a read-only text box and one button, and
 * fills it for a single showing. The constructor makes the controls and registers for translation,
 * Prepare puts in the texts, and ShowLogDialog runs both before the modal loop. The button ends
 * that loop through accept.
 */
#include "operations/ui/tlogform.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taeropanel.h"
#include "foundation/languages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The heading's colour: orange.
constexpr TColor kHeadingColor = 33023;

} // namespace

TLogForm::TLogForm(QWidget *parent)
    : QDialog(parent)
    , fHeading(new TAeroPanel(this))
    , Memo1(new QPlainTextEdit(this))
    , Button1(new QPushButton(this))
{
    setObjectName(QStringLiteral("LogForm"));
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(707, 363);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 0);
    outer->setSpacing(0);

    fHeading->setObjectName(QStringLiteral("Heading"));
    fHeading->setFixedHeight(36);
    fHeading->SetColor(kHeadingColor);
    fHeading->SetFontColor(clWhite);
    fHeading->SetImageLeft(4);
    QFont bold = fHeading->font();
    bold.setBold(true);
    // The bold font is a copy, so it has to be set back on the heading to take effect.
    fHeading->setFont(bold);
    fHeading->SetImages(GlobalIconLibrary()->LargeImageList());
    outer->addWidget(fHeading);
    outer->addSpacing(10); // Panel2

    auto *target = new TAeroPanel(this);
    target->setObjectName(QStringLiteral("pnlTarget"));
    target->SetAeroStyle(asGlass);
    auto *targetLayout = new QVBoxLayout(target);
    targetLayout->setContentsMargins(5, 5, 5, 5);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setBackgroundVisible(false);
    Memo1->viewport()->setAutoFillBackground(false);
    targetLayout->addWidget(Memo1);
    // The stretch of 1 gives the text box the extra height when the form grows; the heading and
    // the button row have fixed heights.
    outer->addWidget(target, 1);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel3"));
    bottom->setFixedHeight(44);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addStretch(1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(105, 25);
    Button1->setDefault(true);
    Button1->setAutoDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    bottomLayout->addWidget(Button1);
    outer->addWidget(bottom);

    // Translate sets the text of Button1, so registration waits until the controls exist.
    RegisterTranslatable(this, true);
}

TLogForm::~TLogForm()
{
    UnregisterTranslatable(this);
}

void TLogForm::Translate()
{
    Button1->setText(GetLangText(40200));
}

void TLogForm::Prepare(const QString &caption, const QString &heading, const QStringList &lines)
{
    setWindowTitle(caption);
    fHeading->SetCaption(QStringLiteral("  ") + heading);
    TZelvoIconLibrary *library = GlobalIconLibrary();
    // Replaces the large pictures that the constructor set.
    fHeading->SetImages(library->SmallImageList());
    fHeading->SetImageIndex(library->GetImageListIndex(QStringLiteral("Log")));
    fHeading->FullRefresh();
    // An empty list leaves the box empty.
    Memo1->setPlainText(lines.join(u'\n'));
}

void ShowLogDialog(const QString &caption, const QString &heading, const QStringList &lines)
{
    // The form lives on the stack, so its destructor unregisters it from translation as soon as
    // exec returns. Without an active window it has no parent.
    TLogForm form(QApplication::activeWindow());
    form.Prepare(caption, heading, lines);
    form.exec();
}
