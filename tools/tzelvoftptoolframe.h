#pragma once

#include "controls/icons/tcolor.h"
#include "foundation/itranslatable.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class TAeroButton;
class TFTPAdvancedForm;
class TZelvoFTPConfig;
class TZelvoFTPTool;
class TZelvoRollUp;

// The FTP tool's frame under a panel. In the sites folder it shows the focused site's settings
// (host, port, user, password, anonymous, passive, IPv6, comment) and writes the site file at
// every edit; inside a site it shows the site's log, taken from the site every 250 ms, with a
// button back to the sites folder.
//
// Passwords: both password edits stay masked; the typed user and password of a login that is
// not anonymous live in memory only while the anonymous box hides them. Main thread only.
class TZelvoFTPToolFrame : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    static constexpr int LogPumpInterval = 250;
    // The log keeps at most this many lines before a pump; beyond it the older half goes.
    static constexpr int MaxLogLines = 1000;
    static const QString AnonymousUser;
    // Shown (unmasked) in the password edit while the login is anonymous.
    static const QString AnonymousPlaceholder;
    static const QString TLSNotAvailableLine;

    explicit TZelvoFTPToolFrame(QWidget *owner = nullptr);
    ~TZelvoFTPToolFrame() override;

    TZelvoFTPTool *Tool() const { return fTool; }
    void SetTool(TZelvoFTPTool *tool) { fTool = tool; }

    // The site shown: a clone owned by the frame, read freshly from its file. Null: none.
    TZelvoFTPConfig *Config() const { return fConfig.get(); }
    void SetConfig(const TZelvoFTPConfig *value);
    // The log view (true) or the settings view.
    bool ConnectedMode() const { return fConnectedMode; }
    void SetConnectedMode(bool value);
    // The storage path of the open site; empty when none was opened.
    QString StoragePath() const { return fStoragePath; }
    void SetStoragePath(const QString &value) { fStoragePath = value; }
    bool IsUnsecure() const { return fIsUnsecure; }
    void SetIsUnsecure(bool value) { fIsUnsecure = value; }

    // Writes the edits into the site file and disconnects the site's open connection, so that
    // the next use connects with the new settings. Nothing while filling or without a site.
    void Save();
    // One round of the log pump: the open site's pending lines, when its log is free.
    void PumpLog();
    // The roll-up state the tool stores.
    bool LogBarOpen() const;
    void SetLogBarOpen(bool value);
    void SetBarColor(TColor color);
    // The buttons' actions.
    void ConnectClick();
    void CloseClick();
    void NewClick();
    // The advanced options dialog for the shown site; true when OK saved it. The dialog is
    // handed to prepare (may be null) before it runs, so that tests can drive it.
    bool AdvancedClick();

    // The controls, named as in the form.
    TZelvoRollUp *ZelvoRollUp1() const { return fZelvoRollUp1; }
    TZelvoRollUp *ZelvoRollUp3() const { return fZelvoRollUp3; }
    QWidget *Panel4() const { return fPanel4; }
    QWidget *Panel1() const { return fPanel1; }
    QLineEdit *edtHost() const { return fEdtHost; }
    QLineEdit *edtPort() const { return fEdtPort; }
    QLineEdit *edtUser() const { return fEdtUser; }
    QLineEdit *edtPassword() const { return fEdtPassword; }
    QCheckBox *cbAnonymous() const { return fCbAnonymous; }
    QCheckBox *cbPassive() const { return fCbPassive; }
    QCheckBox *cbUseIPv6() const { return fCbUseIPv6; }
    QPlainTextEdit *mmComment() const { return fMmComment; }
    QPlainTextEdit *mmLog() const { return fMmLog; }
    TAeroButton *btnConnect() const { return fBtnConnect; }
    TAeroButton *btnNew() const { return fBtnNew; }
    TAeroButton *btnAdvanced() const { return fBtnAdvanced; }
    TAeroButton *btnDisconnect() const { return fBtnDisconnect; }
    TAeroButton *CloseButton() const { return fCloseButton; }
    TAeroButton *CloseButton2() const { return fCloseButton2; }
    QTimer *Timer1() const { return fTimer1; }
    // The dialog while AdvancedClick runs it; null otherwise.
    TFTPAdvancedForm *AdvancedForm() const;

    void Translate() override;

Q_SIGNALS:
    // The advanced dialog is about to run modally (tests answer it from here).
    void AdvancedFormShown(TFTPAdvancedForm *form);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void createSettingsView();
    void createLogView();
    void showConfig();
    void showAnonymousState();
    void anonymousClicked();
    void userOrPasswordEdited();
    void setBarCaptions();
    void setUnsecureCaption();
    void layoutSections();
    void fitHeight();
    // The open storages of the shown site (by its unified path and by its file), disconnected.
    void disconnectOpenSite(bool tryFree);

    TZelvoFTPTool *fTool = nullptr;
    std::unique_ptr<TZelvoFTPConfig> fConfig;
    bool fConnectedMode = false;
    QString fStoragePath;
    bool fIsUnsecure = false;
    QString fTypedUser;
    QString fTypedPassword;
    bool fUpdating = false;

    QWidget *fSpacer = nullptr;
    QWidget *fPanel4 = nullptr;
    TZelvoRollUp *fZelvoRollUp1 = nullptr;
    TAeroButton *fBtnConnect = nullptr;
    TAeroButton *fCloseButton = nullptr;
    TAeroButton *fBtnNew = nullptr;
    TAeroButton *fBtnAdvanced = nullptr;
    QWidget *fPanel5 = nullptr;
    QLabel *fTntLabel1 = nullptr;
    QLabel *fTntLabel3 = nullptr;
    QLabel *fTntLabel4 = nullptr;
    QLabel *fTntLabel5 = nullptr;
    QLabel *fLabel2 = nullptr;
    QLineEdit *fEdtHost = nullptr;
    QLineEdit *fEdtPort = nullptr;
    QLineEdit *fEdtUser = nullptr;
    QLineEdit *fEdtPassword = nullptr;
    QCheckBox *fCbAnonymous = nullptr;
    QCheckBox *fCbPassive = nullptr;
    QCheckBox *fCbUseIPv6 = nullptr;
    QPlainTextEdit *fMmComment = nullptr;
    QWidget *fPanel1 = nullptr;
    TZelvoRollUp *fZelvoRollUp3 = nullptr;
    TAeroButton *fBtnDisconnect = nullptr;
    TAeroButton *fCloseButton2 = nullptr;
    QPlainTextEdit *fMmLog = nullptr;
    QTimer *fTimer1 = nullptr;
    QPointer<TFTPAdvancedForm> fAdvancedForm;
};
