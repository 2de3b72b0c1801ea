#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

class TZelvoFile;
class TZelvoFileData;

// Why a row that matched keeps its name.
enum class TRenameBlock {
    None,
    EmptyName,  // the new name is empty
    DotName,    // the new name is "." or ".."
    TooLong,    // a part of the new name is longer than 255 bytes
    OldNotUtf8, // the old name is no valid UTF-8: a rename would change bytes never shown
    TooComplex, // the pattern backtracked past its limits on this name
};

// One listed item of the batch rename with its planned new name and the context its tokens are
// expanded in. The preview reads Name, IsFolder, Date and Path (filled from FileItem when the
// list is made), so it runs without items too.
class TSearchReplacePair
{
public:
    TSearchReplacePair();
    ~TSearchReplacePair();
    // A pair for item (owned), listed under the relative folder oldFolder.
    TSearchReplacePair(std::unique_ptr<TZelvoFile> item, const QString &oldFolder);

    std::unique_ptr<TZelvoFile> FileItem; // may be null in a preview of names only
    QString OldFolder;
    QString TargetFolder;
    QString TargetName;
    bool WillRename = false;
    bool TakesPart = false;
    TRenameBlock Blocked = TRenameBlock::None;

    // What the preview knows of the item.
    QString Name;
    bool IsFolder = false;
    QDateTime Date;
    QString Path; // the file-system path; empty for an item elsewhere

    // Token context.
    int RowNumber = 0;
    qint64 MatchNumber = 0;
    TZelvoFile *ContextItem = nullptr;
    std::unique_ptr<TZelvoFileData> ItemMetadata;
    bool MetadataFetched = false;
};
