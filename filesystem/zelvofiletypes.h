#pragma once

#include "filesystem/tzelvoset.h"
#include "foundation/tzelvooperationtype.h"
#include "foundation/zelvodrivetypes.h"

#include <QString>

#include <cstdint>
#include <stdexcept>

// The vocabulary shared by the file items, collections, folders, the change hub, the progress
// interface and the operations engine. Orders are fixed: sort orders, stored sets and tables rely
// on the ordinal values.

// The exception class of the file model.
class EZelvoFileException : public std::runtime_error
{
public:
    explicit EZelvoFileException(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Raised by an operation that a class must supply and did not: "<name> not implemented".
[[noreturn]] void RaiseAbstractError(const char *operationName);

// The kind of an item; the order is the first key of every sort order (".." first).
enum TZelvoFileType : uint8_t { ftUpFolder, ftFolder, ftLink, ftFile, ftNone };

enum TZelvoFileAttribute : uint8_t { waReadOnly, waHidden, waSystem, waFolder, waArchive, waLink };
using TZelvoFileAttributes = TZelvoSet<TZelvoFileAttribute>;
constexpr int ZelvoFileAttributeCount = waLink + 1;

enum TZelvoIconState : uint8_t { icIconNotLoaded, icIconLoaded, icIconLoading };

// Answer of TZelvoFile::GetFilesContent.
enum TZelvoFilesContent : uint8_t { wfcUnknown, wfcEmpty, wfcFiles };

// The decision an operation recorded for an item.
enum TConfirmationAction : uint8_t { caNoAction, caSkip, caOverwrite, caDelete, caRename };

// The sort orders of the file lists (the capital S of StExtensionDesc is part of the name).
enum TZelvoFileSortType : uint8_t {
    stNone,
    stNameAsc,
    stNameDesc,
    stExtensionAsc,
    StExtensionDesc,
    stTimeAsc,
    stTimeDesc,
    stSizeAsc,
    stSizeDesc,
    stAttrAsc,
    stAttrDesc,
    stTypeAsc,
    stTypeDesc,
    stPathAsc,
    stPathDesc
};

// What a change report says about its item.
enum TZelvoUpdateType : uint8_t { utAdded, utDeleted, utChanged, utRefresh, utFolderSize, utNone };
// What the receiver of a change report does with the item besides applying it.
enum TZelvoHighLight : uint8_t { hlNone, hlHighlight, hlRename };

// The states of a folder object (bit n = value n, a 16-bit word).
enum TZelvoFolderState : uint8_t {
    fsThreadedEnumeration,
    fsEnumerating,
    fsEnumerationAborted,
    fsDestroying,
    fsFoldersOnly,
    fsSystemOnly,
    fsFilesOnly,
    fsVisibleOnly,
    fsIgnoreLinks,
    fsSilent,
    fsUpdateDuringThread
};
using TZelvoFolderStates = TZelvoSet<TZelvoFolderState>;

// The options of one listing (the misspelling of eoAllowThreadedEnumaration is part of the name).
enum TZelvoEnumerationOptionValue : uint8_t {
    eoAllowThreadedEnumaration,
    eoAddUpFolder,
    eoFoldersOnly,
    eoSystemOnly,
    eoFilesOnly,
    eoVisibleOnly,
    eoDestroyAfterEnumeration,
    eoCheckAvailable,
    eoIgnoreLinks,
    eoSilent
};
using TZelvoEnumerationOption = TZelvoSet<TZelvoEnumerationOptionValue>;

// What a listing report carries.
enum TItemAvailableFlag : uint8_t {
    afFirstItem,
    afNewAvailable,
    afFinished,
    afError,
    afFolderOpen
};
using TItemAvailableFlags = TZelvoSet<TItemAvailableFlag>;

enum TZelvoPanelVisibleOption : uint8_t { voShowPath };
using TZelvoPanelVisibleOptions = TZelvoSet<TZelvoPanelVisibleOption>;

// Which of its Operation... calls a folder performs for an item.
enum TZelvoFolderOperationCapability : uint8_t {
    ocCanDelete,
    ocCanSetAttributes,
    ocCanSetDate,
    ocCanRenamePath,
    ocCanRename,
    ocCanCreateFolder,
    ocCanGet,
    ocCanPut,
    ocCanDeleteWithUndo,
    ocCanRenameWithUndo,
    ocCanDeleteItem,
    ocCanSetSpecAttributes
};
using TZelvoFolderOperationCapabilities = TZelvoSet<TZelvoFolderOperationCapability>;

enum TZelvoSupportFileResult : uint8_t {
    frOk,
    frNotEnoughSpace,
    frFileSizeNotSupported,
    frUnknown
};

using TZelvoOperationTypes = TZelvoSet<TZelvoOperationType>;

enum TZelvoOperationResult : uint8_t { orSuccess, orError, orFatal, orAborted };

enum TConfirmationType : uint8_t {
    ctOverwrite,
    ctDelete,
    ctRemoveToBin,
    ctDeleteSystem,
    ctNotEnoughSpace,
    ctSizeNotSupported,
    ctSizeSupportUnknown,
    ctFileNameTooLong,
    ctMoveSourceIsDestination
};

enum TConfirmationResult : uint8_t { crOneYes, crOneNo, crAllYes, crAllNo, crAbort, crRename };
using TConfirmationResults = TZelvoSet<TConfirmationResult>;

// What an operation does on a name conflict, or on an error, without asking.
enum TZelvoNonStopConflict : uint8_t {
    nscSkip,
    nscOverwrite,
    nscOverwriteOlder,
    nscRename,
    nscAbort
};
enum TZelvoNonStopError : uint8_t { nseSkipOnError, nseAbortOnError };

// The choices a user makes in the operation dialog (a 16-bit set when stored).
enum TZelvoOperationOption : uint8_t {
    ooIncludeSubfolders,
    ooUseFilters,
    ooCRCCheck,
    ooClearAttributes,
    ooOnlyNewerFiles,
    ooPassword,
    ooAllowUndo,
    ooLinked,
    ooNonStop
};
using TZelvoOperationOptions = TZelvoSet<TZelvoOperationOption>;
constexpr int ZelvoOperationOptionCount = ooNonStop + 1;

enum TZelvoOperationSpecialOption : uint8_t { soAttachToMail, soTemporaryDestination };
using TZelvoOperationSpecialOptions = TZelvoSet<TZelvoOperationSpecialOption>;
