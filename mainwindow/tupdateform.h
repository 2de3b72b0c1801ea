#pragma once

#include "mainwindow/tupdate.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QFrame;
class TAeroButton;
class TAeroPanel;
class TZelvoRollUp;

// The update dialog: the versions, the change log under a roll-up, the download address and a
// support message. No installer is fetched or run here: "Install update" opens the download
// page in the browser. Links open only http and https addresses.
class TUpdateForm : public QDialog
{
    Q_OBJECT
public:
    explicit TUpdateForm(QWidget *parent = nullptr);

    // The texts of a presented check: versions, and the support message when there is one.
    void Fill(TUpdate &update, const TCheckUpdateResult &result);
    // Fills the rest and runs the dialog modally; with uoDownload the download page is opened at
    // once without showing it (Accepted when a browser took it).
    int Execute(TUpdate &update, TUpdateOptions options);

    // Opens an http or https address in the browser; anything else is refused (false).
    static bool OpenWebAddress(const QString &url);

    QFrame *pnlMessage = nullptr;
    QLabel *lbMessageCaption = nullptr;
    QLabel *lbSupport = nullptr;
    QPlainTextEdit *mmMessage = nullptr;
    TAeroPanel *AeroPanel1 = nullptr;
    TZelvoRollUp *ZelvoRollUp1 = nullptr;
    QLabel *Image1 = nullptr;
    TAeroButton *AeroButton1 = nullptr;
    TAeroButton *AeroButton2 = nullptr;
    TAeroButton *AeroButton3 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *ChangesLabel = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QString SupportURL;

private:
    void InstallClick();
    void relayout();
    QFrame *fSection = nullptr;
};
