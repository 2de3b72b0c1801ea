#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class TSearchReplacePair;
struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;

// The choices of the batch rename's options frame.
struct TAdvancedRenameOptions
{
    QString Search;
    QString Replace;
    QString Prefix;
    QString Suffix;
    bool IgnoreCase = true;
    bool RegularExpression = false;
    bool FirstMatchOnly = false; // the "replace all" box: checked, only the first match changes
    bool MatchFileName = true;
    bool MatchExtension = false;
    bool IncludeFiles = true;
    bool IncludeFolders = false;
};

// A compiled search pattern (PCRE2, UTF-8, any newline, caseless on request; matches are never
// empty).
class TRenamePattern
{
public:
    TRenamePattern(const QString &pattern, bool ignoreCase);
    ~TRenamePattern();
    TRenamePattern(const TRenamePattern &) = delete;
    TRenamePattern &operator=(const TRenamePattern &) = delete;

    bool IsValid() const { return fCode != nullptr; }
    int GroupCount() const { return fGroups; }
    // The number of the named group; -1 when the pattern has none of that name.
    int GroupNumber(const QString &name) const;
    // Searches subject from byte start; the match's byte ranges (pairs, -1 for an unset group) in
    // ranges. False when nothing matched, or when the search gave up (TooComplex) on a pattern
    // that backtracks without end.
    bool Match(const QByteArray &subject, qsizetype start, std::vector<qsizetype> &ranges) const;
    // The last Match gave up at the backtracking limits.
    bool TooComplex() const { return fTooComplex; }

private:
    pcre2_real_code_8 *fCode = nullptr;
    pcre2_real_match_data_8 *fMatchData = nullptr;
    pcre2_real_match_context_8 *fMatchContext = nullptr;
    int fGroups = 0;
    mutable bool fTooComplex = false;
};

// The search text as a pattern: with regularExpression it stands as typed; otherwise every "."
// becomes "\." and every "*" becomes ".*" (the rest keeps its pattern meaning).
QString RenameSearchPattern(const QString &search, bool regularExpression);

// The number a match reads as: blanks skipped, an optional sign, "$" or "0x" for hexadecimal,
// then digits up to the first other character; the sign counts only when the whole text is the
// number; 0 when no digit comes first. Numbers past 64 bits stay at the largest one.
qint64 MatchNumberOf(const QString &text);

// The text with its bracketed tokens replaced by their values for pair, in one left-to-right
// pass (a value is never scanned again). A value holding "/" gets "_" instead: tokens never make
// folders. Metadata tokens fetch the pair's metadata once (FileDataCache).
QString ExpandRenameTokens(const QString &text, TSearchReplacePair &pair);

// What the replacement text inserts for one match of pattern in subject (ranges from Match).
QString ApplyRenameReplacement(const QString &replacement,
                               const QByteArray &subject,
                               const std::vector<qsizetype> &ranges,
                               const TRenamePattern &pattern);

// The preview: WillRename, TakesPart, Blocked, TargetFolder and TargetName of every pair.
// False when the search does not compile (an empty search counts as such): the search box then
// shows it in red.
bool AnalyseRenamePairs(const TAdvancedRenameOptions &options,
                        std::vector<std::unique_ptr<TSearchReplacePair>> &pairs);
// Sets TakesPart of every pair from the include choices.
void UpdateRenameTakesPart(const TAdvancedRenameOptions &options,
                           std::vector<std::unique_ptr<TSearchReplacePair>> &pairs);
