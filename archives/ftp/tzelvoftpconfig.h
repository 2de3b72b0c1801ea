#pragma once

#include "filesystem/tzelvodiskfile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Stored as ordinals in the site file: the orders are fixed.
enum TZelvoFTPTransferType { ttAutoDetect, ttASCII, ttBinary };
enum TZelvoFTPTextEncoding {
    teAutodetect,
    teASCII,
    teUTF8,
    te8Bit,
    teANSI1250,
    teANSI1251,
    teANSI1252,
    teANSI1253,
    teANSI1254,
    teANSI1255,
    teANSI1256,
    teANSI1257,
    teANSI1258,
    teANSI874
};
enum TZelvoUseTLS { wutNoTLSSupport, wutUseExplicitTLS, wutUseRequireTLS, wutUseImplicitTLS };
enum TZelvoFTPProxyType {
    fpcmNone,
    fpcmUserSite,
    fpcmSite,
    fpcmOpen,
    fpcmUserPass,
    fpcmTransparent,
    fpcmUserHostFireWallID,
    fpcmNovellBorder,
    fpcmHttpProxyWithFtp,
    fpcmCustomProxy
};

// How the FTP code asks the user for one line (a password, a site name): caption, prompt, the
// value to edit, the masking character (null for plain text). True on OK. Set by the program's
// dialogs at registration; tests set a scripted answerer. Unset, every question is cancelled.
using TFTPInputQueryHook
    = std::function<bool(const QString &caption, const QString &prompt, QString &value, QChar)>;
void SetFTPInputQueryHook(TFTPInputQueryHook hook);
// Asks through the hook on the main thread (a worker waits for the answer); false when cancelled
// or no hook is set.
bool FTPInputQuery(const QString &caption, const QString &prompt, QString &value, QChar mask);

// One FTP site: the item of its site file "<name>.ftp" in the settings folder, with the site's
// connection settings as properties. LoadConfig reads the file, SaveConfig writes it (atomically,
// mode 0600, passwords only scrambled); the item's stored node holds only the file's path and
// the folder it was listed in.
//
// The file: "name=value" lines, names without regard to case, the first of equal names counting;
// other lines are kept where they stand. Windows-1252 unless a byte-order mark names UTF-8 or
// UTF-16, which is then kept; text Windows-1252 cannot hold is written as UTF-8 with a mark.
//
// Not locked: used by one thread at a time.
class TZelvoFTPConfig : public TZelvoDiskFile
{
    ZELVO_FILE_CLASS(TZelvoFTPConfig)

public:
    static constexpr int MaxCommentLines = 1000;

    TZelvoFTPConfig();
    TZelvoFTPConfig(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder);
    ~TZelvoFTPConfig() override;

    static TZelvoDiskFile *
    CreateAs(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder);
    // "FTP:/name" gives the item of the existing site file "name.ftp" (or one whose extension
    // differs only in case) in the settings folder; a name with "/" or an empty, "." or ".." name
    // gives null. A disk path of an existing ".ftp" file gives its item. Anything else: null.
    static TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult exists);
    // A site item for the file path without touching the disk (for a new site).
    static std::unique_ptr<TZelvoFTPConfig> CreateUnchecked(const QString &filePath);
    // The site file for a site name: settings folder, name, ".ftp" (an existing file whose
    // extension differs only in case is preferred to a missing one).
    static QString SiteFilePath(const QString &siteName);

    // "FTP:/" and the file name without its extension.
    QString GetZelvoPath() const override;
    // The FTP sites folder's item.
    std::unique_ptr<TZelvoFile> GetParent() const override;
    bool IsBrowsable(bool) const override { return true; }
    bool IsSlowFolder() const override { return true; }
    bool ExtractIcon(bool openIcon, bool largeIcon) override;
    // The disk item's state, then the connection settings except proxy, account and comment
    // (readers of a copy call LoadConfig for those).
    void Assign(const TZelvoFile &source) override;
    void WriteToFiler(TTreeFilerNode &filer) const override;
    bool ReadFromFiler(TTreeFilerNode &filer) override;

    // Reads the file; a missing file changes nothing.
    void LoadConfig();
    // Writes the file; false (ErrorText set) when it could not be written.
    bool SaveConfig();
    QString ErrorText() const { return fErrorText; }
    // Password when set; otherwise the user is asked (each time, nothing remembered; empty after
    // Cancel).
    QString SessionPassword() const;

    const TZelvoFile *ParentFolder() const { return fParentFolder.get(); }
    // Keeps a clone; null drops the held one.
    void SetParentFolder(const TZelvoFile *folder);

    QString Host;
    QString Username;
    QString Password;
    bool Passive = true;
    int Port = 21;
    QString InitialFolder;
    bool Anonymous = true;
    bool UseIPv6 = false;
    TZelvoFTPTransferType TransferType = ttAutoDetect;
    TZelvoFTPTextEncoding Encoding = teAutodetect;
    TZelvoUseTLS UseTLS = wutNoTLSSupport;
    bool EncryptDataStream = true;
    QString Account;
    QStringList Comment;
    bool UseInitialFolder = false;
    QString ProxyHost;
    QString ProxyUserName;
    QString ProxyPassword;
    int ProxyPort = 0;
    TZelvoFTPProxyType ProxyType = fpcmNone;
    bool ListAllFeature = false;
    // The SHA-256 fingerprint (hex) of a certificate the user trusted for this site; empty when
    // none was.
    QString TrustedCertificate;

private:
    void setDefaults();

    std::unique_ptr<TZelvoFile> fParentFolder;
    QString fErrorText;
};

// The text form of a site file: its lines and the encoding to write them back in.
struct TFTPSiteFileText
{
    enum TEncoding { Ansi, Utf8Bom, Utf16LeBom, Utf16BeBom };
    QStringList Lines;
    TEncoding Encoding = Ansi;

    static TFTPSiteFileText FromBytes(const QByteArray &bytes);
    // CR LF line ends; Ansi text that Windows-1252 cannot hold is written as UTF-8 with a mark.
    QByteArray ToBytes() const;
    // The first line's value of the key (without case); found tells whether there is one.
    QString Value(const QString &key, bool *found = nullptr) const;
    // Replaces the first line of the key, or appends one; an empty value removes every line of
    // the key.
    void SetValue(const QString &key, const QString &value);
    void Remove(const QString &key);
};
