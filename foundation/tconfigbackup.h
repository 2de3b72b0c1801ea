#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Raised when a backup archive cannot be written or read, or a restored file cannot be written.
class EConfigBackupError : public std::runtime_error
{
public:
    explicit EConfigBackupError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The groups of settings files a backup holds; "ZelvoUpd.xml" and "Search.xml" always go in.
struct TIncludeRec
{
    bool Settings = false;       // "Settings.xml", "Startup.xml", "Operations.xml"
    bool Config = false;         // "Zelvo.xml", "TabLinks.xml" (the panel state)
    bool Toolbars = false;       // "Toolbar.xml", "ZelvoTB.ini"
    bool FTPfiles = false;       // every "*.ftp" of the settings folder
    bool VirtualFolders = false; // every "*.xvf" of the settings folder
};

// An entry of an archive that a restore left out, and why.
struct TRefusedEntry
{
    QString Name; // as the archive names it
    QString Reason;
};

// What a restore did.
struct TConfigRestore
{
    QStringList Restored;         // the settings files written, in the archive's order
    QList<TRefusedEntry> Refused; // the entries left out, in the archive's order
};

// Keeps the configuration in one ZIP archive and brings it back: the entries are the settings
// folder's files under their bare names, deflate-compressed. A restore writes only the files a
// backup holds (the groups' names, bare), whatever archive it comes from: an entry with an
// absolute name, a ".." part, a folder part or another name, a link, or one larger than
// MaxEntrySize is left out and named in the result (and in the log). Main thread only.
class TConfigBackup
{
public:
    TConfigBackup() = delete;

    // Settings files are kilobytes (a virtual folder of thousands of files a few megabytes),
    // while a ZIP entry can inflate a thousandfold: a bound keeps an archive from elsewhere from
    // filling the memory (a settings tree is parsed whole before anything is replaced) or the
    // settings folder's volume.
    static constexpr qint64 MaxEntrySize = qint64(32) << 20;

    // Writes the archive of the chosen groups to fileName, the user's file: a link there is
    // followed and stays a link, a file with more than one hard link keeps them
    // (SaveUserFileFrom), and a crash or failure leaves the old file as it was. The file is made
    // the owner's alone (mode 0600: it holds the FTP sites' passwords) before the archive reaches
    // it. Files that do not exist are left out. EConfigBackupError when the archive cannot be
    // written, the file cannot be made private, or a settings file cannot be read.
    static void SaveConfiguration(const QString &fileName, const TIncludeRec &include);
    // Restores the archive's settings files into the settings folder, replacing files of that
    // name; the choices are not consulted. Nothing for an empty file name. The archive is read
    // through once before anything is replaced: every settings tree in it (".xml", ".xvf") must
    // parse, so an unreadable, truncated or damaged archive, or one holding no settings file
    // but other entries, raises EConfigBackupError with the reason and changes nothing. With
    // keptArchive the configuration as it is now is then kept by BackupConfiguration, whose name
    // is given back there, so that a restore can be undone. Each file is then streamed from the
    // archive to a temporary beside it, all are put on the disk, and only then does each take
    // its name (TReplacingSaves). A failure while writing raises EConfigBackupError and replaces
    // nothing; one while naming raises it naming the file, the files restored before it and the
    // kept archive, and leaves that file and the ones after it as they were. "*.ftp" files get mode
    // 0600 (they hold passwords), other files keep the mode of the file they replace (new ones
    // 0600).
    static TConfigRestore LoadConfiguration(const QString &fileName,
                                            const TIncludeRec &include,
                                            QString *keptArchive = nullptr);
    // The refused entries for the user, one a line ("name: reason"), at most shown of them and
    // then how many more; characters that would break a line are replaced.
    static QString RefusedText(const QList<TRefusedEntry> &refused, int shown = 20);
    // The archive of every group as a new file: DefaultFileName(), or when a file of that name
    // is there already (an earlier backup of the day), the next numbered name
    // "Backup (<date>) (2).config.zip" and so on; never replaces a file. The name written;
    // EConfigBackupError when it cannot be written.
    static QString BackupConfiguration();
    // The end of every backup's name, ".config.zip".
    static QString BackupSuffix();
    // The settings folder, "/" and "Backup (%s).config.zip" with today's date as "dd-MMM-yyyy"
    // in the user's locale (QLocale()), e.g. "Backup (10-Dec-2026).config.zip".
    static QString DefaultFileName();
    static QString DefaultFileName(const QDate &date);
};
