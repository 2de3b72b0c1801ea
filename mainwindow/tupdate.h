#pragma once

#include "foundation/ttreefilernode.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

enum TUpdateResult : uint8_t {
    urError,
    urErrorNoInternet,
    urNone,
    urExeIsNewer,
    urNewVersionAvailable,
    urNewVersionInstall,
};

// The release channels followed: main only; main and beta; main, beta and alpha.
enum TUpdateUserType : uint8_t { utFull, utMinor, utAlpha };

// Bits of the options byte.
enum TUpdateOption : uint8_t {
    uoShowAlways = 1,
    uoDownload = 2,
    uoShowDetails = 4,
    uoInstallSilent = 8,
};
using TUpdateOptions = uint8_t;

// Raised on the main thread before the dialog for a check that neither shows always nor
// downloads; openDialog (true on entry) set false keeps the dialog away.
using TUpdateEvent = std::function<void(
    QObject *sender, const QString &info, const QString &hintText, bool &openDialog)>;

// A text of the update check: the language's raw text, else the English one.
QString UpdateText(int id);

// text with its "%s" and "%d" filled from args in order, "%%" a percent sign.
QString UpdateFormat(const QString &text, const QStringList &args);

// The address with its extension replaced by ".php" when usePHP is set.
QString PHPAddress(const QString &url, bool usePHP);

// Versions compared part by part ("5.0.2" against "5.0.1.23"), a missing part counting 0 and a
// part that is not a number 0: -1, 0 or 1.
int CompareVersions(const QString &left, const QString &right);

// A download address with the suffix before its extension ("setup.exe" + "_x64" gives
// "setup_x64.exe"); appended when the name has none.
QString InsertSuffix(const QString &url, const QString &suffix);

// Reads an index or PAD document: at most 4 MiB, no document type declaration (its entities
// could multiply the text), any XML otherwise. False leaves tree as it was.
bool LoadUpdateDocument(const QString &fileName, TTreeFilerNode &tree);

// The text at a path of element names below the root ("Program_Info/Program_Version"), else def.
QString PADString(TTreeFilerNode &pad, const QString &path, const QString &def = QString());

// What a check works with: copies of the checker's settings, so that the check never reads the
// checker from its thread.
struct TCheckUpdateInput
{
    QString SoftwareURL;
    QString SoftwareKey;
    QString ConfigFile;
    QString EXEVersion;
    TUpdateUserType UserType = utMinor;
    bool UsePHPDownload = false;
    TUpdateOptions Options = 0;
};

// What a check found; the main thread hands it to the checker unless the check was abandoned.
struct TCheckUpdateResult
{
    TUpdateResult UpdateResult = urError;
    QString MainPADURL, BetaPADURL, AlphaPADURL;
    std::shared_ptr<TTreeFilerNode> PAD = std::make_shared<TTreeFilerNode>();
    bool RunForm = false;
    QString ProgramName, MessageStr, MessageCaption, MessageURL, SupportURL;
    int MessageID = 0;
};

// One check: downloads the index and the channels' PAD documents into a folder of its own in the
// program's temporary folder, compares the versions, picks up a support message (each shown
// once: "ZelvoUpd.xml" remembers the last ids), and decides whether to present. The body runs
// on a thread of lowest priority; an abandoned check stops between its steps, and its result,
// which it writes only into its own object, is never presented.
class TCheckUpdateThread
{
public:
    // The body, on the calling thread.
    static void Check(const TCheckUpdateInput &input,
                      TCheckUpdateResult &result,
                      const std::atomic_bool &abandoned);
    // Starts the body on a detached thread; done runs on the main thread (the application's
    // queue) afterwards, unless the application is gone by then.
    static void Start(const TCheckUpdateInput &input,
                      std::shared_ptr<std::atomic_bool> abandoned,
                      std::function<void(std::shared_ptr<TCheckUpdateResult>)> done);
    // Check threads still running in the process, abandoned ones included.
    static int Running();
    // Program end: waits up to timeoutMs for the running checks, which use the program's shared
    // state to their end; true once none runs.
    static bool WaitForAll(int timeoutMs);
};

// The update checker the main window keeps: it starts checks (at most one runs in the process;
// a new one, or freeing the checker, abandons the running one) and presents their result: the
// update-available event, or the update dialog. Main thread only.
class TUpdate : public QObject
{
    Q_OBJECT
public:
    explicit TUpdate(QObject *parent = nullptr);
    ~TUpdate() override;

    void Execute(TUpdateOptions options);

    // The address of the update index: HomePage + "software.xml", or $ZELVO_UPDATE_INDEX when
    // set (empty there: no check at all).
    static QString DefaultSoftwareURL();

    QString SoftwareURL() const { return fSoftwareURL; }
    void SetSoftwareURL(const QString &value) { fSoftwareURL = value; }
    QString SoftwareKey() const { return fSoftwareKey; }
    void SetSoftwareKey(const QString &value) { fSoftwareKey = value; }
    QString ConfigFile() const { return fConfigFile; }
    void SetConfigFile(const QString &value) { fConfigFile = value; }
    TUpdateUserType UserType() const { return fUserType; }
    void SetUserType(TUpdateUserType value) { fUserType = value; }
    TUpdateResult UpdateResult() const { return fUpdateResult; }
    QString Suffix64() const { return fSuffix64; }
    void SetSuffix64(const QString &value) { fSuffix64 = value; }
    bool UsePHPDownload() const { return fUsePHPDownload; }
    void SetUsePHPDownload(bool value) { fUsePHPDownload = value; }
    QString EXEVersion() const { return fBuildNumber; }
    void SetEXEVersion(const QString &value) { fBuildNumber = value; }
    QString PADVersion() const;
    TTreeFilerNode &PAD() const { return *fPAD; }
    QString MainPADURL() const { return phpAddress(fMainPADURL); }
    QString BetaPADURL() const { return phpAddress(fBetaPADURL); }
    QString AlphaPADURL() const { return phpAddress(fAlphaPADURL); }
    // The change log of the PAD: "MirelChanges", else "ZelvoChanges", else the long description.
    QString ChangeLog() const;
    // The installer's address with Suffix64 before its extension.
    QString DownloadURL() const;

    TUpdateEvent OnUpdateAvailable;

    // Whether a check of this checker is running and not abandoned.
    bool Checking() const { return fAbandoned != nullptr; }

Q_SIGNALS:
    // A check ended and its result was taken (presented or not); for tests and the window.
    void CheckEnded();

private:
    void present(const std::shared_ptr<TCheckUpdateResult> &result, TUpdateOptions options);
    void abandon();
    QString phpAddress(const QString &url) const;

    QString fBuildNumber;
    QString fMainPADURL, fBetaPADURL, fAlphaPADURL;
    std::shared_ptr<TTreeFilerNode> fPAD = std::make_shared<TTreeFilerNode>();
    QString fSoftwareURL;
    QString fSoftwareKey;
    QString fConfigFile;
    TUpdateResult fUpdateResult = urError;
    TUpdateUserType fUserType = utMinor;
    QString fSuffix64;
    bool fUsePHPDownload = false;
    // The running check's flag; null while none runs.
    std::shared_ptr<std::atomic_bool> fAbandoned;
};
