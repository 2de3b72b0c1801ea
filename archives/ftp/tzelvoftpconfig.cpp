#include "archives/ftp/tzelvoftpconfig.h"

#include "archives/ftp/tzelvoftpfolder.h"
#include "filesystem/zelvofilefiler.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/tpathprobe.h"
#include "foundation/ttreefilernode.h"
#include "platform/ansicodepage.h"
#include "platform/filewriter.h"
#include "platform/rawfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QStringEncoder>

#include <mutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::mutex &hookLock()
{
    static std::mutex lock;
    return lock;
}

TFTPInputQueryHook &inputHook()
{
    static TFTPInputQueryHook hook;
    return hook;
}

const QString kYes = QStringLiteral("yes");
const QString kNo = QStringLiteral("no");
const QString kSiteExtension = QStringLiteral(".ftp");

QString yesNo(bool value)
{
    return value ? kYes : kNo;
}

// The value as a decimal integer, or def when it is missing or not a number.
int readInt(const TFTPSiteFileText &text, const QString &key, int def)
{
    bool found = false;
    const QString value = text.Value(key, &found);
    if (!found)
        return def;
    bool ok = false;
    const int number = value.trimmed().toInt(&ok, 10);
    return ok ? number : def;
}

bool readBool(const TFTPSiteFileText &text, const QString &key, bool def)
{
    bool found = false;
    const QString value = text.Value(key, &found);
    return found ? value == kYes : def;
}

// An ordinal inside [0, count), else the default: a stored number past the list must not become
// an enum value that does not exist.
int readOrdinal(const TFTPSiteFileText &text, const QString &key, int count)
{
    const int value = readInt(text, key, 0);
    return value >= 0 && value < count ? value : 0;
}

// The site files hold passwords: the owner's alone, whatever mode an older file had.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString &error)
{
    if (IsInForeignSettingsFolder(path)) {
        error = Platform::ErrorText(EACCES);
        return false;
    }
    QByteArray folder;
    QByteArray name;
    Platform::SplitPathBytes(QFile::encodeName(path), folder, name);
    Platform::FileWriter writer;
    int code = writer.PinFolder(folder.isEmpty() ? QByteArray(".") : folder);
    if (code == 0)
        code = writer.Create(0600);
    if (code == 0)
        code = writer.Write(bytes);
    if (code == 0)
        code = writer.CommitReplacing(name);
    if (code != 0)
        error = Platform::ErrorText(code);
    return code == 0;
}

} // namespace

void SetFTPInputQueryHook(TFTPInputQueryHook hook)
{
    std::lock_guard lock(hookLock());
    inputHook() = std::move(hook);
}

bool FTPInputQuery(const QString &caption, const QString &prompt, QString &value, QChar mask)
{
    TFTPInputQueryHook hook;
    {
        std::lock_guard lock(hookLock());
        hook = inputHook();
    }
    if (!hook)
        return false;
    if (TMainThreadCallQueue::IsMainThread())
        return hook(caption, prompt, value, mask);
    bool result = false;
    QString edited = value;
    if (!RunInMainThread([&] { result = hook(caption, prompt, edited, mask); }))
        return false;
    if (result)
        value = edited;
    return result;
}

// --- TFTPSiteFileText

TFTPSiteFileText TFTPSiteFileText::FromBytes(const QByteArray &bytes)
{
    TFTPSiteFileText text;
    QString content;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text.Encoding = Utf8Bom;
        content = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        text.Encoding = Utf16LeBom;
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        content = decoder(bytes.mid(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        text.Encoding = Utf16BeBom;
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        content = decoder(bytes.mid(2));
    } else {
        content = Platform::fromAnsi(bytes);
    }
    content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    content.replace(u'\r', u'\n');
    text.Lines = content.split(u'\n');
    // The line end of the last line opens no further line.
    if (!text.Lines.isEmpty() && text.Lines.last().isEmpty())
        text.Lines.removeLast();
    return text;
}

QByteArray TFTPSiteFileText::ToBytes() const
{
    QString content;
    for (const QString &line : Lines) {
        content += line;
        content += QStringLiteral("\r\n");
    }
    switch (Encoding) {
    case Utf16LeBom: {
        QStringEncoder encoder(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(encoder(content));
    }
    case Utf16BeBom: {
        QStringEncoder encoder(QStringEncoder::Utf16BE);
        return QByteArray("\xFE\xFF") + QByteArray(encoder(content));
    }
    case Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + content.toUtf8();
    case Ansi:
        break;
    }
    QByteArray out;
    if (Platform::appendAnsi(content, out))
        return out;
    // A host, folder or comment Windows-1252 cannot hold would turn into '?': keep it whole.
    return QByteArray("\xEF\xBB\xBF") + content.toUtf8();
}

static qsizetype findKeyLine(const QStringList &lines, const QString &key, qsizetype from = 0)
{
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const qsizetype eq = line.indexOf(u'=');
        if (eq == key.size() && QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TFTPSiteFileText::Value(const QString &key, bool *found) const
{
    const qsizetype i = findKeyLine(Lines, key);
    if (found)
        *found = i >= 0;
    return i < 0 ? QString() : Lines[i].mid(key.size() + 1);
}

void TFTPSiteFileText::SetValue(const QString &key, const QString &value)
{
    if (value.isEmpty()) {
        Remove(key);
        return;
    }
    const QString line = key + u'=' + value;
    const qsizetype i = findKeyLine(Lines, key);
    if (i < 0) {
        Lines.append(line);
        return;
    }
    Lines[i] = line;
    // A later duplicate stays: only the first line of a name is ever read.
}

void TFTPSiteFileText::Remove(const QString &key)
{
    for (qsizetype i = findKeyLine(Lines, key); i >= 0; i = findKeyLine(Lines, key, i))
        Lines.removeAt(i);
}

// --- TZelvoFTPConfig

TZelvoFTPConfig::TZelvoFTPConfig()
{
    setDefaults();
}

TZelvoFTPConfig::TZelvoFTPConfig(TDiskFindRecord &&record,
                                 const QString &folder,
                                 const QByteArray &rawFolder)
    : TZelvoDiskFile(std::move(record), folder, rawFolder)
{
    setDefaults();
}

TZelvoFTPConfig::~TZelvoFTPConfig() = default;

void TZelvoFTPConfig::setDefaults()
{
    Username = GetLangText(40301);
    // Passive: active data connections fail behind every NAT router.
    Passive = true;
}

TZelvoDiskFile *TZelvoFTPConfig::CreateAs(TDiskFindRecord &&record,
                                          const QString &folder,
                                          const QByteArray &rawFolder)
{
    return new TZelvoFTPConfig(std::move(record), folder, rawFolder);
}

QString TZelvoFTPConfig::SiteFilePath(const QString &siteName)
{
    const QString folder = GetSettingsFolder();
    const QString exact = folder + u'/' + siteName + kSiteExtension;
    if (QFileInfo::exists(exact))
        return exact;
    // "Work.FTP" written on another system is a site as well.
    const QStringList candidates = QDir(folder).entryList(
        QStringList{siteName + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : candidates) {
        if (name.size() == siteName.size() + kSiteExtension.size()
            && name.endsWith(kSiteExtension, Qt::CaseInsensitive) && name.startsWith(siteName))
            return folder + u'/' + name;
    }
    return exact;
}

TZelvoFile *TZelvoFTPConfig::CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult)
{
    QString filePath;
    if (zelvoPath.startsWith(QStringLiteral("FTP:/"), Qt::CaseInsensitive)) {
        const QString name = zelvoPath.mid(5);
        // The name alone: "FTP:/../x" must not reach a file outside the settings folder.
        if (name.isEmpty() || name.size() > 1000 || name.contains(u'/') || name == u"."
            || name == u"..")
            return nullptr;
        filePath = SiteFilePath(name);
    } else if (zelvoPath.startsWith(u'/')
               && zelvoPath.endsWith(kSiteExtension, Qt::CaseInsensitive)) {
        filePath = zelvoPath;
    } else {
        return nullptr;
    }
    const TPathExistsResult found = PathExists(filePath, eftBoth, true);
    if (found != perExists)
        return nullptr;
    return DiskFileFromPath(filePath, &TZelvoFTPConfig::CreateAs).release();
}

std::unique_ptr<TZelvoFTPConfig> TZelvoFTPConfig::CreateUnchecked(const QString &filePath)
{
    std::unique_ptr<TZelvoDiskFile> item
        = DiskFileFromPathUnchecked(filePath, false, &TZelvoFTPConfig::CreateAs);
    return std::unique_ptr<TZelvoFTPConfig>(static_cast<TZelvoFTPConfig *>(item.release()));
}

QString TZelvoFTPConfig::GetZelvoPath() const
{
    QString name = GetName();
    if (name.endsWith(kSiteExtension, Qt::CaseInsensitive))
        name.chop(kSiteExtension.size());
    return QStringLiteral("FTP:/") + name;
}

std::unique_ptr<TZelvoFile> TZelvoFTPConfig::GetParent() const
{
    return CreateFTPFolderItem();
}

bool TZelvoFTPConfig::ExtractIcon(bool, bool)
{
    fIcon = FTPIconIndex();
    return true;
}

void TZelvoFTPConfig::Assign(const TZelvoFile &source)
{
    TZelvoDiskFile::Assign(source);
    const auto *config = dynamic_cast<const TZelvoFTPConfig *>(&source);
    if (!config)
        return;
    SetParentFolder(config->ParentFolder());
    InitialFolder = config->InitialFolder;
    Anonymous = config->Anonymous;
    UseIPv6 = config->UseIPv6;
    Host = config->Host;
    Username = config->Username;
    Password = config->Password;
    Passive = config->Passive;
    TransferType = config->TransferType;
    Encoding = config->Encoding;
    UseTLS = config->UseTLS;
    EncryptDataStream = config->EncryptDataStream;
    Port = config->Port;
    UseInitialFolder = config->UseInitialFolder;
    ListAllFeature = config->ListAllFeature;
}

void TZelvoFTPConfig::WriteToFiler(TTreeFilerNode &filer) const
{
    TZelvoDiskFile::WriteToFiler(filer);
    if (fParentFolder && fParentFolder->CanFiler())
        fParentFolder->WriteToFiler(*filer.AddChild(QStringLiteral("ParentFolder")));
}

bool TZelvoFTPConfig::ReadFromFiler(TTreeFilerNode &filer)
{
    const bool result = TZelvoDiskFile::ReadFromFiler(filer);
    fParentFolder.reset();
    if (filer.GetNodeExists(QStringLiteral("ParentFolder")))
        fParentFolder.reset(
            RestoreFileFromNode(*filer.GetNodeByName(QStringLiteral("ParentFolder"))));
    return result;
}

void TZelvoFTPConfig::SetParentFolder(const TZelvoFile *folder)
{
    if (folder == fParentFolder.get())
        return;
    fParentFolder = folder ? folder->Clone() : nullptr;
}

void TZelvoFTPConfig::LoadConfig()
{
    QFile file(GetFileSystemPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const TFTPSiteFileText text = TFTPSiteFileText::FromBytes(file.readAll());
    Host = text.Value(QStringLiteral("Host"));
    Username = text.Value(QStringLiteral("User"));
    Password = DecodePassword(text.Value(QStringLiteral("PassWord")));
    Passive = readBool(text, QStringLiteral("Passive"), false);
    Port = readInt(text, QStringLiteral("port"), 21);
    InitialFolder = text.Value(QStringLiteral("Initial"));
    Anonymous = readBool(text, QStringLiteral("Anonymous"), Password.isEmpty());
    UseIPv6 = readBool(text, QStringLiteral("UseIPv6"), false);
    Account = text.Value(QStringLiteral("account"));
    bool found = false;
    text.Value(QStringLiteral("TransferType"), &found);
    if (!found) {
        const QString binary = text.Value(QStringLiteral("Binary"), &found);
        TransferType = !found || binary == kYes ? ttAutoDetect : ttASCII;
    } else {
        TransferType = TZelvoFTPTransferType(readOrdinal(text, QStringLiteral("TransferType"), 3));
    }
    Encoding = TZelvoFTPTextEncoding(readOrdinal(text, QStringLiteral("Encoding"), 14));
    UseTLS = TZelvoUseTLS(readOrdinal(text, QStringLiteral("UseTLS"), 4));
    EncryptDataStream = readBool(text, QStringLiteral("EncryptDataStream"), true);
    UseInitialFolder = readBool(text, QStringLiteral("UseInitialFolder"), true);
    ProxyHost = text.Value(QStringLiteral("ProxyHost"));
    ProxyUserName = text.Value(QStringLiteral("ProxyUserName"));
    ProxyPassword = DecodePassword(text.Value(QStringLiteral("ProxyPassword")));
    ProxyPort = readInt(text, QStringLiteral("ProxyPort"), 80);
    ProxyType = TZelvoFTPProxyType(readOrdinal(text, QStringLiteral("ProxyType"), 10));
    ListAllFeature = readBool(text, QStringLiteral("UseListAllOption"), false);
    TrustedCertificate = text.Value(QStringLiteral("TrustedCertificate"));
    Comment.clear();
    for (int counter = 1; counter <= MaxCommentLines; ++counter) {
        const QString line = text.Value(QStringLiteral("Line%1").arg(counter), &found);
        if (!found)
            break;
        Comment.append(line);
    }
}

bool TZelvoFTPConfig::SaveConfig()
{
    fErrorText.clear();
    const QString path = GetFileSystemPath();
    TFTPSiteFileText text;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            text = TFTPSiteFileText::FromBytes(file.readAll());
    }
    text.SetValue(QStringLiteral("Version"), QStringLiteral("5.0"));
    text.SetValue(QStringLiteral("Host"), Host);
    text.SetValue(QStringLiteral("User"), Username);
    text.SetValue(QStringLiteral("PassWord"),
                  Password.isEmpty() ? QString() : EncodePassword(Password));
    text.SetValue(QStringLiteral("Passive"), yesNo(Passive));
    text.SetValue(QStringLiteral("port"), QString::number(Port));
    text.SetValue(QStringLiteral("Initial"), InitialFolder);
    text.SetValue(QStringLiteral("Anonymous"), yesNo(Anonymous));
    text.SetValue(QStringLiteral("UseIPv6"), yesNo(UseIPv6));
    text.SetValue(QStringLiteral("account"), Account);
    text.SetValue(QStringLiteral("TransferType"), QString::number(int(TransferType)));
    text.SetValue(QStringLiteral("Encoding"), QString::number(int(Encoding)));
    text.SetValue(QStringLiteral("UseTLS"), QString::number(int(UseTLS)));
    text.SetValue(QStringLiteral("EncryptDataStream"), yesNo(EncryptDataStream));
    text.SetValue(QStringLiteral("UseInitialFolder"), yesNo(UseInitialFolder));
    text.SetValue(QStringLiteral("ProxyHost"), ProxyHost);
    text.SetValue(QStringLiteral("ProxyUserName"), ProxyUserName);
    text.SetValue(QStringLiteral("ProxyPassword"),
                  ProxyPassword.isEmpty() ? QString() : EncodePassword(ProxyPassword));
    text.SetValue(QStringLiteral("ProxyPort"), QString::number(ProxyPort));
    text.SetValue(QStringLiteral("ProxyType"), QString::number(int(ProxyType)));
    text.SetValue(QStringLiteral("UseListAllOption"), yesNo(ListAllFeature));
    text.SetValue(QStringLiteral("TrustedCertificate"), TrustedCertificate);
    // Every comment line is written, an empty one as "LineN=" so the reader does not stop there;
    // keys of a longer earlier comment go, or they would come back as comment lines.
    for (qsizetype i = 0; i < Comment.size(); ++i) {
        const QString key = QStringLiteral("Line%1").arg(i + 1);
        const qsizetype at = findKeyLine(text.Lines, key);
        const QString line = key + u'=' + Comment[i];
        if (at < 0)
            text.Lines.append(line);
        else
            text.Lines[at] = line;
    }
    for (qsizetype i = text.Lines.size() - 1; i >= 0; --i) {
        const QString &line = text.Lines[i];
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 4 && line.startsWith(QStringLiteral("Line"), Qt::CaseInsensitive)) {
            bool ok = false;
            const qlonglong number = QStringView(line).mid(4, eq - 4).toLongLong(&ok);
            if (ok && (number > Comment.size() || number < 1))
                text.Lines.removeAt(i);
        }
    }
    if (!writeFileAtomically(path, text.ToBytes(), fErrorText))
        return false;
    Update();
    return true;
}

QString TZelvoFTPConfig::SessionPassword() const
{
    if (!Password.isEmpty())
        return Password;
    QString value;
    if (!FTPInputQuery(
            GetLangText(40586), FormatLangText(GetLangText(40587), {GetName()}), value, u'*'))
        return QString();
    return value;
}
