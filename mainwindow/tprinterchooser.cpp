/*
 * Builds a modal dialog on the stack, lets the user pick one of the given printers for a document,
 * and returns the picked name before the dialog and its child widgets are destroyed.
 */
#include "mainwindow/tprinterchooser.h"

#include "foundation/languages.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kTextPrint = 40945;
constexpr int kTextPrintOn = 45242;
} // namespace

QString ChoosePrinterDialog(QWidget *owner,
                            const QString &document,
                            const QStringList &printers,
                            const QString &defaultPrinter)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("PrinterChooser"));
    dialog.setWindowTitle(GetLangText(kTextPrint));
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(FormatLangArg(GetLangText(kTextPrintOn), document), &dialog);
    // A document name may contain characters that look like markup; plain text shows them as they
    // are.
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto *choice = new QComboBox(&dialog);
    choice->setObjectName(QStringLiteral("Printers"));
    choice->addItems(printers);
    // indexOf gives -1 for a default that is not in the list, and max turns that into 0, the first
    // printer. With no printers nothing is selected, so OK returns an empty text just as Cancel
    // does.
    choice->setCurrentIndex(std::max(0, int(printers.indexOf(defaultPrinter))));
    label->setBuddy(choice);
    layout->addWidget(choice);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    choice->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return choice->currentText();
}
