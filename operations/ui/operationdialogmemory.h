#pragma once

#include "filesystem/zelvofiletypes.h"
#include "operations/zelvooperationtypes.h"

#include <QString>

#include <functional>

class TTreeFilerNode;
class TZelvoFilter;
class TZelvoFolder;

// What the operation dialog keeps between requests and between runs: the options of the settings
// tree that decide which types are listed and which skip the dialog, its remembered choices in
// "Operations.xml" (shared with the operation classes' option frames), and the operation XML that
// describes a confirmed request for an outside executor. Main thread only.

// The dialog's rows of the settings tree.
struct TOperationDialogSettings
{
    TZelvoOperationTypes AutoConfirm; // run without the dialog
    TZelvoOperationTypes Visible;     // may appear in the type column
    bool HideOperations = false;
    bool GenerateWebCompatibleArchiveName = false;
};

// Reads root's "ShowOperationMenu" and "GenerateWebCompatibleArchiveName" and, per type name,
// "Operations"/"Confirmations" and "Operations"/"VisibleOperations" (nodes made when missing).
// Copy, delete, move and new folder are always visible; the new text file never is.
TOperationDialogSettings ReadOperationDialogSettings(TTreeFilerNode &root);

// A remembered-choices file this large or larger is not read: it has grown past what the dialog
// and the option frames would ever write.
constexpr qint64 OperationsFileLimit = 102400;

// "Operations.xml" in the settings folder; empty when that folder cannot be used.
QString OperationsFileName();
// Where an oversized file is kept before a new one replaces it: "Operations.~xml" beside it.
QString OperationsKeptFileName(const QString &fileName);

// Loads fileName into tree when it exists and is smaller than OperationsFileLimit; a damaged file
// is kept aside by the settings files' rules. True when it was read.
bool LoadOperationsFile(TTreeFilerNode &tree, const QString &fileName);
// Saves tree as fileName, replacing it at once or not at all. A file there of
// OperationsFileLimit bytes or more was never read: it is kept as OperationsKeptFileName first.
bool SaveOperationsFile(const TTreeFilerNode &tree, const QString &fileName);

// The options as a number: 2 to the power of each option's ordinal, summed.
int OperationOptionsValue(TZelvoOperationOptions options);

// A confirmed request as the operation XML describes it. The pointers are not owned and may be
// null (no destination, no filter, no options frame).
struct TOperationXmlRequest
{
    QString OperationClass;
    TZelvoOperationType OperationType = otCopy;
    const TZelvoFolder *DestinationFolder = nullptr;
    QString DestinationSpecification;
    TZelvoOperationOptions OperationOptions;
    int NonStopError = 0;
    int NonStopConflict = 0;
    const TZelvoFilter *Filter = nullptr;
    bool ShowLogAfterCompletion = false;
    const TZelvoFolder *SourceFolder = nullptr;
    // Writes the options frame's values into "Settings"; empty when no frame is installed.
    std::function<void(TTreeFilerNode &settings)> WriteSettings;
};

// The request as settings-tree XML text, its root's entries in the fixed order an executor reads.
QString BuildOperationXML(const TOperationXmlRequest &request);
