/*
 * Puts the list of format lines before the user in a modal dialog and turns the answer into an
 * index. RegisterAudioDialogs hands ChooseAcmFormat to the encoder side as a callback and
 * registers the options frame; UnregisterAudioDialogs takes both back in reverse order.
 */
#include "audio/ui/tacmformatchooser.h"

#include "audio/taudioacm.h"
#include "audio/ui/taudioconvertframe.h"
#include "foundation/languages.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

constexpr int kTextCaption = 42900; // "Sound Selection"
constexpr int kTextFormat = 42901;  // "&Format:"

} // namespace

TAcmFormatChooserDialog::TAcmFormatChooserDialog(const QStringList &lines, QWidget *parent)
    : QDialog(parent)
    , fList(new QListWidget(this))
{
    setObjectName(QStringLiteral("AcmFormatChooser"));
    setWindowTitle(GetLangText(kTextCaption));
    auto *label = new QLabel(GetLangText(kTextFormat), this);
    label->setBuddy(fList);
    fList->addItems(lines);
    // OK without a click therefore answers 0. An empty list has no current row, so even OK then
    // gives -1.
    fList->setCurrentRow(0);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(fList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(fList);
    layout->addWidget(buttons);
    resize(360, 240);
}

int TAcmFormatChooserDialog::Chosen() const
{
    // The list keeps its current row after Cancel, so the dialog result has to be tested before
    // the row counts.
    return result() == QDialog::Accepted ? fList->currentRow() : -1;
}

int ChooseAcmFormat(const QStringList &lines)
{
    TAcmFormatChooserDialog dialog(lines, QApplication::activeWindow());
    dialog.exec();
    return dialog.Chosen();
}

void RegisterAudioDialogs()
{
    SetAcmFormatChooser(&ChooseAcmFormat);
    RegisterAudioConvertFrame();
}

void UnregisterAudioDialogs()
{
    UnregisterAudioConvertFrame();
    SetAcmFormatChooser({});
}
