/*
 * Builds the update dialog, fills it from the result of a check and hands its web addresses to the
 * browser. The constructor creates the controls at fixed places and wires their clicks. Fill then
 * writes the version lines and shows the message panel when the result has a message; Execute adds
 * captions, notes and the download address, and either opens that address at once or runs the
 * dialog. Fill has to come first, because Execute looks up a support address only where Fill left
 * none. The window has a fixed size, which relayout computes again whenever a part changes its
 * height.
 */
#include "mainwindow/tupdateform.h"

#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/tzelvorollup.h"
#include "foundation/browserlauncher.h"
#include "foundation/tmsgdlgtype.h"
#include "foundation/ui/widemessagedlg.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QUrl>

#include <functional>

namespace {
constexpr int kWidth = 520;
// The parts below the roll-up are placed from this height: the memo runs from 112 + 6 = 118 to 318
// and the download line starts at 112 + 212 = 324, inside the section's 360.
constexpr int kHeaderHeight = 112;
constexpr TColor kPanelColor = 0xF5EEE8;

QLabel *label(QWidget *parent, const QRect &place)
{
    auto *l = new QLabel(parent);
    l->setGeometry(place);
    return l;
}

// Gives a label only the look of a link. The click has to be added by the caller with onClick.
QLabel *link(QWidget *parent, const QRect &place)
{
    QLabel *l = label(parent, place);
    l->setCursor(Qt::PointingHandCursor);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(palette);
    QFont font = l->font();
    font.setUnderline(true);
    l->setFont(font);
    return l;
}

TAeroButton *button(QWidget *parent, const QRect &place)
{
    auto *b = new TAeroButton(parent);
    b->setGeometry(place);
    b->SetColor(kPanelColor);
    return b;
}

// Clicks on a label come as a mouse release over it.
class TClickFilter : public QObject
{
public:
    TClickFilter(QObject *parent, std::function<void()> click)
        : QObject(parent)
        , fClick(std::move(click))
    {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            fClick();
        // False passes the event on, so the label still handles the release itself.
        return false;
    }

private:
    std::function<void()> fClick;
};

void onClick(QWidget *widget, std::function<void()> click)
{
    // The filter is a child of the widget it watches and is deleted with it, so nothing has to
    // remove it.
    widget->installEventFilter(new TClickFilter(widget, std::move(click)));
}

} // namespace

TUpdateForm::TUpdateForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("UpdateForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::CustomizeWindowHint);

    pnlMessage = new QFrame(this);
    pnlMessage->setObjectName(QStringLiteral("pnlMessage"));
    pnlMessage->setGeometry(0, 0, kWidth, 150);
    pnlMessage->setAutoFillBackground(true);
    QPalette warm = pnlMessage->palette();
    warm.setColor(QPalette::Window, QColor(255, 250, 225));
    pnlMessage->setPalette(warm);
    lbMessageCaption = label(pnlMessage, QRect(8, 6, kWidth - 16, 20));
    QFont bold = lbMessageCaption->font();
    bold.setBold(true);
    lbMessageCaption->setFont(bold);
    mmMessage = new QPlainTextEdit(pnlMessage);
    mmMessage->setGeometry(8, 28, kWidth - 16, 92);
    mmMessage->setReadOnly(true);
    lbSupport = link(pnlMessage, QRect(8, 124, kWidth - 16, 20));
    // SupportURL is read at the click: it is still empty here and gets its value from Fill or
    // Execute.
    onClick(lbSupport, [this] { OpenWebAddress(SupportURL); });
    pnlMessage->hide();

    AeroPanel1 = new TAeroPanel(this);
    AeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
    AeroPanel1->SetColor(kPanelColor);
    fSection = new QFrame(AeroPanel1);
    fSection->setGeometry(0, 0, kWidth, 360);
    ZelvoRollUp1 = new TZelvoRollUp(fSection);
    ZelvoRollUp1->setObjectName(QStringLiteral("ZelvoRollUp1"));
    ZelvoRollUp1->setGeometry(0, 0, kWidth, kHeaderHeight);
    ZelvoRollUp1->SetColor(kPanelColor);
    ZelvoRollUp1->SetRollUpEnabled(false);
    ZelvoRollUp1->SetAnimate(false);
    ZelvoRollUp1->SetDefaultIsOpen(false);
    Image1 = label(ZelvoRollUp1, QRect(12, 10, 64, 64));
    Image1->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    Label1 = label(ZelvoRollUp1, QRect(88, 8, kWidth - 96, 20));
    Label1->setFont(bold);
    Label2 = label(ZelvoRollUp1, QRect(88, 28, kWidth - 96, 20));
    Label3 = label(ZelvoRollUp1, QRect(88, 48, kWidth - 96, 20));
    ChangesLabel = label(ZelvoRollUp1, QRect(88, 68, kWidth - 96, 10));
    // The three buttons stand 6 apart: 88 + 150 + 6 = 244, then 244 + 120 + 6 = 370, and the last
    // one ends at 490.
    AeroButton1 = button(ZelvoRollUp1, QRect(88, 80, 150, 26));
    AeroButton1->setObjectName(QStringLiteral("AeroButton1"));
    AeroButton2 = button(ZelvoRollUp1, QRect(244, 80, 120, 26));
    AeroButton2->setObjectName(QStringLiteral("AeroButton2"));
    AeroButton3 = button(ZelvoRollUp1, QRect(370, 80, 120, 26));
    AeroButton3->setObjectName(QStringLiteral("AeroButton3"));
    Memo1 = new QPlainTextEdit(fSection);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setGeometry(8, kHeaderHeight + 6, kWidth - 16, 200);
    Label5 = label(fSection, QRect(8, kHeaderHeight + 212, 110, 20));
    Label6 = link(fSection, QRect(118, kHeaderHeight + 212, kWidth - 126, 20));
    Label6->setObjectName(QStringLiteral("Label6"));
    // The label's text is the address itself, so the page that opens is the one the user reads.
    // InstallClick and Execute take it from here too.
    onClick(Label6, [this] { OpenWebAddress(Label6->text()); });
    ZelvoRollUp1->Loaded();

    connect(AeroButton1, &TAeroButton::OnClick, this, [this] { InstallClick(); });
    connect(AeroButton2, &TAeroButton::OnClick, this, [this] {
        ZelvoRollUp1->SetIsOpen(!ZelvoRollUp1->IsOpen());
    });
    connect(AeroButton3, &TAeroButton::OnClick, this, [this] { reject(); });
    // The window gets its height from fSection, so it is measured again each time the roll-up
    // opens or closes.
    connect(ZelvoRollUp1, &TZelvoRollUp::OnOpenChanged, this, [this] { relayout(); });
    relayout();
}

bool TUpdateForm::OpenWebAddress(const QString &url)
{
    // Strict parsing corrects nothing, so blanks around the address are cut first.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return OpenURL(parsed.toString(), false);
}

void TUpdateForm::relayout()
{
    // isVisibleTo tells whether the panel would show once the dialog does. isVisible would be
    // false for it before exec, and a message would get no room.
    const int top = pnlMessage->isVisibleTo(this) ? pnlMessage->height() : 0;
    AeroPanel1->setGeometry(0, top, kWidth, fSection->height());
    // With the message panel of 150 shown above a section of 360 the window is 510 high; without
    // it, 360.
    setFixedSize(kWidth, top + fSection->height());
}

void TUpdateForm::Fill(TUpdate &update, const TCheckUpdateResult &result)
{
    if (result.UpdateResult == urNewVersionAvailable) {
        Label1->setText(UpdateFormat(UpdateText(12011), {result.ProgramName, update.PADVersion()}));
        Label2->setText(UpdateFormat(UpdateText(12012), {update.EXEVersion()}));
        Label3->setText(UpdateText(12013));
    } else {
        Label1->setText(UpdateText(12014));
        Label2->setText(
            UpdateFormat(UpdateText(12015), {update.EXEVersion(), update.PADVersion()}));
        Label3->setText(UpdateText(12016));
    }
    if (!result.MessageStr.isEmpty()) {
        pnlMessage->show();
        QString text = result.MessageStr;
        // The message carries its line breaks as a backslash followed by an n; they become real
        // ones here.
        text.replace(QLatin1String("\\n"), QLatin1String("\n"));
        mmMessage->setPlainText(text);
        lbMessageCaption->setText(result.MessageCaption);
        lbSupport->setText(result.MessageURL);
        SupportURL = result.SupportURL;
    }
    relayout();
}

int TUpdateForm::Execute(TUpdate &update, TUpdateOptions options)
{
    setWindowTitle(UpdateFormat(UpdateText(12017), {QStringLiteral("Zelvo")}));
    AeroButton1->SetCaption(UpdateText(12002));
    AeroButton2->SetCaption(UpdateText(12003));
    AeroButton3->SetCaption(UpdateText(12004));
    Label5->setText(UpdateText(12018));
    TTreeFilerNode &pad = update.PAD();
    const QString status = PADString(pad, QStringLiteral("Program_Info/Program_Release_Status"));
    QString changes = update.ChangeLog();
    // Starts a new line before each "- ", so that entries run together in one paragraph read as a
    // list: "- one - two" becomes two lines.
    changes.replace(QLatin1String("- "), QLatin1String("\n- "));
    Memo1->setPlainText(
        UpdateText(12005) + u' ' + update.EXEVersion() + u'\n' + UpdateText(12006) + u' '
        + update.PADVersion() + QStringLiteral(" - ") + status + QStringLiteral("\n\n")
        + PADString(pad, QStringLiteral("Program_Info/Program_Change_Info"), UpdateText(12007))
        + QStringLiteral("\n\n") + changes);
    // Fill's address wins. Without one the program's own page from the PAD is tried, then the
    // company's site.
    if (SupportURL.isEmpty()) {
        SupportURL
            = PADString(pad, QStringLiteral("Web_Info/Application_URLs/Application_Info_URL"));
        if (SupportURL.isEmpty())
            SupportURL = PADString(pad, QStringLiteral("Company_Info/Company_WebSite_URL"));
    }
    Label6->setText(update.DownloadURL());
    if (options & uoShowDetails)
        ZelvoRollUp1->SetIsOpen(true);
    relayout();
    // No dialog runs in this case, so the result of exec is imitated: Accepted when the address
    // was opened, otherwise Rejected.
    if (options & uoDownload)
        return OpenWebAddress(Label6->text()) ? Accepted : Rejected;
    return exec();
}

// Closes the dialog only after the address was opened; on failure the error is shown and the
// dialog stays for another try or a copy of the address.
void TUpdateForm::InstallClick()
{
    if (OpenWebAddress(Label6->text())) {
        accept();
        return;
    }
    WideMessageDlgOK(UpdateText(12001), TMsgDlgType::mtError);
}
