/*
 * Builds a modal-style message box by hand: the constructor measures the text, derives every
 * position from the font's size, creates the icon, label, buttons and optional check box, and then
 * fixes the window's size. The button table ties each button kind to its caption and to the result
 * the dialog ends with. Clicks, the Esc key, caption letters and the close box all end in done(),
 * except Help, which calls a handler shared by the whole program and leaves the dialog open.
 */
#include "foundation/ui/twidemessageform.h"

#include "foundation/languages.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace WideMessageForm {

// One row of the button table. The name becomes the widget's object name, captionId is looked up
// in the language table, and modalResult goes to done(). Help carries mrNone because its click
// never ends the dialog.
struct ButtonInfo
{
    const char *name;
    int captionId;
    int modalResult;
};

// In the order of TMsgDlgBtn.
constexpr ButtonInfo kButtons[kMsgDlgButtonCount] = {
    {"Yes", 15100, mrYes},
    {"No", 15101, mrNo},
    {"OK", 15006, mrOk},
    {"Cancel", 15007, mrCancel},
    {"Abort", 15102, mrAbort},
    {"Retry", 15103, mrRetry},
    {"Ignore", 15104, mrIgnore},
    {"All", 15105, mrAll},
    {"NoToAll", 15106, mrNoToAll},
    {"YesToAll", 15107, mrYesToAll},
    {"Help", 15108, mrNone},
    {"Close", 15109, mrClose},
};

// The handler lives in a function-local static, created at the first call, so it can be set during
// start-up whatever the order in which globals are initialised. The reference lets the setter and
// ShowHelp work on the same object.
std::function<void(int)> &helpHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

// Rounded a * b / c, as dialog units are converted to pixels.
int mulDiv(int a, int b, int c)
{
    // The product is taken in 64 bits so that it cannot overflow before the division. Half of c is
    // added away from zero: 10 * 7 / 4 gives (70 + 2) / 4 = 18, and -10 * 7 / 4 gives -18.
    const qint64 product = qint64(a) * b;
    return int((product + (product >= 0 ? c / 2 : -c / 2)) / c);
}

// A line break of the language table is CR LF; Qt lays out LF alone.
QString displayText(const QString &message)
{
    QString text = message;
    // The pair must be replaced before the lone CR; the other way round each CR LF would become
    // two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QStyle::StandardPixmap iconOf(TMsgDlgType dlgType)
{
    switch (dlgType) {
    case TMsgDlgType::mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case TMsgDlgType::mtError:
        return QStyle::SP_MessageBoxCritical;
    case TMsgDlgType::mtInformation:
        return QStyle::SP_MessageBoxInformation;
    case TMsgDlgType::mtConfirmation:
        return QStyle::SP_MessageBoxQuestion;
    case TMsgDlgType::mtCustom:
        break;
    }
    return QStyle::SP_CustomBase;
}

// Returns 0 for mtCustom, which has no title of its own; the constructor then takes the
// application's display name and never looks the 0 up.
int titleIdOf(TMsgDlgType dlgType)
{
    switch (dlgType) {
    case TMsgDlgType::mtWarning:
        return 15015;
    case TMsgDlgType::mtError:
        return 15016;
    case TMsgDlgType::mtInformation:
        return 15017;
    case TMsgDlgType::mtConfirmation:
        return 15018;
    case TMsgDlgType::mtCustom:
        break;
    }
    return 0;
}

} // namespace WideMessageForm

TWideMessageForm::TWideMessageForm(const QString &message,
                                   TMsgDlgType dlgType,
                                   TMsgDlgButtons buttons,
                                   QWidget *owner,
                                   bool withCheckBox)
    : QDialog(owner,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint
                  | Qt::MSWindowsFixedSizeDialogHint)
{
    using namespace WideMessageForm;

    // Dialog units: a quarter of the average letter width across, an eighth of the text height
    // down.
    const QFontMetrics metrics(font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The sample holds 52 letters, so this is their average width, rounded down.
    const int unitWidth = metrics.horizontalAdvance(letters) / 52;
    const int unitHeight = metrics.height();
    const int horzMargin = mulDiv(8, unitWidth, 4);
    const int vertMargin = mulDiv(8, unitHeight, 8);
    const int horzSpacing = mulDiv(10, unitWidth, 4);
    const int vertSpacing = mulDiv(10, unitHeight, 8);
    const int buttonWidth = mulDiv(50, unitWidth, 4);
    const int buttonHeight = mulDiv(14, unitHeight, 8);
    const int buttonSpacing = mulDiv(4, unitWidth, 4);

    QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen the layout still needs a width to wrap at, so a fixed size stands in.
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);

    const QString text = displayText(message);
    // The width limits the lines, while the height of 0 sets no limit: the returned rectangle
    // grows as tall as the wrapped text needs. On a screen 1920 pixels wide, lines wrap at 960.
    const QRect textRect = metrics.boundingRect(
        QRect(0, 0, screenRect.width() / 2, 0), Qt::AlignLeft | Qt::TextWordWrap, text);
    const bool hasIcon = dlgType != TMsgDlgType::mtCustom;
    // The icon adds its 32 pixels and a gap. With a unit width of 6 the gap is 15, so a text 200
    // wide takes 247.
    const int iconTextWidth = textRect.width() + (hasIcon ? horzSpacing + 32 : 0);
    const int iconTextHeight = hasIcon ? qMax(textRect.height(), 32) : textRect.height();

    int buttonCount = 0;
    // The buttons are counted before any is created, because the width of the whole row decides
    // the dialog's width and where the first button goes.
    for (int b = 0; b < kMsgDlgButtonCount; ++b) {
        if (buttons.contains(TMsgDlgBtn(b)))
            ++buttonCount;
    }
    // There is one gap fewer than there are buttons: two buttons of 75 with a gap of 6 take 156.
    // The zero case is separate, as the formula would give a negative width.
    const int buttonGroupWidth
        = buttonCount == 0 ? 0 : buttonCount * buttonWidth + (buttonCount - 1) * buttonSpacing;
    const int clientWidth = qMax(iconTextWidth, buttonGroupWidth) + 2 * horzMargin;
    int clientHeight = iconTextHeight + buttonHeight + vertSpacing + 2 * vertMargin;

    setWindowTitle(hasIcon ? GetLangText(titleIdOf(dlgType))
                           : QGuiApplication::applicationDisplayName());

    if (hasIcon) {
        auto *image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image"));
        image->setGeometry(horzMargin, vertMargin, 32, 32);
        image->setPixmap(style()->standardIcon(iconOf(dlgType), nullptr, this).pixmap(32, 32));
    }

    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("Message"));
    // Plain text: messages carry file names, which must never be read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    // Subtracting the text's width leaves just the icon and its gap, or 0 without an icon, so one
    // expression places the label in both layouts.
    label->setGeometry(iconTextWidth - textRect.width() + horzMargin,
                       vertMargin,
                       textRect.width(),
                       textRect.height());

    // The initial mbClose is only a filler; hasDefault decides whether the value counts. A dialog
    // with only Close therefore has no default button here.
    TMsgDlgBtn defaultButton = mbClose;
    bool hasDefault = true;
    if (buttons.contains(mbOK))
        defaultButton = mbOK;
    else if (buttons.contains(mbYes))
        defaultButton = mbYes;
    else if (buttons.contains(mbRetry))
        defaultButton = mbRetry;
    else
        hasDefault = false;
    // Chosen separately from the default, so one button can be both: OK alone answers Enter and
    // Esc, while Yes and No split them.
    TMsgDlgBtn cancelButton = mbClose;
    bool hasCancel = true;
    if (buttons.contains(mbCancel))
        cancelButton = mbCancel;
    else if (buttons.contains(mbNo))
        cancelButton = mbNo;
    else if (buttons.contains(mbOK))
        cancelButton = mbOK;
    else
        hasCancel = false;

    int left = (clientWidth - buttonGroupWidth) / 2;
    const int buttonTop = iconTextHeight + vertMargin + vertSpacing;
    // Walks the enum's order, which the table shares, so the row looks the same however the caller
    // listed the buttons. The table must stay in step with the enum, or captions and results would
    // go to the wrong buttons.
    for (int b = 0; b < kMsgDlgButtonCount; ++b) {
        const TMsgDlgBtn kind = TMsgDlgBtn(b);
        if (!buttons.contains(kind))
            continue;
        auto *button = new QPushButton(GetLangText(kButtons[b].captionId), this);
        button->setObjectName(QString::fromLatin1(kButtons[b].name));
        button->setGeometry(left, buttonTop, buttonWidth, buttonHeight);
        left += buttonWidth + buttonSpacing;
        if (kind == mbHelp) {
            connect(button, &QPushButton::clicked, this, &TWideMessageForm::ShowHelp);
        } else {
            // Copied into the lambda by value, since the click comes long after this loop has
            // ended.
            const int result = kButtons[b].modalResult;
            connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        }
        if (hasDefault && kind == defaultButton) {
            button->setDefault(true);
            button->setFocus();
            fDefaultButton = button;
        }
        if (hasCancel && kind == cancelButton)
            fCancelButton = button;
    }

    // The box sits one button gap below the row, partly in the bottom margin, so the dialog grows
    // only by the box's own height.
    if (withCheckBox) {
        fCheckBoxEx = new QCheckBox(this);
        fCheckBoxEx->setObjectName(QStringLiteral("CheckBoxEx"));
        const int boxHeight = fCheckBoxEx->sizeHint().height();
        fCheckBoxEx->setGeometry(horzMargin,
                                 iconTextHeight + vertMargin + vertSpacing + buttonHeight
                                     + buttonSpacing,
                                 clientWidth - vertSpacing,
                                 boxHeight);
        clientHeight += boxHeight;
    }

    // Must follow the check box, which may have changed the height; the centring below uses the
    // same final size.
    setFixedSize(clientWidth, clientHeight);
    move(screenRect.left() + (screenRect.width() - clientWidth) / 2,
         screenRect.top() + (screenRect.height() - clientHeight) / 2);
}

// QDialog would end with Rejected, which is 0; callers compare with the mr values, so a dismissed
// dialog has to report mrCancel.
void TWideMessageForm::reject()
{
    done(mrCancel);
}

void TWideMessageForm::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        // Esc answers as the cancel button would; without one it does nothing (QDialog would
        // reject instead).
        if (fCancelButton)
            fCancelButton->click();
        // Accepted even without a cancel button, so that the key does not travel on to a parent
        // widget.
        event->accept();
        return;
    }
    // The letter underlined in a button's caption answers as that button, with or without Alt,
    // as the user knows from message boxes.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        && !event->text().isEmpty()) {
        // Both sides are compared in lower case: typing "y" or "Y" matches a caption "&Yes". Only
        // the first ampersand of a caption is looked at, and a doubled one is a literal character,
        // not a mark. If two captions share a letter, the first button found answers.
        const QChar typed = event->text().at(0).toLower();
        for (QPushButton *button : findChildren<QPushButton *>()) {
            const QString caption = button->text();
            const qsizetype mark = caption.indexOf(u'&');
            if (button->isEnabled() && mark >= 0 && mark + 1 < caption.size()
                && caption.at(mark + 1) != u'&' && caption.at(mark + 1).toLower() == typed) {
                button->click();
                event->accept();
                return;
            }
        }
    }
    // Enter reaches the default button through this call.
    QDialog::keyPressEvent(event);
}

void TWideMessageForm::ShowHelp()
{
    if (const std::function<void(int)> &handler = WideMessageForm::helpHandler())
        handler(fHelpContext);
}

// With an owner the dialog is also its Qt child, so the returned pointer must be released before
// the owner is destroyed, or both would delete the dialog.
std::unique_ptr<TWideMessageForm> CreateWideMessageDialog(const QString &message,
                                                          TMsgDlgType dlgType,
                                                          TMsgDlgButtons buttons,
                                                          QWidget *owner,
                                                          bool withCheckBox)
{
    return std::make_unique<TWideMessageForm>(message, dlgType, buttons, owner, withCheckBox);
}

// Replaces the earlier handler for all dialogs, including those already open, since ShowHelp looks
// it up at each click. An empty function switches help off.
void SetMessageDialogHelpHandler(std::function<void(int helpContext)> handler)
{
    WideMessageForm::helpHandler() = std::move(handler);
}
