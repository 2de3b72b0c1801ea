/*
 * Lays out a small modal dialog by hand, without a layout manager, and runs it to get one line of
 * text. Positions and sizes are mostly given in units taken from the dialog's font, a quarter of a
 * letter's average width across and an eighth of the line height down, so the form grows with the
 * font. The callback that closes the splash is stored here by its setter and run before the dialog
 * is built.
 */
#include "foundation/ui/wideinputquery.h"

#include "foundation/languages.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>

namespace WideInputQueryDlg {

// Returns the stored callback by reference, so the same function serves for reading and for
// setting it. Being a local static, it is constructed on first use and can be set at any point of
// the start-up.
std::function<void()> &splashCloser()
{
    static std::function<void()> closer;
    return closer;
}

// Multiplies in 64 bits, then divides rounding to nearest, for values that are not negative: 19
// units at a height of 15 give (285 + 4) / 8 = 36, where plain division would give 35.
int mulDiv(int a, int b, int c)
{
    const qint64 product = qint64(a) * b;
    return int((product + c / 2) / c);
}

} // namespace WideInputQueryDlg

bool WideInputQuery(const QString &caption,
                    const QString &prompt,
                    QString &value,
                    QChar passwordChar)
{
    using WideInputQueryDlg::mulDiv;
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(),
               "WideInputQuery",
               "dialogs are shown on the main thread only");
    if (const std::function<void()> &closer = WideInputQueryDlg::splashCloser())
        closer();

    QDialog dialog(nullptr,
                   Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                       | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setWindowTitle(caption);
    const QFontMetrics metrics(dialog.font());
    // Averages over all 52 letters, as a proportional font has no single letter width.
    const int unitWidth = metrics.horizontalAdvance(QStringLiteral(
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
                          / 52;
    const int unitHeight = metrics.height();
    const auto across = [unitWidth](int units) {
        return mulDiv(units, unitWidth, 4);
    };
    const auto down = [unitHeight](int units) {
        return mulDiv(units, unitHeight, 8);
    };

    auto *label = new QLabel(&dialog);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setTextFormat(Qt::PlainText);
    label->setText(prompt);
    label->move(across(8), down(8));
    label->adjustSize();

    auto *edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("Edit"));
    // The limit holds for typing only: a longer value given by the caller stays whole.
    edit->setMaxLength(qMax<int>(255, int(value.size())));
    edit->setText(value);
    if (!passwordChar.isNull())
        edit->setEchoMode(QLineEdit::Password);
    edit->setGeometry(across(8), down(19), across(164), edit->sizeHint().height());
    edit->selectAll();

    auto *ok = new QPushButton(GetLangText(15006), &dialog);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setGeometry(across(38), down(41), across(50), down(14));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

    auto *cancel = new QPushButton(GetLangText(15007), &dialog);
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setGeometry(across(92), down(41), across(50), down(14));
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    // Leaves a margin of 8 units right of the edit (8 + 164 + 8 = 180) and below the buttons (41 +
    // 14 + 8 = 63).
    dialog.setFixedSize(across(180), down(63));
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        dialog.move(area.left() + (area.width() - dialog.width()) / 2,
                    area.top() + (area.height() - dialog.height()) / 2);
    }
    edit->setFocus();

    // Esc and the window's close button reject the dialog too, so they end here as Cancel does.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = edit->text();
    return true;
}

void SetInputQuerySplashCloser(std::function<void()> closer)
{
    WideInputQueryDlg::splashCloser() = std::move(closer);
}
