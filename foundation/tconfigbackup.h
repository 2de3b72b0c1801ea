#pragma once

#include <QDate>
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

// Keeps the configuration in one ZIP archive and brings it back: the entries are the settings
// folder's files under their bare names, deflate-compressed. Restoring writes only inside the
// settings folder: an entry with an absolute name, a ".." part, a link, or a path through a
// link is skipped (with a warning in the log), whatever archive it comes from. Main thread only.
class TConfigBackup
{
public:
    TConfigBackup() = delete;

    // Writes the archive of the chosen groups to fileName with mode 0600 (it holds the FTP
    // sites' passwords), replacing a file of that name only once the archive is complete on the
    // disk (a failed write leaves it as it was). Files that do not exist are left out.
    // EConfigBackupError when the archive cannot be written or a file cannot be read.
    static void SaveConfiguration(const QString &fileName, const TIncludeRec &include);
    // Extracts every entry of the archive into the settings folder, replacing files of that
    // name; the choices are not consulted. Nothing for an empty file name. The archive is read
    // whole and every settings tree in it (".xml", ".xvf") must parse before anything is
    // replaced: an unreadable, truncated or damaged archive raises EConfigBackupError with the
    // reason and changes nothing. With keptArchive the configuration as it is now is first kept
    // by BackupConfiguration, whose name is given back there, so that a restore can be undone.
    // The new files reach the disk before any takes its name; "*.ftp" files get mode 0600 (they
    // hold passwords), other files keep the mode of the file they replace (new ones 0600).
    static void LoadConfiguration(const QString &fileName,
                                  const TIncludeRec &include,
                                  QString *keptArchive = nullptr);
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
