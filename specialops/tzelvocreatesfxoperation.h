#pragma once

#include "operations/tzelvofilecopyoperation.h"
#include "specialops/specialopsframehooks.h"

#include <QString>

#include <stdexcept>

// The extractor stub lacks the field the operation must fill in ("Error in SFX").
class ESFXError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Makes one zip file on disk into a program that unpacks itself (otCreateSFX): the extractor
// stub "sfx_en.bin" of the program's data folder, its fields filled in from the frame's choices
// and its icon slot from an icon file, followed by the zip file's bytes, unchanged. The result is
// written by the file copy (temporary file, named only when complete; conflicts, undo, progress)
// and is executable where it is readable. Before anything is written the archive is read whole:
// one the stub would refuse to unpack (another method than stored or deflated, encryption,
// absolute names or "..", links) is refused with a message naming its first such entry.
class TZelvoCreateSFXOperation : public TZelvoFileCopyOperation
{
    ZELVO_OPERATION_CLASS(TZelvoCreateSFXOperation)

public:
    explicit TZelvoCreateSFXOperation(TZelvoBaseProcess *process);

    // chrFast for one zip file (".zip" in any letter case) on disk into a disk folder.
    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder,
                                             const QString &destinationText) const override;
    TZelvoOperationOptions GetAvailableOperationOptions() const override;
    using TZelvoOperation::GetAvailableOperationOptions;
    TZelvoOperationOptions GetDefaultOperationOptions() const override;
    using TZelvoOperation::GetDefaultOperationOptions;
    // "<StorageName>.run": photos.zip gives photos.run.
    QString GetDefaultSpecification() const override;
    using TZelvoOperation::GetDefaultSpecification;
    QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                             TTreeFilerNode *configuration) const override;
    void ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration) override;

    TZelvoOperationResult Prepare() override;
    TZelvoOperationResult Execute() override;

    // The choices as the frame gives them.
    void SetChoices(const TSFXFrameValues &values);
    // The stub read by Execute; by default "sfx_en.bin" in the program's data folder.
    QString StubFile() const;
    void SetStubFile(const QString &path) { fStubFile = path; }

    // Fills the stub's fields and icon slot from the choices. iconRefused tells that the icon
    // file was too large or no icon (the stub keeps its own). Throws ESFXError when the stub has
    // no action field in extract mode.
    void PatchStub(QByteArray &stub, bool &iconRefused, const QByteArray &icon) const;

private:
    // Reads the selected archive's central directory: orSuccess, or the message naming what the
    // stub could not unpack.
    TZelvoOperationResult checkArchive();

    QString fIconFile;
    bool fAutorun = false;
    QString fAutorunfile;
    bool fautostart = false;
    QString fExtractdir;
    bool fExtracttocurrentdir = false;
    bool fAutostarttextfile = true;
    QString fAbouttext;
    QString fStubFile;
};

// Registers the class with the operation handler (module start-up).
void RegisterSFXOperation();
