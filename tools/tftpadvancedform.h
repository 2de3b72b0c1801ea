#pragma once

#include "foundation/itranslatable.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TZelvoFTPConfig;

// The advanced options of one FTP site: account, transfer type, file-name encoding, "-al",
// TLS, initial folder, proxy, and the certificate trusted for the site with a button that
// forgets it. Each list's index is the ordinal stored in the site file. A fixed-size dialog;
// Fill shows a site, Apply writes the dialog's values back. Main thread only.
class TFTPAdvancedForm : public QDialog, public ITranslatable
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 621;
    static constexpr int ClientHeight = 362;

    explicit TFTPAdvancedForm(QWidget *owner = nullptr);
    ~TFTPAdvancedForm() override;

    // The fixed English texts of the lists, in the order of their enumerations.
    static QStringList EncodingTexts();
    static QStringList TLSTexts();
    static QStringList ProxyTypeTexts();

    // Shows the site's advanced settings; the caption names its host.
    void Fill(const TZelvoFTPConfig &config);
    // The dialog's values into config (the comment is the caller's).
    void Apply(TZelvoFTPConfig &config) const;
    // The proxy fields only with a proxy; the secure-data box only with TLS; the initial folder
    // only while its box is checked.
    void UpdateEnabling();

    QCheckBox *cbInitialFolder() const { return fCbInitialFolder; }
    QLineEdit *edtInitialFolder() const { return fEdtInitialFolder; }
    QLineEdit *edtAccount() const { return fEdtAccount; }
    QComboBox *cbTransferType() const { return fCbTransferType; }
    QComboBox *cbEncoding() const { return fCbEncoding; }
    QCheckBox *cbUseListAllOption() const { return fCbUseListAllOption; }
    QComboBox *cbUseTLS() const { return fCbUseTLS; }
    QCheckBox *cbEncryptDatastream() const { return fCbEncryptDatastream; }
    QComboBox *cbProxyType() const { return fCbProxyType; }
    QLineEdit *edProxyHost() const { return fEdProxyHost; }
    QLineEdit *edProxyUser() const { return fEdProxyUser; }
    QLineEdit *edProxyPassword() const { return fEdProxyPassword; }
    QLineEdit *edProxyPort() const { return fEdProxyPort; }
    QLabel *ProxyLabel(int index) const; // Label4, Label5, Label8, Label9
    QLineEdit *edtCertificate() const { return fEdtCertificate; }
    QPushButton *btnForgetCertificate() const { return fBtnForgetCertificate; }
    QPushButton *Button1() const { return fButton1; }
    QPushButton *Button2() const { return fButton2; }
    // The fingerprint that OK will keep (empty once forgotten).
    QString TrustedCertificate() const { return fTrustedCertificate; }

    void Translate() override;

private:
    void createControls();
    void showCertificate();

    QCheckBox *fCbInitialFolder = nullptr;
    QLineEdit *fEdtInitialFolder = nullptr;
    QLabel *fTntLabel6 = nullptr;
    QLineEdit *fEdtAccount = nullptr;
    QLabel *fLabel1 = nullptr;
    QComboBox *fCbTransferType = nullptr;
    QLabel *fLabel3 = nullptr;
    QComboBox *fCbEncoding = nullptr;
    QCheckBox *fCbUseListAllOption = nullptr;
    QLabel *fLabel2 = nullptr;
    QComboBox *fCbUseTLS = nullptr;
    QCheckBox *fCbEncryptDatastream = nullptr;
    QLabel *fLabel6 = nullptr;
    QComboBox *fCbProxyType = nullptr;
    QLabel *fLabel4 = nullptr;
    QLineEdit *fEdProxyHost = nullptr;
    QLabel *fLabel8 = nullptr;
    QLineEdit *fEdProxyUser = nullptr;
    QLabel *fLabel9 = nullptr;
    QLineEdit *fEdProxyPassword = nullptr;
    QLabel *fLabel5 = nullptr;
    QLineEdit *fEdProxyPort = nullptr;
    QLabel *fLbCertificate = nullptr;
    QLineEdit *fEdtCertificate = nullptr;
    QPushButton *fBtnForgetCertificate = nullptr;
    QPushButton *fButton1 = nullptr;
    QPushButton *fButton2 = nullptr;
    QString fTrustedCertificate;
};
