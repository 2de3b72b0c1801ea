/*
 * Runs update checks on background threads and presents what they find on the main thread. Execute
 * copies the checker's settings, starts a detached thread on Check and gets the result back
 * through the application's event queue; present then stores it and raises the event or opens the
 * dialog. Check goes from the index to the main PAD document, lets a newer beta or alpha one
 * replace it, looks for an unseen message and compares versions. A shared flag per check and a
 * process-wide generation keep an outdated check from presenting, while a counter lets the program
 * wait for threads still running.
 */
#include "mainwindow/tupdate.h"

#include "foundation/languages.h"
#include "foundation/programversion.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/ui/widemessagedlg.h"
#include "mainwindow/tmireldownload.h"
#include "mainwindow/tupdateform.h"
#include "mainwindow/tzelvomaincommands.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 kDocumentLimit = qint64(4) << 20;

// The generation of the check that may present; a newer check makes every older one stale.
std::atomic<quint64> gGeneration{0};
// Raised by the starting thread but lowered under gEndedLock, so that a waiter cannot test the
// count and then miss the wake-up.
std::atomic_int gRunning{0};
std::mutex gEndedLock;
std::condition_variable gEnded;

// Descends one level per path part, taking the first child of that name. A missing part ends the
// walk with null; an empty path gives the root itself.
TTreeFilerNode *nodeAt(TTreeFilerNode &root, const QString &path)
{
    TTreeFilerNode *node = &root;
    for (const QString &name : path.split(u'/', Qt::SkipEmptyParts)) {
        TTreeFilerNode *found = nullptr;
        for (int i = 0; i < node->NodeCount() && !found; ++i) {
            if (node->GetNodeByIndex(i)->Name() == name)
                found = node->GetNodeByIndex(i);
        }
        if (!found)
            return nullptr;
        node = found;
    }
    return node;
}

QString nodeText(TTreeFilerNode *node, const QString &def)
{
    if (!node || !node->HasValue())
        return def;
    return TTreeFilerNode::FromStored(node->StoredSlot(0));
}

// A null node, a missing child and text that is not an int all give def; blanks around the number
// are allowed.
int nodeInteger(TTreeFilerNode *node, const QString &name, int def)
{
    const QString text = nodeText(node ? nodeAt(*node, name) : nullptr, QString()).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : def;
}

} // namespace

// The last dot counts as an extension only after the last slash: "a/pad.xml" becomes "a/pad.php",
// while "v1.2/pad" has its dot in the folder part and becomes "v1.2/pad.php".
QString PHPAddress(const QString &url, bool usePHP)
{
    if (!usePHP)
        return url;
    const qsizetype dot = url.lastIndexOf(u'.');
    return dot > url.lastIndexOf(u'/') ? url.left(dot) + QStringLiteral(".php")
                                       : url + QStringLiteral(".php");
}

// One pass over text, so a percent sign inside an argument is never taken for a placeholder. "%d%%
// completed." with "40" gives "40% completed."; a placeholder without an argument becomes empty,
// and any other percent sign is copied.
QString UpdateFormat(const QString &text, const QStringList &args)
{
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size()) {
            const QChar c = text[i + 1];
            if (c == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (c == u's' || c == u'd') {
                out += next < args.size() ? args[next] : QString();
                ++next;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QString UpdateText(int id)
{
    static const QHash<int, QString> english = {
        {12000, QStringLiteral("Download of update is aborted...")},
        {12001, QStringLiteral("Update cannot be downloaded...")},
        {12002, QStringLiteral("Install update")},
        {12003, QStringLiteral("Info")},
        {12004, QStringLiteral("Close")},
        {12005, QStringLiteral("Current application version:")},
        {12006, QStringLiteral("Latest version:")},
        {12007, QStringLiteral("No update information")},
        {12008, QStringLiteral("%d%% completed.")},
        {12009, QStringLiteral("Important message from support")},
        {12010, QStringLiteral("Support")},
        {12011, QStringLiteral("An update to %s version %s is available.")},
        {12012, QStringLiteral("Current version is %s")},
        {12013, QStringLiteral("It is recommended to install the new update")},
        {12014, QStringLiteral("Your version is already up to date...")},
        {12015, QStringLiteral("Current version is %s, latest version on server is %s")},
        {12016, QStringLiteral("It is recommended to leave the current installation intact")},
        {12017, QStringLiteral("%s updater")},
        {12018, QStringLiteral("Download link:")},
        {12020, QStringLiteral("Restart Zelvo to upgrade.")},
    };
    const QString text = GetLangRawText(id);
    return text.isEmpty() ? english.value(id) : text;
}

// Parts compare as numbers, not text, so "5.10" is above "5.9", and "5.0" equals "5.0.0". An empty
// version counts as 0.
int CompareVersions(const QString &left, const QString &right)
{
    const QStringList a = left.trimmed().split(u'.');
    const QStringList b = right.trimmed().split(u'.');
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
        const qint64 x = i < a.size() ? a[i].trimmed().toLongLong() : 0;
        const qint64 y = i < b.size() ? b[i].trimmed().toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString InsertSuffix(const QString &url, const QString &suffix)
{
    const qsizetype slash = url.lastIndexOf(u'/');
    const qsizetype dot = url.lastIndexOf(u'.');
    // Covers a name without a dot as well as a dot that belongs to a folder: "v1.2/setup" with
    // "_x64" gives "v1.2/setup_x64".
    if (dot <= slash)
        return url + suffix;
    return url.left(dot) + suffix + url.mid(dot);
}

bool LoadUpdateDocument(const QString &fileName, TTreeFilerNode &tree)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kDocumentLimit)
        return false;
    // Asks for one byte more than allowed, so a file that grew after the size test is still
    // noticed.
    const QByteArray bytes = file.read(kDocumentLimit + 1);
    if (bytes.size() > kDocumentLimit)
        return false;
    // A first pass over the whole document, before the tree loader sees it: it stops at a document
    // type declaration and also finds malformed XML.
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::DTD)
            return false;
    }
    if (reader.hasError())
        return false;
    // Loaded into a tree of its own and assigned only on success, which is what keeps the caller's
    // tree unchanged on failure.
    TTreeFilerNode loaded;
    if (!loaded.LoadFromXML(fileName, false))
        return false;
    loaded.AssignTo(tree);
    return true;
}

QString PADString(TTreeFilerNode &pad, const QString &path, const QString &def)
{
    return nodeText(nodeAt(pad, path), def);
}

void TCheckUpdateThread::Check(const TCheckUpdateInput &input,
                               TCheckUpdateResult &result,
                               const std::atomic_bool &abandoned)
{
    // Each early return below leaves RunForm false, so it presents no result; UpdateResult holds
    // the furthest outcome reached, starting from urError.
    result.RunForm = false;
    result.UpdateResult = urError;
    if (input.SoftwareURL.isEmpty())
        return;
    try {
        TTreeFilerNode state;
        if (QFileInfo::exists(input.ConfigFile))
            state.LoadFromXML(input.ConfigFile, false);
        // A folder of each check's own: an abandoned check may still be writing its files.
        QTemporaryDir folder(GetProgramTempFolder() + QStringLiteral("/update-XXXXXX"));
        if (!folder.isValid())
            return;
        // The numbers keep the downloads apart: 0 is the index, 1 the main PAD, 2 beta and 3
        // alpha.
        const auto temp = [&](int n) {
            return folder.filePath(QStringLiteral("$$$%1.xml").arg(n));
        };
        const auto php = [&](const QString &url) {
            return PHPAddress(url, input.UsePHPDownload);
        };

        if (!TMirelDownload::DownloadToFile(input.SoftwareURL, temp(0))) {
            result.UpdateResult = urErrorNoInternet;
            return;
        }
        TTreeFilerNode index;
        if (abandoned.load() || !LoadUpdateDocument(temp(0), index))
            return;
        // A key that is not in the index leaves all three addresses empty, and the check then ends
        // at the main address test.
        TTreeFilerNode *software = nodeAt(index, input.SoftwareKey);
        result.MainPADURL
            = nodeText(software ? nodeAt(*software, QStringLiteral("MAIN")) : nullptr, {});
        result.BetaPADURL
            = nodeText(software ? nodeAt(*software, QStringLiteral("BETA")) : nullptr, {});
        result.AlphaPADURL
            = nodeText(software ? nodeAt(*software, QStringLiteral("ALPHA")) : nullptr, {});
        result.MainPADURL = result.MainPADURL.trimmed();
        result.BetaPADURL = result.BetaPADURL.trimmed();
        result.AlphaPADURL = result.AlphaPADURL.trimmed();

        // Without a main PAD there is nothing to compare, so a missing address ends the check with
        // the same result as a failed download. A document that downloads but cannot be loaded
        // leaves urError instead.
        if (result.MainPADURL.isEmpty()
            || !TMirelDownload::DownloadToFile(php(result.MainPADURL), temp(1))) {
            result.UpdateResult = urErrorNoInternet;
            return;
        }
        // A reference into the result: whatever a channel assigns to pad is what the checker later
        // receives.
        TTreeFilerNode &pad = *result.PAD;
        if (abandoned.load() || !LoadUpdateDocument(temp(1), pad))
            return;
        QString padVersion = PADString(pad, QStringLiteral("Program_Info/Program_Version"));
        result.ProgramName = PADString(pad, QStringLiteral("Program_Info/Program_Name"));

        // Replaces pad only when the channel's version is strictly higher than the best so far.
        // With main 5.0, beta 5.1 and alpha 5.1, beta replaces main and alpha changes nothing. A
        // channel that has no address or fails to load is skipped without failing the check.
        const auto channel = [&](const QString &url, int n) {
            TTreeFilerNode other;
            if (url.isEmpty() || abandoned.load()
                || !TMirelDownload::DownloadToFile(php(url), temp(n))
                || !LoadUpdateDocument(temp(n), other))
                return;
            const QString version
                = PADString(other, QStringLiteral("Program_Info/Program_Version"));
            if (CompareVersions(version, padVersion) > 0) {
                other.AssignTo(pad);
                padVersion = version;
            }
        };
        if (input.UserType == utMinor || input.UserType == utAlpha)
            channel(result.BetaPADURL, 2);
        if (input.UserType == utAlpha)
            channel(result.AlphaPADURL, 3);
        // A check abandoned by now leaves before it can record a message as shown.
        if (abandoned.load())
            return;

        // A message is shown once: its id is remembered; a new general one wins.
        QString messageNode;
        // Leaves MessageStr filled only for a message whose ID is above the remembered one. With 3
        // remembered, ID 4 is stored and shown; at the next check 4 is no longer below 4 and the
        // text is cleared. A message without an ID counts as 0 and is not shown. A failed save
        // only logs a warning, and the message is still shown.
        const auto pickMessage = [&](const QString &node, const QString &key) {
            TTreeFilerNode *message = nodeAt(pad, node);
            result.MessageStr = nodeText(message, QString()).trimmed();
            if (result.MessageStr.isEmpty())
                return;
            result.MessageID = nodeInteger(message, QStringLiteral("ID"), 0);
            if (state.ReadInteger(key, 0) < result.MessageID) {
                state.WriteInteger(key, result.MessageID);
                QStringList lines;
                if (!state.SaveToXML(lines)
                    || !SaveFileReplacing(input.ConfigFile, lines.join(u'\n').toUtf8() + '\n'))
                    qWarning("The update state could not be saved");
                messageNode = node;
            } else {
                result.MessageStr.clear();
            }
        };
        pickMessage(QStringLiteral("Message"), QStringLiteral("LastMessageID"));
        // The second source is addressed to one program version, for 5.0.1 the node
        // "Message5.0.1". It has its own key in the state, so its ids are counted apart from the
        // general ones.
        if (result.MessageStr.isEmpty())
            pickMessage(QStringLiteral("Message") + input.EXEVersion,
                        QStringLiteral("LastExeMessageID"));

        // The order is taken from the PAD's side: PAD 5.1 against program 5.2 gives -1, hence
        // urExeIsNewer.
        const int order = CompareVersions(padVersion, input.EXEVersion);
        result.UpdateResult = order == 0  ? urNone
                              : order < 0 ? urExeIsNewer
                                          : urNewVersionAvailable;
        // A check without uoShowAlways stays quiet unless it has a new version or a new message;
        // the result code set above is still passed on.
        if (!(input.Options & uoShowAlways) && result.UpdateResult != urNewVersionAvailable
            && result.MessageStr.isEmpty())
            return;
        TTreeFilerNode *message = messageNode.isEmpty() ? nullptr : nodeAt(pad, messageNode);
        if (message) {
            result.MessageCaption
                = nodeText(nodeAt(*message, QStringLiteral("Caption")), UpdateText(12009));
            result.MessageURL
                = nodeText(nodeAt(*message, QStringLiteral("URLCaption")), UpdateText(12010));
            result.SupportURL = nodeText(nodeAt(*message, QStringLiteral("URL")), QString());
        } else {
            result.MessageCaption.clear();
            result.MessageURL.clear();
            result.SupportURL.clear();
        }
        result.RunForm = true;
    } catch (const std::exception &) {
        // The check ends with what it reached, showing nothing.
        result.RunForm = false;
    }
}

void TCheckUpdateThread::Start(const TCheckUpdateInput &input,
                               std::shared_ptr<std::atomic_bool> abandoned,
                               std::function<void(std::shared_ptr<TCheckUpdateResult>)> done)
{
    // Counted before the thread exists, so Running and WaitForAll include it from the moment Start
    // is called.
    ++gRunning;
    std::thread([input, abandoned, done = std::move(done)] {
        // Declared first in the thread body, so it runs after the result pointer below is released
        // and on every way out, the abandoned one included.
        const auto counted = qScopeGuard([] {
            std::lock_guard guard(gEndedLock);
            --gRunning;
            gEnded.notify_all();
        });
        ::setpriority(PRIO_PROCESS, ::gettid(), 19);
        // Shared, because the queued call on the main thread uses it after this thread has ended.
        auto result = std::make_shared<TCheckUpdateResult>();
        TCheckUpdateThread::Check(input, *result, *abandoned);
        // Saves a useless call. The flag can still be set while the call waits in the queue, so
        // Execute's callback tests it again.
        if (abandoned->load())
            return;
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [done, result] { done(result); }, Qt::QueuedConnection);
    }).detach();
}

int TCheckUpdateThread::Running()
{
    return gRunning.load();
}

// The count is tested before the first sleep, so with nothing running this returns true at once.
// On a timeout it returns false and the threads go on; it does not abandon them.
bool TCheckUpdateThread::WaitForAll(int timeoutMs)
{
    std::unique_lock lock(gEndedLock);
    return gEnded.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [] { return gRunning.load() == 0; });
}

// The software key is the executable's file name without its last extension, and it must match an
// element name in the index.
TUpdate::TUpdate(QObject *parent)
    : QObject(parent)
    , fBuildNumber(GetProgramVersion())
    , fSoftwareURL(DefaultSoftwareURL())
    , fSoftwareKey(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName())
{
    // No installer of another system's kind is offered here.
    fSuffix64.clear();
}

TUpdate::~TUpdate()
{
    // Only sets the flag and does not wait: the thread works on copies and may outlive the
    // checker.
    abandon();
}

QString TUpdate::DefaultSoftwareURL()
{
    if (qEnvironmentVariableIsSet("ZELVO_UPDATE_INDEX"))
        return qEnvironmentVariable("ZELVO_UPDATE_INDEX");
    return QString::fromLatin1(TZelvoMainCommands::HomePage) + QStringLiteral("software.xml");
}

// The thread holds its own reference to the flag, so dropping this one after setting it is
// harmless. Does nothing when no check is running.
void TUpdate::abandon()
{
    if (fAbandoned) {
        fAbandoned->store(true);
        fAbandoned.reset();
    }
}

void TUpdate::Execute(TUpdateOptions options)
{
    abandon();
    ++gGeneration;
    // The counter is shared by all TUpdate objects, so a check started by another checker also
    // makes this one stale.
    const quint64 generation = gGeneration.load();
    // A new flag for each check; clearing the old one for reuse would revive the check just
    // abandoned.
    fAbandoned = std::make_shared<std::atomic_bool>(false);
    TCheckUpdateInput input;
    input.SoftwareURL = fSoftwareURL;
    input.SoftwareKey = fSoftwareKey;
    input.ConfigFile = fConfigFile;
    input.EXEVersion = fBuildNumber;
    input.UserType = fUserType;
    input.UsePHPDownload = fUsePHPDownload;
    input.Options = options;
    QPointer<TUpdate> self(this);
    std::shared_ptr<std::atomic_bool> flag = fAbandoned;
    TCheckUpdateThread::Start(input, flag, [self, flag, generation, options](auto result) {
        // A check replaced meanwhile, or whose checker is gone, never touches the checker.
        if (!self || flag->load() || generation != gGeneration.load())
            return;
        // Cleared before presenting, so Checking is already false when the event or the dialog
        // runs.
        self->fAbandoned.reset();
        self->present(result, options);
    });
}

QString TUpdate::phpAddress(const QString &url) const
{
    return PHPAddress(url, fUsePHPDownload);
}

QString TUpdate::PADVersion() const
{
    return PADString(*fPAD, QStringLiteral("Program_Info/Program_Version"));
}

QString TUpdate::ChangeLog() const
{
    // The presence of the node decides, not its text: the first one found is used even when it has
    // no value.
    for (const QString &path : {QStringLiteral("MirelChanges"), QStringLiteral("ZelvoChanges")}) {
        if (nodeAt(*fPAD, path))
            return PADString(*fPAD, path);
    }
    return PADString(*fPAD, QStringLiteral("Program_Descriptions/English/Char_Desc_2000"));
}

QString TUpdate::DownloadURL() const
{
    // Trimmed before the suffix goes in, so blanks around the address in the document do not
    // become part of it.
    return InsertSuffix(
        PADString(*fPAD, QStringLiteral("Web_Info/Download_URLs/Primary_Download_URL")).trimmed(),
        fSuffix64);
}

void TUpdate::present(const std::shared_ptr<TCheckUpdateResult> &result, TUpdateOptions options)
{
    fUpdateResult = result->UpdateResult;
    fMainPADURL = result->MainPADURL;
    fBetaPADURL = result->BetaPADURL;
    fAlphaPADURL = result->AlphaPADURL;
    fPAD = result->PAD;
    const QPointer<TUpdate> self(this);
    // Emits CheckEnded on every way out, after the dialog's Execute has returned if one was
    // opened. The guarded pointer skips the signal when the checker was deleted meanwhile.
    const auto ended = qScopeGuard([self] {
        if (self)
            Q_EMIT self->CheckEnded();
    });
    if (!result->RunForm) {
        // A check the user asked for says that it reached nothing, instead of staying silent.
        if (options & uoShowAlways)
            WideMessageDlgOK(UpdateText(12007), TMsgDlgType::mtWarning);
        return;
    }
    // The mask is 1 + 2 = 3, so uoShowDetails (4) or uoInstallSilent (8) alone still raises the
    // event. Without a handler the dialog opens directly.
    if (OnUpdateAvailable && !(options & (uoShowAlways | uoDownload))) {
        bool openDialog = true;
        OnUpdateAvailable(this,
                          UpdateFormat(UpdateText(12011), {result->ProgramName, PADVersion()}),
                          ChangeLog(),
                          openDialog);
        if (!openDialog)
            return;
    }
    TUpdateForm form;
    form.Fill(*this, *result);
    form.Execute(*this, options);
}
