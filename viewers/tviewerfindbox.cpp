/*
 * Builds a small dialog that does no searching itself: a press of its button sends the typed text
 * out as a signal, and the listener answers through the busy state and the message line.
 */
#include "viewers/tviewerfindbox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TViewerFindBox::TViewerFindBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("FindDialog1"));
    setWindowTitle(QStringLiteral("Find"));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Find what:"), this));
    fFindText = new QLineEdit(this);
    row->addWidget(fFindText);
    fMessage = new QLabel(this);
    fMessage->setObjectName(QStringLiteral("FindMessage"));
    fMessage->hide();
    auto *text = new QVBoxLayout;
    text->addLayout(row);
    text->addWidget(fMessage);
    text->addStretch();
    fFindButton = new QPushButton(QStringLiteral("Find Next"), this);
    fFindButton->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(fFindButton);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(text, 1);
    layout->addLayout(buttons);
    connect(fFindButton, &QPushButton::clicked, this, [this] { emit FindNext(fFindText->text()); });
    // reject hides the dialog and leaves its widgets as they are, so the text typed last is there
    // again, selected, at the next Open.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TViewerFindBox::Open()
{
    show();
    raise();
    activateWindow();
    fFindText->setFocus(Qt::ActiveWindowFocusReason);
    fFindText->selectAll();
}

void TViewerFindBox::SetSearching(bool searching)
{
    // Return presses the same default button, so disabling it holds back both ways of asking for
    // another search.
    fFindButton->setEnabled(!searching);
}

void TViewerFindBox::SetMessage(const QString &message)
{
    fMessage->setText(message);
    // An empty message hides the label, so it takes no room under the text field.
    fMessage->setVisible(!message.isEmpty());
}

QString TViewerFindBox::Message() const
{
    return fMessage->text();
}
