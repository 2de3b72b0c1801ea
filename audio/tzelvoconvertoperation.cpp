/*
 * Converts audio files to another format as a file operation. Prepare readies the source list and
 * Execute walks it: ConvertFile settles the target path and any clash with an existing entry,
 * ConvertAudio sets up the encoder, and RunConversion writes a temporary file that takes the
 * target's name once all went well. fTarget carries both paths and the replace decision between
 * these steps, so it must be filled before RunConversion reads it. Progress and abort come back
 * through ConversionProgress, and an ordinary error in one file does not stop the run.
 */
#include "audio/tzelvoconvertoperation.h"

#include "audio/taudio.h"
#include "audio/taudioacm.h"
#include "audio/taudiocollection.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "operations/tfilecopyunit.h"
#include "operations/toperationgeneric.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvooperationhandler.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"

#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <unistd.h>

namespace convertoperation {

constexpr int kTextConverting = 40257;
constexpr int kTextPreparing = 40258;
constexpr int kTextOntoItself = 40324;
constexpr int kTextNoDecoder = 40326;
constexpr int kTextNoEncoder = 40327;
constexpr int kTextCannotWrite = 40378;
// The most items CanHandle looks at.
constexpr int kItemsExamined = 51;

const QString kErrorKey = QStringLiteral("CONVERT_ERROR");

// Thrown from the progress handler to leave a conversion the user aborted.
struct TAborted
{
};

// An empty reason adds nothing, so the line does not end in a bare colon.
QString withReason(const QString &line, const QString &reason)
{
    return reason.isEmpty() ? line : line + QStringLiteral(": ") + reason;
}

// Each failing file gets its own line: the log merges a line equal to the one before.
QString aboutFile(const QString &file, const QString &line)
{
    return file + QStringLiteral(": ") + line;
}

TAudioConvertFrameHooks &frameHooks()
{
    // Built on first use, so setting the hooks does not depend on the order in which static
    // objects of other files are made.
    static TAudioConvertFrameHooks hooks;
    return hooks;
}

} // namespace convertoperation

void SetAudioConvertFrameHooks(TAudioConvertFrameHooks hooks)
{
    convertoperation::frameHooks() = std::move(hooks);
}

const TAudioConvertFrameHooks &AudioConvertFrameHooks()
{
    return convertoperation::frameHooks();
}

TZelvoConvertBaseOperation::TZelvoConvertBaseOperation(TZelvoBaseProcess *process)
    : TZelvoItemOperation(process)
    , Format(std::make_unique<TAudioFormat>())
{}

TZelvoConvertBaseOperation::~TZelvoConvertBaseOperation() = default;

void TZelvoConvertBaseOperation::SetChoice(const TAudioFormat &format,
                                           const QString &audioType,
                                           const QString &subFormat)
{
    // A plain format keeps every field: Assign would copy only the options of its own class.
    Format->SetChannels(format.Channels());
    Format->SetBitsPerSample(format.BitsPerSample());
    Format->SetSampleRate(format.SampleRate());
    Format->SetBitRate(format.BitRate());
    Format->SetMaxBitRate(format.MaxBitRate());
    Format->SetVBR(format.VBR());
    // A preset is stored after the single values. ConvertAudio passes those values to the encoder
    // when the quality held in Format is aqCustom, and otherwise hands over the preset alone.
    if (format.Quality() != aqCustom)
        Format->SetQuality(format.Quality());
    AudioType = audioType;
    SubFormat = subFormat;
}

// Swaps the extension for the sub-format: /music/song.wav with MP3 gives /music/song.mp3. A dot
// counts just when it comes after the last slash, so /a.b/song keeps its folder name and becomes
// /a.b/song.mp3.
QByteArray TZelvoConvertBaseOperation::TargetPathOf(const QByteArray &destinationPath,
                                                    const QString &subFormat)
{
    const qsizetype slash = destinationPath.lastIndexOf('/');
    const qsizetype dot = destinationPath.lastIndexOf('.');
    const QByteArray stem = dot > slash ? destinationPath.left(dot) : destinationPath;
    // The codecs name their extensions in capitals; names here are written in small letters.
    return stem + '.' + subFormat.toLower().toUtf8();
}

// Decides where the converted file goes before any encoder is made. An entry already at the target
// path leads to an error when it is the source itself, to an early return with the result of the
// checks, to a free name, or to replacement, which is refused for a folder. After a success the
// containers are told of the new file under its final path.
TZelvoOperationResult TZelvoConvertBaseOperation::ConvertFile(TZelvoFolder *SourceFolder,
                                                              TZelvoFile *Item,
                                                              const QByteArray &DestinationPath)
{
    using namespace convertoperation;
    QByteArray target = TargetPathOf(DestinationPath, SubFormat);
    const QByteArray sourcePath = DiskPathBytes(*Item);
    bool replace = false;
    if (const std::unique_ptr<TZelvoDiskFile> existing
        = TOperationGeneric::LookUpDestination(target)) {
        // Writing over the file being read would destroy it.
        if (TOperationGeneric::IsSameItem(Item, existing.get()))
            return ReportError(
                FormatLangArg(GetLangText(kTextOntoItself), GetOperationText(ottAction)) + u'\n'
                    + Platform::PathText(target),
                kErrorKey);
        TZelvoOperationResult checked = orSuccess;
        bool mustRename = false;
        // DecideByMark is asked when CheckDestination returns false. If both return false the file
        // ends here with the result in checked; otherwise mustRename selects the branch below.
        if (!CheckDestination(SourceFolder, nullptr, Item, existing.get(), checked, mustRename)
            && !TOperationGeneric::DecideByMark(
                Item, checked, fOperationOptions.contains(ooNonStop), mustRename))
            return checked;
        if (mustRename) {
            // replace stays false for a new name, so RunConversion will use RenameNoReplace.
            target = Platform::NextFreeNameBytes(target);
        } else if (existing->IsFolder()) {
            return ReportError(
                withReason(FormatLangArg(GetLangText(kTextCannotWrite), Platform::PathText(target)),
                           Platform::ErrorText(EISDIR)),
                kErrorKey);
        } else {
            replace = true;
        }
    }

    std::unique_ptr<TAudio> decoder
        = GlobalAudioCollection().CreateAudio(Platform::PathText(sourcePath), acDecode);
    if (!decoder)
        return ReportError(FormatLangArg(GetLangText(kTextNoDecoder), Item->GetName()), kErrorKey);
    decoder->SetRawStreamName(sourcePath);
    SourceFileSize = Item->GetSize();
    _PrevStreamBytesTransferred = 0;
    // The temporary path stays empty until ConvertAudio chooses it.
    fTarget = {target, QByteArray(), replace};
    const TZelvoOperationResult result = ConvertAudio(decoder.get(), target);
    if (result == orSuccess)
        GlobalContainers()->UpdateEx(DiskFileFromRawPath(fTarget.Path).release(), utAdded, true);
    return result;
}

// Sets up an encoder from the stored choice and hands both ends to RunConversion. The encoder
// lives until this method returns, so it outlasts the clean-up in RunConversion that closes its
// stream.
TZelvoOperationResult TZelvoConvertBaseOperation::ConvertAudio(TAudio *Decoder,
                                                               const QByteArray &DestinationPath)
{
    using namespace convertoperation;
    std::unique_ptr<TAudio> encoder = GlobalAudioCollection().CreateAudioByDescription(AudioType);
    if (!encoder)
        return ReportError(GetLangText(kTextNoEncoder), kErrorKey);
    TAudioFormat &format = encoder->AudioFormat();
    format.SetQuality(Format->Quality());
    // A custom choice is copied value by value; bit rate, VBR and maximum bit rate go in just
    // where the encoder's own format lists them as options.
    if (Format->Quality() == aqCustom) {
        format.SetChannels(Format->Channels());
        format.SetBitsPerSample(Format->BitsPerSample());
        format.SetSampleRate(Format->SampleRate());
        const TAudioFormatOptions options = format.AvailableOptions();
        if (options.contains(foBitrate))
            format.SetBitRate(Format->BitRate());
        if (options.contains(foVBR))
            format.SetVBR(Format->VBR());
        if (options.contains(foMaxBitRate))
            format.SetMaxBitRate(Format->MaxBitRate());
    }
    encoder->AudioTag().Assign(Decoder->AudioTag());
    if (auto *acm = dynamic_cast<TAudioACM *>(encoder.get()); acm && fAcmChooser)
        acm->SetFormatChooser(fAcmChooser);

    // The encoder writes a hidden file beside the target; missing folders come first.
    const QByteArray folder = Platform::FolderOfPathBytes(DestinationPath);
    if (const int error = Platform::MakeFolders(folder)) {
        if (fProcess)
            fProcess->SafeLog(
                aboutFile(Platform::PathText(DestinationPath),
                          withReason(QStringLiteral("Cannot create destination audio stream"),
                                     Platform::ErrorText(error))));
        return orError;
    }
    fTarget.Path = DestinationPath;
    // Being in the target's own folder, the temporary file can take the final name by a rename
    // within one file system, without copying data.
    fTarget.TempPath = Platform::JoinPathBytes(folder, TFileCopyUnit::TemporaryName());
    encoder->SetRawStreamName(fTarget.TempPath);
    return RunConversion(Decoder, encoder.get());
}

// Opens the decoder, then the encoder, runs the conversion and moves the temporary file to the
// target path. Nothing is put at that path before the last step, so an early return leaves an
// existing target as it was, and discard does the clean-up.
TZelvoOperationResult TZelvoConvertBaseOperation::RunConversion(TAudio *Decoder, TAudio *Encoder)
{
    using namespace convertoperation;
    const QByteArray temporary = fTarget.TempPath;
    bool keep = false;
    // Runs on success too: closes the encoder's stream if open, then the decoder's, then deletes
    // the temporary file unless keep is set. Exceptions from closing the encoder are swallowed,
    // because one leaving a destructor would end the program.
    const auto discard = qScopeGuard([&] {
        if (Encoder->WriteStreamIsOpen()) {
            try {
                Encoder->CloseWriteStream();
            } catch (...) {
            }
        }
        if (Decoder->ReadStreamIsOpen())
            Decoder->CloseReadStream();
        if (!keep && !temporary.isEmpty())
            ::unlink(temporary.constData());
    });
    if (!Decoder->OpenReadStream()) {
        if (fProcess)
            fProcess->SafeLog(
                aboutFile(Decoder->StreamName(),
                          withReason(QStringLiteral("Cannot open source audio stream"),
                                     Decoder->LastErrorText())));
        return orError;
    }
    // The tags are known once the stream is open.
    Encoder->AudioTag().Assign(Decoder->AudioTag());
    const QString targetText = Platform::PathText(fTarget.Path);
    if (!Encoder->OpenWriteStream()) {
        if (fProcess)
            fProcess->SafeLog(
                aboutFile(targetText,
                          withReason(QStringLiteral("Cannot create destination audio stream"),
                                     Encoder->LastErrorText())));
        return orError;
    }
    bool converted = false;
    try {
        // Declared inside the try block, so it is destroyed before discard closes the two streams
        // it uses.
        TAudioConversion conversion;
        conversion.SetInputAudio(Decoder);
        conversion.SetOutputAudio(Encoder);
        conversion.SetNormalize(fNormalize);
        conversion.SetOnProgress(
            [this](TAudioConversion *sender, TAudioConversionPass pass, double percentage) {
                ConversionProgress(sender, pass, percentage);
            });
        converted = conversion.Convert();
    } catch (const TAborted &) {
        // Thrown by ConversionProgress from within Convert. TAborted does not derive from
        // std::exception, so it needs this handler of its own, and an abort is not logged as a
        // codec error.
        return orAborted;
    } catch (const std::exception &error) {
        // A damaged file or a codec's error ends this file only.
        if (fProcess)
            fProcess->SafeLog(aboutFile(Decoder->StreamName(), QString::fromUtf8(error.what())));
        return orError;
    }
    // A file cut inside its headers may open and then give nothing: no target for it.
    if (converted && Decoder->BytePosition() == 0) {
        if (fProcess)
            fProcess->SafeLog(
                aboutFile(Decoder->StreamName(),
                          QStringLiteral("The file holds no audio that can be decoded")));
        return orError;
    }
    if (!converted)
        return ReportError(withReason(FormatLangArg(GetLangText(kTextCannotWrite), targetText),
                                      Encoder->LastErrorText()),
                           kErrorKey);
    // Catches an abort that came after the last progress call; the finished temporary file is then
    // deleted instead of moved.
    if (fProcess && fProcess->GetAborted())
        return orAborted;
    // Either call gives 0 on success, else an error number that ErrorText puts into words.
    // ReplaceEntry is used where ConvertFile found an existing file to replace.
    const int error
        = fTarget.Replace ? Platform::ReplaceEntry(
              temporary, fTarget.Path, TFileCopyUnit::TemporaryName(".replaced"), false, nullptr)
                          : Platform::RenameNoReplace(temporary, fTarget.Path);
    if (error)
        return ReportError(withReason(FormatLangArg(GetLangText(kTextCannotWrite), targetText),
                                      Platform::ErrorText(error)),
                           kErrorKey);
    // Set after the move has succeeded; until then the temporary file is discard's to delete.
    keep = true;
    return orSuccess;
}

// Turns the percentage into bytes of the source file and reports the increase since the last
// report. For a file of 1,000 bytes 12.5 percent is 125; with 100 already sent, 25 are added. A
// percentage that falls back reports nothing until it passes the highest position sent.
void TZelvoConvertBaseOperation::ConversionProgress(TAudioConversion *,
                                                    TAudioConversionPass,
                                                    double Percentage)
{
    if (!fProcess)
        return;
    // Throwing is the way out of Convert from inside its callback; RunConversion catches it and
    // returns orAborted.
    if (fProcess->GetAborted())
        throw convertoperation::TAborted();
    // Ties to even, as the default rounding mode goes; the bar never moves back.
    const qint64 position = std::clamp<qint64>(
        qint64(std::nearbyint(Percentage / 100.0 * double(SourceFileSize))), 0, SourceFileSize);
    if (position <= _PrevStreamBytesTransferred)
        return;
    fProcess->SafeProgress(QString(), position - _PrevStreamBytesTransferred, 0, {poDeltaProgress});
    _PrevStreamBytesTransferred = position;
}

TZelvoConvertOperation::TZelvoConvertOperation(TZelvoBaseProcess *process)
    : TZelvoConvertBaseOperation(process)
{}

// Tells whether conversion can be offered for these folders. A quick query stops after the folder
// checks; a full one looks at up to 51 items and says yes at the first file whose path an audio
// class accepts.
TZelvoOperationCanHandleResult TZelvoConvertOperation::CanHandle(TZelvoOperationType Operation,
                                                                 bool Quick,
                                                                 TZelvoFolder *SourceFolder,
                                                                 TZelvoFolder *DestinationFolder,
                                                                 const QString &) const
{
    if (Operation != otConvert || !SourceFolder || SourceFolder->Count() == 0
        || !SourceFolder->Folder() || !SourceFolder->Folder()->IsFileSystem() || !DestinationFolder
        || !DestinationFolder->IsFileSystem())
        return chrNo;
    if (Quick)
        return chrFast;
    const TAudioCollection &collection = GlobalAudioCollection();
    const int examined = std::min(SourceFolder->Count(), convertoperation::kItemsExamined);
    for (int i = 0; i < examined; ++i) {
        const TZelvoFile *item = SourceFolder->GetFiles(i);
        // Folders are skipped but use up one of the examined places, so a full query on folders
        // alone returns chrNo.
        if (item->IsFolder())
            continue;
        const QString path = Platform::PathText(DiskPathBytes(*item));
        for (int c = 0; c < collection.Count(); ++c) {
            if (collection.GetAudioClass(c)->CanHandleName(path))
                return chrFast;
        }
    }
    return chrNo;
}

TZelvoOperationOptions TZelvoConvertOperation::GetAvailableOperationOptions() const
{
    return {ooIncludeSubfolders, ooUseFilters, ooLinked};
}

TZelvoOperationOptions TZelvoConvertOperation::GetDefaultOperationOptions() const
{
    return {ooIncludeSubfolders};
}

// The extension here does not fix the output type: TargetPathOf later puts the sub-format in its
// place, so song.mp3 with sub-format OGG ends as song.ogg.
QString TZelvoConvertOperation::GetDefaultSpecification() const
{
    return QStringLiteral("*.mp3");
}

QObject *TZelvoConvertOperation::GetOptionsFrame(const TZelvoOperationDialogConfig &,
                                                 TTreeFilerNode *) const
{
    const TAudioConvertFrameHooks &hooks = AudioConvertFrameHooks();
    return hooks.MakeFrame ? hooks.MakeFrame() : nullptr;
}

// Without a frame or a hook, or when ReadFrame returns false, the stored choice and fNormalize are
// left alone here, and the values read into the local variables are dropped.
void TZelvoConvertOperation::ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration)
{
    TZelvoConvertBaseOperation::ReadOptionsFrame(frame, configuration);
    const TAudioConvertFrameHooks &hooks = AudioConvertFrameHooks();
    TAudioFormat format;
    QString audioType;
    QString subFormat;
    bool normalize = false;
    if (frame && hooks.ReadFrame
        && hooks.ReadFrame(frame, format, audioType, subFormat, normalize)) {
        SetChoice(format, audioType, subFormat);
        fNormalize = normalize;
    }
}

// Expands the file list or, with fDoExpandFiles off, just updates the totals. An abort is returned
// at once; an error is kept in fPrepareResult, from which Execute takes its starting result.
TZelvoOperationResult TZelvoConvertOperation::Prepare()
{
    using namespace convertoperation;
    if (fProcess)
        fProcess->SafeUpdateProgressItem(
            GetLangText(kTextConverting), GetLangText(kTextPreparing), {}, {}, {});
    fPrepareResult = orSuccess;
    if (fDoExpandFiles) {
        fPrepareResult = ExpandFiles(nullptr, true);
        if (fPrepareResult == orAborted)
            return fPrepareResult;
    } else {
        UpdateFileTotals(nullptr);
    }
    RemoveFileFolders(nullptr, false);
    // Folders that could not be read were reported; what was found is converted all the same.
    return orSuccess;
}

// Converts the items in list order. A file that fails turns the overall result into orError and
// the loop goes on; orFatal and orAborted end it and become the result.
TZelvoOperationResult TZelvoConvertOperation::Execute()
{
    if (!fSourceFolder || !fDestinationFolder || !fDestinationFolder->Folder())
        return orFatal;
    // The compressed-WAVE format is asked once, at the first file that needs it, for the run.
    fAcmChoice = -2;
    fAcmChooser = [this](const QStringList &lines) {
        if (fAcmChoice == -2) {
            fAcmChoice = AskAcmFormatChooser(lines);
            fAcmLines = lines;
        }
        if (fAcmChoice < 0 || fAcmChoice >= fAcmLines.size())
            return -1;
        // The list may differ between encoders, so the choice is matched by its text: choice 1 of
        // A and B is B, which has index 0 in a later list of B and C. Text that is missing from
        // the list gives -1.
        return int(lines.indexOf(fAcmLines.at(fAcmChoice)));
    };

    const QByteArray destination = DiskPathBytes(*fDestinationFolder->Folder());
    const QByteArray specification = fDestinationSpecification.toUtf8();
    TZelvoOperationResult result = fPrepareResult == orError ? orError : orSuccess;
    for (int i = 0; i < fSourceFolder->Count(); ++i) {
        if (fProcess && fProcess->GetAborted()) {
            result = orAborted;
            break;
        }
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        const QByteArray relative = TOperationGeneric::RelativeSourcePathBytes(*fSourceFolder, i);
        const QByteArray destinationPath = Platform::JoinPathBytes(
            destination,
            TOperationGeneric::CombineRelativeFileSpecificationsBytes(specification, relative));
        const QByteArray sourcePath = DiskPathBytes(*item);
        UpdateProgressItem(item->GetName(),
                           Platform::PathText(Platform::FolderOfPathBytes(sourcePath)),
                           Platform::PathText(destinationPath));
        // Set here as well as in ConvertFile, which may return before reaching its own assignment.
        // The closing SafeProgress call needs this file's count: of 1,000 bytes with 600 sent, it
        // adds the last 400.
        SourceFileSize = item->GetSize();
        _PrevStreamBytesTransferred = 0;
        // An item whose type is not ftFile keeps this value and so marks the run as failed.
        TZelvoOperationResult itemResult = orError;
        if (item->GetFileType() == ftFile)
            itemResult = ConvertFile(fSourceFolder, item, destinationPath);
        // Whatever became of the file, the bar stands at its end.
        if (fProcess)
            fProcess->SafeProgress(
                QString(),
                std::max<qint64>(0, item->GetSize() - _PrevStreamBytesTransferred),
                1,
                {poDeltaProgress});
        if (itemResult == orError) {
            result = orError;
        } else if (itemResult == orFatal || itemResult == orAborted) {
            result = itemResult;
            break;
        }
    }
    return result;
}

void RegisterConvertOperation()
{
    GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TZelvoConvertOperation>()});
}
