#pragma once

#include "filesystem/zelvofiletypes.h"

#include <QDateTime>
#include <QString>

#include <array>

class TTreeFilerNode;
class TZelvoFile;

// Per attribute: does not matter, must be present, must be absent (spelled so).
enum TZelvoAtributeFilterOption : uint8_t { afoNone, afoInclude, afoExclude };
using TZelvoAtributeFilter = std::array<TZelvoAtributeFilterOption, ZelvoFileAttributeCount>;

// The one filter of the program: include and exclude masks for files and for folders
// (";"-separated wildcard masks, matched ignoring case), a size range and a date range for files,
// and a three-way choice per attribute for every item. Folders are judged only by the folder
// masks and the attributes. A new filter matches every item.
class TZelvoFilter
{
public:
    TZelvoFilter();
    virtual ~TZelvoFilter() = default;

    void Assign(const TZelvoFilter &source);
    bool Match(const TZelvoFile &item) const;
    // One criterion ("inc. *.txt"), followed by "..." when others are set; empty for an empty
    // filter.
    QString GetDescription() const;

    // Keys "IncludeFiles" .. "Link" in filer; each missing key keeps the current value.
    virtual bool ReadFromFiler(TTreeFilerNode &filer);
    virtual bool WriteToFiler(TTreeFilerNode &filer) const;

    TZelvoAtributeFilterOption GetAttributes(TZelvoFileAttribute attribute) const;
    void SetAttributes(TZelvoFileAttribute attribute, TZelvoAtributeFilterOption option);

    QString IncludeFiles() const { return fIncludeFiles; }
    void SetIncludeFiles(const QString &value) { fIncludeFiles = value; }
    QString ExcludeFiles() const { return fExcludeFiles; }
    void SetExcludeFiles(const QString &value) { fExcludeFiles = value; }
    QString IncludeFolders() const { return fIncludeFolders; }
    void SetIncludeFolders(const QString &value) { fIncludeFolders = value; }
    QString ExcludeFolders() const { return fExcludeFolders; }
    void SetExcludeFolders(const QString &value) { fExcludeFolders = value; }
    // Bytes; -1 is no bound.
    qint64 MinSize() const { return fMinSize; }
    void SetMinSize(qint64 value) { fMinSize = value; }
    qint64 MaxSize() const { return fMaxSize; }
    void SetMaxSize(qint64 value) { fMaxSize = value; }
    // An invalid date-time is no bound.
    QDateTime MinDate() const { return fMinDate; }
    void SetMinDate(const QDateTime &value) { fMinDate = value; }
    QDateTime MaxDate() const { return fMaxDate; }
    void SetMaxDate(const QDateTime &value) { fMaxDate = value; }

    bool operator==(const TZelvoFilter &other) const;

private:
    QString fIncludeFiles;
    QString fExcludeFiles;
    QString fIncludeFolders;
    QString fExcludeFolders;
    qint64 fMinSize = -1;
    qint64 fMaxSize = -1;
    QDateTime fMinDate;
    QDateTime fMaxDate;
    TZelvoAtributeFilter fAttributes;
};
