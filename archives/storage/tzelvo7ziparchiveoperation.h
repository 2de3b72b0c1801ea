#pragma once

#include "archives/storage/tzelvoarchive.h"

#include <QHash>
#include <QString>

#include <exception>
#include <memory>

namespace Archives {
class TJclCompressionArchive;
class TJclUpdateArchive;
} // namespace Archives

class TZelvo7ZipArchive;
struct TZelvoArchiveFormatChoice;

// The storage operations on one archive through the archive library: get (extract), put (add,
// into a new archive too), delete and rename. Each call makes its own archive object and frees it
// before it returns, so no archive stays open between operations. Entry paths compare exactly.
//
// An abort reaches the library from the progress and extract handlers (CancelCurrentOperation)
// and answers orAborted; the library then leaves no partial output and the old archive
// byte-identical. Volume sets are read, never changed; an archive opened from a local copy is
// not changed either.
//
// One object serves one operation on one thread; the handlers run on that thread or on 7-Zip's,
// and only call thread-safe progress methods there.
class TZelvo7ZipArchiveOperation : public TZelvoArchiveOperation
{
public:
    TZelvo7ZipArchiveOperation(TZelvo7ZipArchive *storage, TZelvoProgress *progress);
    ~TZelvo7ZipArchiveOperation() override;

    TZelvo7ZipArchive *Archive() const;

    TZelvoOperationResult OperationGet(TZelvoFolder *sourceFolder,
                                       const QString &destination,
                                       const QString &specification) override;
    TZelvoOperationResult OperationPut(TZelvoFolder *sourceFolder,
                                       const QString &destination,
                                       const QString &specification,
                                       bool silent) override;
    TZelvoOperationResult OperationRename(TZelvoFolder *sourceFolder,
                                          const QString &newName) override;
    TZelvoOperationResult OperationDelete(TZelvoFolder *sourceFolder) override;

    // The failure text of an archive operation: the texts the archive collected (each line ended
    // by CR LF; one equal to the message left out), an empty line pair, then the error's message;
    // the message alone without other texts.
    static QString ComposeArchiveError(const Archives::TJclCompressionArchive *archive,
                                       const QString &message);

    qint64 LastProgress() const { return fLastProgress; }

private:
    // The handlers hung on an archive object.
    void hookVolume(Archives::TJclCompressionArchive &archive);
    void hookProgress(Archives::TJclCompressionArchive &archive);
    void hookPassword(Archives::TJclCompressionArchive &archive);
    // The archive's password: the one that listed it, else asked once per operation.
    bool askPassword(QString &password);
    bool onExtract(Archives::TJclCompressionArchive &archive, int index, QString &fileName);

    // orError with a logged reason when the archive may not be changed (volume set, local copy).
    bool refuseChange(const TZelvoArchiveFormatChoice &choice, TZelvoOperationResult &result);
    // The updater of an existing archive, listed with its handlers; null (reason logged, result
    // set) when none opens it.
    std::unique_ptr<Archives::TJclCompressionArchive>
    openUpdater(const TZelvoArchiveFormatChoice &choice, TZelvoOperationResult &result);
    // Renames (newName non-empty, a mask) or deletes the entries chosen in sourceFolder.
    TZelvoOperationResult changeEntries(TZelvoFolder *sourceFolder, const QString &newName);
    // The message for a failure: the library's texts, or what its result code means here.
    QString errorText(const Archives::TJclCompressionArchive *archive,
                      const std::exception &error) const;
    // Logs and stores the failure text; answers the result for it (orAborted after an abort).
    TZelvoOperationResult fail(const Archives::TJclCompressionArchive *archive,
                               const std::exception &error,
                               TZelvoOperationResult failure);
    void log(const QString &line);
    void reportStorageChanged();

    QString fFindRootFolder;
    QString fReplaceRootFolder;
    QString fSpecification;
    TZelvoFolder *fSourceFolder = nullptr; // not owned; set while an operation runs
    qint64 fLastProgress = 0;
    bool fPasswordAsked = false;
    bool fPasswordGiven = false;
    QString fPassword;
    QHash<int, QString> fOutputs; // item index to its output (packed names' form)
};
