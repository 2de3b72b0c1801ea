/*
 * Builds a self-extracting program by putting a patched extractor stub in front of a zip file.
 * Prepare reads the archive's directory and refuses what the stub could not unpack, before the
 * inherited preparation starts. Execute loads the stub and the optional icon into memory, lets
 * PatchStub write the choices into them, and leaves the result in SFXBuffer for the inherited copy
 * to write. The choices must therefore be set before Execute, through ReadOptionsFrame or
 * SetChoices.
 */
#include "specialops/tzelvocreatesfxoperation.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "foundation/programdata.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvooperationhandler.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"
#include "specialops/sfxpatch.h"
#include "specialops/sfxstub/sfxlayout.h"
#include "specialops/sfxstub/zipdirectory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace createsfxoperation {

constexpr int kTextIconTooLarge = 40404;
constexpr int kTextNotAZip = 42771;
// The first entry the stub would refuse, by what is wrong with it.
constexpr int kTextBadMethod = 42772;
constexpr int kTextEncrypted = 42773;
constexpr int kTextUnsafeName = 42774;
constexpr int kTextLink = 42775;
constexpr int kTextSpecial = 42776;

// No stub comes near this; a larger file is not one.
constexpr qint64 kStubLimit = 64 * 1024 * 1024;

const QString kErrorKey = QStringLiteral("SFX_ERROR");

// Reads the whole file, at most limit bytes (one more tells that it is larger): 0 or the errno.
int readWhole(const QByteArray &path, qint64 limit, QByteArray &bytes)
{
    // Cleared first, so a failed open or stat leaves no bytes of an earlier call behind.
    bytes.clear();
    const Platform::ScopedFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    struct stat st = {};
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    // A directory can be opened for reading, so it is turned away here with the error a read would
    // give.
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    // The extra byte serves two ends. A file of 100 bytes under a limit of 1000 gets a buffer of
    // 101, reads 100 and then meets the end of the file; a file of 5000 bytes fills all 1001, and
    // a size above the limit tells the caller that it was too large.
    bytes.resize(qsizetype(std::min<qint64>(qint64(st.st_size), limit) + 1));
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        // A signal may interrupt the read before any byte arrives; the same read is simply tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        filled += n;
    }
    // Drops the unused rest of the buffer, at least the spare byte when the file fits and more
    // when it shrank after the stat.
    bytes.truncate(filled);
    return 0;
}

QString cannotOpen(const QString &path, int error)
{
    return QStringLiteral("Cannot open %1: %2").arg(path, Platform::ErrorText(error));
}

} // namespace createsfxoperation

TZelvoCreateSFXOperation::TZelvoCreateSFXOperation(TZelvoBaseProcess *process)
    : TZelvoFileCopyOperation(process)
{
    // Takes the starting values from TSFXFrameValues, so an operation run without a frame uses the
    // same defaults as the frame's value type, whatever the member initialisers say.
    SetChoices(TSFXFrameValues());
}

TZelvoOperationCanHandleResult TZelvoCreateSFXOperation::CanHandle(TZelvoOperationType operation,
                                                                   bool,
                                                                   TZelvoFolder *sourceFolder,
                                                                   TZelvoFolder *destinationFolder,
                                                                   const QString &) const
{
    // The count must be known to be one before GetFiles(0) is used below.
    if (operation != otCreateSFX || !sourceFolder || sourceFolder->Count() != 1
        || !destinationFolder || !destinationFolder->IsFileSystem())
        return chrNo;
    const TZelvoFile *item = sourceFolder->GetFiles(0);
    // A link would be copied as a link, without the stub.
    if (!item->IsFileSystem() || item->GetFileType() != ftFile || IsLinkItem(item))
        return chrNo;
    // The extension includes its dot, and lowering it lets "PHOTOS.ZIP" through as well.
    return item->GetExtension().toLower() == u".zip" ? chrFast : chrNo;
}

TZelvoOperationOptions TZelvoCreateSFXOperation::GetAvailableOperationOptions() const
{
    return FileOperationOptions();
}

TZelvoOperationOptions TZelvoCreateSFXOperation::GetDefaultOperationOptions() const
{
    return {};
}

QString TZelvoCreateSFXOperation::GetDefaultSpecification() const
{
    return QStringLiteral("<StorageName>.run");
}

QObject *TZelvoCreateSFXOperation::GetOptionsFrame(const TZelvoOperationDialogConfig &,
                                                   TTreeFilerNode *) const
{
    const TSpecialOpsFrameHooks &hooks = SpecialOpsFrameHooks();
    return hooks.MakeSFXFrame ? hooks.MakeSFXFrame() : nullptr;
}

// Without a frame or its reading hook the choices stay as they were, either the defaults or those
// of an earlier SetChoices.
void TZelvoCreateSFXOperation::ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration)
{
    TZelvoFileCopyOperation::ReadOptionsFrame(frame, configuration);
    const TSpecialOpsFrameHooks &hooks = SpecialOpsFrameHooks();
    TSFXFrameValues values;
    if (frame && hooks.ReadSFXFrame && hooks.ReadSFXFrame(frame, values))
        SetChoices(values);
}

void TZelvoCreateSFXOperation::SetChoices(const TSFXFrameValues &values)
{
    fIconFile = values.IconFile;
    fAutorun = values.Autorun;
    fAutorunfile = values.Autorunfile;
    fautostart = values.Autostart;
    fExtractdir = values.Extractdir;
    fExtracttocurrentdir = values.Extracttocurrentdir;
    fAutostarttextfile = values.Autostarttextfile;
    fAbouttext = values.Abouttext;
}

QString TZelvoCreateSFXOperation::StubFile() const
{
    return fStubFile.isEmpty() ? GetProgramDataPath(QStringLiteral("sfx_en.bin")) : fStubFile;
}

// Works on the caller's bytes in memory, so the stub file on disk stays as it is. Only the action
// field can stop the operation; the results of writing the signature and the about text are not
// looked at.
void TZelvoCreateSFXOperation::PatchStub(QByteArray &stub,
                                         bool &iconRefused,
                                         const QByteArray &icon) const
{
    using namespace sfxlayout;
    iconRefused = false;
    sfxpatch::WriteField(
        stub, kSignatureMarker, QString::fromLatin1(kSignature), qsizetype(kSignatureWidth), false);
    // A null array means that no icon was read, so the stub keeps its own and iconRefused stays
    // false. An icon file of zero bytes is empty but not null and is still offered to ReplaceIcon.
    if (!icon.isNull())
        iconRefused = sfxpatch::ReplaceIcon(stub, icon) == sfxpatch::TIconResult::Refused;
    const QString action = sfxpatch::ActionText(
        fAutorun, fautostart, fAutorunfile, fAutostarttextfile, fExtracttocurrentdir, fExtractdir);
    // Without this field an extracting stub would not know its target, hence the exception. With
    // fAutorun set, a failed write is let through.
    if (!sfxpatch::WriteField(stub, kActionMarker, action, qsizetype(kActionWidth), true)
        && !fAutorun)
        throw ESFXError("Error in SFX");
    sfxpatch::WriteField(stub, kAboutMarker, fAbouttext, qsizetype(kAboutWidth), false);
}

TZelvoOperationResult TZelvoCreateSFXOperation::checkArchive()
{
    using namespace createsfxoperation;
    if (!fSourceFolder || fSourceFolder->Count() != 1)
        return orFatal;
    const TZelvoFile *item = fSourceFolder->GetFiles(0);
    const QByteArray path = DiskPathBytes(*item);
    const QString shown = Platform::PathText(path);
    const Platform::ScopedFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    struct stat st = {};
    // A failed open skips fstat, so errno still belongs to the call that failed when the message
    // is made.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return Fail(cannotOpen(shown, errno), kErrorKey);
    sfxzip::TArchive archive;
    // An empty text means success; otherwise it is the reason, shown to the user beside the item's
    // name.
    if (const std::string why = sfxzip::ReadDirectory(fd.get(), quint64(st.st_size), archive);
        !why.empty())
        return Fail(FormatLangText(GetLangText(kTextNotAZip),
                                   {item->GetName(), QString::fromStdString(why)}),
                    kErrorKey);
    for (const sfxzip::TEntry &entry : archive.Entries) {
        int textId = 0;
        switch (sfxzip::CheckEntry(entry)) {
        case sfxzip::TProblem::None:
            // Continues the loop over the entries, not just the switch. The code after the switch
            // is thus reached only with a problem, and it returns at the first one.
            continue;
        case sfxzip::TProblem::Method:
            textId = kTextBadMethod;
            break;
        case sfxzip::TProblem::Encrypted:
            textId = kTextEncrypted;
            break;
        case sfxzip::TProblem::UnsafeName:
            textId = kTextUnsafeName;
            break;
        case sfxzip::TProblem::Link:
            textId = kTextLink;
            break;
        case sfxzip::TProblem::Special:
            textId = kTextSpecial;
            break;
        }
        return Fail(
            FormatLangText(GetLangText(textId),
                           {item->GetName(),
                            QString::fromUtf8(entry.Name.data(), qsizetype(entry.Name.size()))}),
            kErrorKey);
    }
    return orSuccess;
}

TZelvoOperationResult TZelvoCreateSFXOperation::Prepare()
{
    // Refused now rather than on the machine where it is run, and before a question is asked.
    if (const TZelvoOperationResult checked = checkArchive(); checked != orSuccess)
        return checked;
    return TZelvoFileCopyOperation::Prepare();
}

// Each failure before the inherited Execute returns without starting the copy. An ESFXError from
// PatchStub is not caught here and leaves before SFXBuffer is set.
TZelvoOperationResult TZelvoCreateSFXOperation::Execute()
{
    using namespace createsfxoperation;
    const QString stubFile = StubFile();
    QByteArray stub;
    if (const int error = readWhole(Platform::PathBytes(stubFile), kStubLimit, stub))
        return Fail(cannotOpen(stubFile, error), kErrorKey);
    // Stays null when the icon path is empty, names nothing or names a directory; the operation
    // then goes on with the stub's own icon.
    QByteArray icon;
    const QByteArray iconPath = Platform::PathBytes(fIconFile);
    struct stat iconStat = {};
    // Only a file is an icon file; one that exists but cannot be read ends the operation.
    if (!fIconFile.isEmpty() && Platform::StatBytes(iconPath, iconStat, true) == 0
        && !S_ISDIR(iconStat.st_mode)) {
        if (const int error = readWhole(iconPath, qint64(sfxlayout::kIconFileLimit), icon))
            return Fail(cannotOpen(fIconFile, error), kErrorKey);
    }
    bool iconRefused = false;
    PatchStub(stub, iconRefused, icon);
    // A refused icon is only a warning: the program is still made, with the icon the stub brought
    // along.
    if (iconRefused && fProcess)
        fProcess->SafeShowMessage(GetLangText(kTextIconTooLarge), TMsgDlgType::mtWarning);
    // Must be set before the inherited Execute, which does the writing.
    SFXBuffer = stub;
    return TZelvoFileCopyOperation::Execute();
}

void RegisterSFXOperation()
{
    GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TZelvoCreateSFXOperation>()});
}
