/*
 * Works out the new names for a batch rename without touching any file. AnalyseRenamePairs
 * compiles the search once, then for each row cuts the name into the part to search, replaces
 * match after match, adds prefix and suffix and checks the result. For each match,
 * ExpandRenameTokens first fills in the bracketed tokens, then ApplyRenameReplacement resolves the
 * group references in that text. Matching runs on UTF-8 bytes, so the ranges passed between these
 * functions are byte offsets, not QString positions. Results and per-row state, such as the match
 * number and fetched metadata, live in the TSearchReplacePair.
 */
#include "specialops/advancedrename.h"

#include "filesystem/tzelvofile.h"
#include "foundation/datetimetexts.h"
#include "specialops/tsearchreplacepair.h"
#include "specialops/tzelvofiledata.h"

// Has to stand before the include: it makes the plain pcre2 names mean the 8-bit library, which
// fits the UTF-8 subjects and the "_8" types declared in the header.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <climits>
#include <limits>

namespace {

// A token's "]" must come within this many characters from its "[".
constexpr qsizetype kTokenReach = 100;
// Counted in UTF-8 bytes, the way Linux limits a single path component, so a name of accented
// letters reaches it with fewer characters.
constexpr qsizetype kMaxNameBytes = 255;
// Backtracking bounds for one search in one name: far above what a name of 255 bytes needs for a
// pattern that does not blow up, low enough that a thousand rows of one that does stay quick.
constexpr uint32_t kMatchLimit = 30000;
constexpr uint32_t kDepthLimit = 10000;

// Without a colon the token gives the short date. Otherwise the text between the first colon and
// the "]" is the format: "[date:yyyy]" has its colon at 5 and size 11, so mid(6, 4) gives "yyyy".
// Further colons belong to the format.
QString dateToken(const QString &token, const QDateTime &value)
{
    const qsizetype colon = token.indexOf(u':');
    if (colon < 0)
        return FormatShortDate(value.date());
    return FormatDateTimeText(token.mid(colon + 1, token.size() - colon - 2), value);
}

void fetchMetadata(TSearchReplacePair &pair)
{
    if (pair.MetadataFetched)
        return;
    // Set before the attempt, so a file without metadata is not asked again for every token.
    // ItemMetadata is created even for an empty path, because tokenValue dereferences it right
    // after this call.
    pair.MetadataFetched = true;
    pair.ItemMetadata = std::make_unique<TZelvoFileData>();
    if (pair.Path.isEmpty())
        return;
    if (TZelvoFileData *data = FileDataCache().GetFileData(pair.Path)) {
        // The entries are copied into the pair's own object, so the cache's data can be released
        // straight away.
        for (const TZelvoFileData::TEntry &entry : data->Entries())
            pair.ItemMetadata->Append(entry.Name, entry.Value, entry.DayNumber);
        data->Release();
    }
}

// Expects the token in lower case with its brackets. An unknown token yields an empty string and
// so disappears from the text. The "[exif.date" test has to come before the general "[exif." one,
// which would otherwise catch it and look up the format as part of the name.
QString tokenValue(const QString &token, TSearchReplacePair &pair)
{
    static const QStringList matchTokens = {QStringLiteral("[#]"),
                                            QStringLiteral("[##]"),
                                            QStringLiteral("[###]"),
                                            QStringLiteral("[####]")};
    static const QStringList rowTokens = {QStringLiteral("[0]"),
                                          QStringLiteral("[00]"),
                                          QStringLiteral("[000]"),
                                          QStringLiteral("[0000]")};
    const auto padded = [](qint64 value, qsizetype width) {
        // The precision sets a minimum number of digits: 7 in "[###]" gives "007", -7 gives
        // "-007", and 12345 is not cut.
        return QString::asprintf("%.*lld", int(width), static_cast<long long>(value));
    };
    if (const qsizetype at = matchTokens.indexOf(token); at >= 0)
        return padded(pair.MatchNumber, at + 1);
    if (const qsizetype at = rowTokens.indexOf(token); at >= 0)
        return padded(pair.RowNumber, at + 1);
    if (token.contains(QLatin1String("[exif.date"))) {
        fetchMetadata(pair);
        return dateToken(token, QDateTime(pair.ItemMetadata->ExifDateValue(), QTime(0, 0)));
    }
    if (token.contains(QLatin1String("[date")))
        return dateToken(token, pair.Date);
    if (token.contains(QLatin1String("[exif.")) || token.contains(QLatin1String("[music."))) {
        fetchMetadata(pair);
        return pair.ItemMetadata->GetValue(token.mid(1, token.size() - 2));
    }
    return QString();
}

// Linux names: the extension starts at the last "." that is not the first character.
qsizetype extensionDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? dot : -1;
}

// Lower case with the first character in upper case, or (everyWord) the first of each word: a
// word starts after a control character, a blank or one of the listed marks, never after "'".
QString lowerWithCapitals(const QString &text, bool everyWord)
{
    static const QString wordStarts = QStringLiteral(" !\"#$%&(*+,-.<?[{\u00B7");
    QString result = text.toLower();
    if (!everyWord) {
        if (!result.isEmpty())
            result[0] = result.at(0).toUpper();
        return result;
    }
    bool start = true;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if (start)
            result[i] = c.toUpper();
        // Decides about the next character, so the mark itself stays as it is: "my file-name"
        // becomes "My File-Name".
        start = c.unicode() < 32 || wordStarts.contains(c);
    }
    return result;
}

TRenameBlock blockOf(const QString &oldName, const QString &newName)
{
    // U+FFFD is what undecodable bytes turn into, so the text no longer tells the name's real
    // bytes.
    if (oldName.contains(QChar::ReplacementCharacter))
        return TRenameBlock::OldNotUtf8;
    // The new name may hold "/". The empty and dot checks look at the last part alone, while the
    // length limit applies to each part separately.
    const QString last = newName.section(u'/', -1);
    if (last.isEmpty())
        return TRenameBlock::EmptyName;
    if (last == QLatin1String(".") || last == QLatin1String(".."))
        return TRenameBlock::DotName;
    for (const QString &part : newName.split(u'/')) {
        if (part.toUtf8().size() > kMaxNameBytes)
            return TRenameBlock::TooLong;
    }
    return TRenameBlock::None;
}

} // namespace

// --- TRenamePattern ---

TRenamePattern::TRenamePattern(const QString &pattern, bool ignoreCase)
{
    // Leaves fCode null, so IsValid is false and Match finds nothing. The destructor can still
    // run, as the PCRE2 free functions accept null.
    if (pattern.isEmpty())
        return;
    const QByteArray text = pattern.toUtf8();
    int error = 0;
    PCRE2_SIZE offset = 0;
    const uint32_t options = PCRE2_UTF | (ignoreCase ? PCRE2_CASELESS : 0);
    pcre2_compile_context *context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
    fCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.constData()),
                          PCRE2_SIZE(text.size()),
                          options,
                          &error,
                          &offset,
                          context);
    pcre2_compile_context_free(context);
    if (!fCode)
        return;
    uint32_t groups = 0;
    pcre2_pattern_info(fCode, PCRE2_INFO_CAPTURECOUNT, &groups);
    fGroups = int(groups);
    fMatchData = pcre2_match_data_create_from_pattern(fCode, nullptr);
    // A pattern such as "(a+)+$" backtracks exponentially on a name that almost matches; with
    // PCRE2's own limits one row took a quarter of a second on the window's thread.
    fMatchContext = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(fMatchContext, kMatchLimit);
    pcre2_set_depth_limit(fMatchContext, kDepthLimit);
}

TRenamePattern::~TRenamePattern()
{
    pcre2_match_context_free(fMatchContext);
    pcre2_match_data_free(fMatchData);
    pcre2_code_free(fCode);
}

int TRenamePattern::GroupNumber(const QString &name) const
{
    if (!fCode || name.isEmpty())
        return -1;
    const QByteArray text = name.toUtf8();
    const int number
        = pcre2_substring_number_from_name(fCode, reinterpret_cast<PCRE2_SPTR>(text.constData()));
    // PCRE2 reports an unknown or ambiguous name as a negative error code; both become -1.
    return number > 0 ? number : -1;
}

// On success ranges holds 2 * (GroupCount() + 1) entries, group 0 being the whole match; on
// failure it is empty. Although const, the call writes to fMatchData and fTooComplex, so one
// pattern must not be used by two threads at once.
bool TRenamePattern::Match(const QByteArray &subject,
                           qsizetype start,
                           std::vector<qsizetype> &ranges) const
{
    ranges.clear();
    fTooComplex = false;
    if (!fCode || start > subject.size())
        return false;
    // PCRE2_NOTEMPTY keeps a pattern such as "a*" from matching nothing at the same spot forever
    // in the caller's loop. The whole subject is passed along with start, so lookbehinds can see
    // the text before it.
    const int rc = pcre2_match(fCode,
                               reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                               PCRE2_SIZE(subject.size()),
                               PCRE2_SIZE(start),
                               PCRE2_NOTEMPTY,
                               fMatchData,
                               fMatchContext);
    if (rc < 0) {
        fTooComplex = rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT;
        return false;
    }
    const PCRE2_SIZE *vector = pcre2_get_ovector_pointer(fMatchData);
    for (int i = 0; i <= fGroups; ++i) {
        // rc is one more than the highest group that took part. For "(a)|(b)" on "a" it is 2, so
        // group 2 lies beyond it and gets -1, -1.
        const bool set = i < rc && vector[2 * i] != PCRE2_UNSET;
        ranges.push_back(set ? qsizetype(vector[2 * i]) : -1);
        ranges.push_back(set ? qsizetype(vector[2 * i + 1]) : -1);
    }
    return true;
}

// --- Free functions ---

QString RenameSearchPattern(const QString &search, bool regularExpression)
{
    if (regularExpression)
        return search;
    QString pattern;
    // For example "*.txt" becomes ".*\.txt".
    for (QChar c : search) {
        if (c == u'.')
            pattern += QLatin1String("\\.");
        else if (c == u'*')
            pattern += QLatin1String(".*");
        else
            pattern += c;
    }
    return pattern;
}

qint64 MatchNumberOf(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    int base = 10;
    if (i < text.size() && text.at(i) == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text.at(i) == u'0'
               && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')) {
        base = 16;
        i += 2;
    }
    qint64 value = 0;
    qsizetype digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        // Characters beyond ASCII become 0, which is no digit and ends the number.
        const char c = text.at(i).unicode() < 128 ? char(text.at(i).unicode()) : 0;
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        constexpr qint64 largest = std::numeric_limits<qint64>::max();
        // Tests before multiplying, since signed overflow is undefined. Once value is at the
        // largest number, each further digit keeps it there.
        value = value > (largest - digit) / base ? largest : value * base + digit;
    }
    if (digits == 0)
        return 0;
    // "-5" gives -5, but "-5a" gives 5: there the "-" is taken as a separator, not a sign.
    return negative && i == text.size() ? -value : value;
}

QString ExpandRenameTokens(const QString &text, TSearchReplacePair &pair)
{
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(u'[', from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u']', open + 1);
        // When a "[" has no "]" in reach, the whole rest is copied as it stands, including any
        // later tokens.
        if (open < 0 || close < 0 || close - open >= kTokenReach) {
            out += QStringView(text).mid(from);
            return out;
        }
        out += QStringView(text).mid(from, open - from);
        // Lower case makes tokens match however they are typed; a date format is lowered with
        // them. The token ends at the first "]", so "[[#]" is one unknown token and gives nothing.
        QString value = tokenValue(text.mid(open, close - open + 1).toLower(), pair);
        out += value.replace(u'/', u'_');
        from = close + 1;
    }
}

// Needs the ranges of a successful Match by the same pattern on the same subject, as they are
// indexed without a size check. A group that is unset or does not exist inserts nothing.
QString ApplyRenameReplacement(const QString &replacement,
                               const QByteArray &subject,
                               const std::vector<qsizetype> &ranges,
                               const TRenamePattern &pattern)
{
    const auto group = [&](int number) -> QString {
        if (number < 0 || number > pattern.GroupCount() || ranges[2 * number] < 0)
            return QString();
        return QString::fromUtf8(
            subject.mid(ranges[2 * number], ranges[2 * number + 1] - ranges[2 * number]));
    };
    const qsizetype n = replacement.size();
    // A group number of one or two digits at i: two only when that group exists.
    const auto groupNumberAt = [&](qsizetype &i) -> int {
        int number = replacement.at(i).digitValue();
        ++i;
        if (i < n && replacement.at(i).isDigit() && replacement.at(i).unicode() < 128) {
            const int two = number * 10 + replacement.at(i).digitValue();
            // With 12 groups "$12" is group 12; with 5 it is group 1 followed by a literal "2".
            if (two <= pattern.GroupCount()) {
                number = two;
                ++i;
            }
        }
        return number;
    };
    const auto isDigitAt = [&](qsizetype i) {
        return i < n && replacement.at(i).unicode() >= '0' && replacement.at(i).unicode() <= '9';
    };
    QString out;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = replacement.at(i);
        // A "$" or "\" at the very end has nothing to introduce and is copied.
        if ((c != u'$' && c != u'\\') || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        const QChar next = replacement.at(i + 1);
        const bool dollar = c == u'$';
        if (next == u'$' || (!dollar && next == u'\\')) {
            out += next;
            i += 2;
        } else if (isDigitAt(i + 1)) {
            // Moves to the digit; groupNumberAt then advances i past the digits it uses.
            i += 1;
            out += group(groupNumberAt(i));
        } else if (next == u'&') {
            out += group(0);
            i += 2;
        } else if (next == u'+') {
            // Takes the highest-numbered group, even if it is unset. Without the test, a pattern
            // with no groups would insert the whole match through group(0).
            if (pattern.GroupCount() > 0)
                out += group(pattern.GroupCount());
            i += 2;
        } else if (next == u'`') {
            // The subject already contains the replacements made for earlier matches, so they show
            // up in the text before the match.
            out += QString::fromUtf8(subject.left(ranges[0]));
            i += 2;
        } else if (next == u'\'') {
            out += QString::fromUtf8(subject.mid(ranges[1]));
            i += 2;
        } else if (dollar && next == u'_') {
            out += QString::fromUtf8(subject);
            i += 2;
        } else if (dollar && next == u'{' && replacement.indexOf(u'}', i + 2) > i + 2) {
            const qsizetype close = replacement.indexOf(u'}', i + 2);
            const QString name = replacement.mid(i + 2, close - i - 2);
            bool isNumber = false;
            // The braces allow a digit to follow a reference: "${1}0" is group 1 and then "0".
            // Text that is not a number is looked up as a group name.
            const int number = name.toInt(&isNumber);
            out += group(isNumber ? number : pattern.GroupNumber(name));
            i = close + 1;
        } else if (!dollar && next == u'g' && i + 2 < n && replacement.at(i + 2) == u'<'
                   && replacement.indexOf(u'>', i + 3) > i + 3) {
            const qsizetype close = replacement.indexOf(u'>', i + 3);
            out += group(pattern.GroupNumber(replacement.mid(i + 3, close - i - 3)));
            i = close + 1;
        } else if (!dollar && QStringLiteral("ULFIulfi").contains(next) && isDigitAt(i + 2)) {
            // For the text "my song", "\U1" gives "MY SONG", "\F1" gives "My song" and "\I1" gives
            // "My Song".
            const QChar mode = next.toUpper();
            i += 2;
            const QString text = group(groupNumberAt(i));
            if (mode == u'U')
                out += text.toUpper();
            else if (mode == u'L')
                out += text.toLower();
            else
                out += lowerWithCapitals(text, mode == u'I');
        } else {
            // Copies just the mark; the next character goes through the loop on its own, so "\d"
            // comes out unchanged.
            out += c;
            ++i;
        }
    }
    return out;
}

void UpdateRenameTakesPart(const TAdvancedRenameOptions &options,
                           std::vector<std::unique_ptr<TSearchReplacePair>> &pairs)
{
    for (const std::unique_ptr<TSearchReplacePair> &pair : pairs)
        pair->TakesPart = pair->IsFolder ? options.IncludeFolders : options.IncludeFiles;
}

// Rows that do not take part are analysed too, so UpdateRenameTakesPart alone is enough when an
// include choice changes. An invalid search skips just the replacing: prefix and suffix still
// apply, although the function returns false.
bool AnalyseRenamePairs(const TAdvancedRenameOptions &options,
                        std::vector<std::unique_ptr<TSearchReplacePair>> &pairs)
{
    const TRenamePattern pattern(RenameSearchPattern(options.Search, options.RegularExpression),
                                 options.IgnoreCase);
    std::vector<qsizetype> ranges;
    for (size_t row = 0; row < pairs.size(); ++row) {
        TSearchReplacePair &pair = *pairs[row];
        // Each row goes back to "unchanged" first, because the early exits below leave these
        // values as the result.
        pair.TakesPart = pair.IsFolder ? options.IncludeFolders : options.IncludeFiles;
        pair.WillRename = false;
        pair.Blocked = TRenameBlock::None;
        pair.TargetFolder = pair.OldFolder;
        pair.TargetName = pair.Name;
        if (!options.MatchFileName && !options.MatchExtension)
            continue;
        // "photo.jpg" splits at 5 into "photo" and "jpg". When one part alone is searched, the
        // other is put back further down.
        const qsizetype dot = extensionDot(pair.Name);
        const QString base = dot < 0 ? pair.Name : pair.Name.left(dot);
        const QString extension = dot < 0 ? QString() : pair.Name.mid(dot + 1);
        const QString subjectText = options.MatchFileName && options.MatchExtension
                                        ? pair.Name
                                        : (options.MatchFileName ? base : extension);
        // Prefix and suffix are expanded after the loop, so a match token there shows the last
        // match's number, or 0 if nothing matched.
        pair.MatchNumber = 0;
        // Counts the position in the whole list, so rows that are not renamed leave gaps in the
        // numbering.
        pair.RowNumber = int(row) + 1;
        pair.ContextItem = pair.FileItem.get();

        QByteArray subject = subjectText.toUtf8();
        if (pattern.IsValid()) {
            qsizetype start = 0;
            while (pattern.Match(subject, start, ranges)) {
                pair.WillRename = true;
                pair.MatchNumber = MatchNumberOf(
                    QString::fromUtf8(subject.mid(ranges[0], ranges[1] - ranges[0])));
                const QString expanded = ExpandRenameTokens(options.Replace, pair);
                const QByteArray inserted
                    = ApplyRenameReplacement(expanded, subject, ranges, pattern).toUtf8();
                subject = subject.left(ranges[0]) + inserted + subject.mid(ranges[1]);
                // Continues behind the inserted text, so replacing "a" with "aa" ends. With "a" to
                // "xy", "aba" becomes "xyba" with start 2, then "xybxy" with start 5, where the
                // search stops.
                start = ranges[0] + inserted.size();
                if (options.FirstMatchOnly)
                    break;
            }
            // The search may give up after some matches were replaced, so the half-changed subject
            // is dropped and the row keeps its old name.
            if (pattern.TooComplex()) {
                pair.WillRename = false;
                pair.Blocked = TRenameBlock::TooComplex;
                continue;
            }
        }
        const QString prefix = ExpandRenameTokens(options.Prefix, pair);
        const QString suffix = ExpandRenameTokens(options.Suffix, pair);
        // Tests the expanded texts: a prefix made solely of tokens without a value does not cause
        // a rename.
        if (!prefix.isEmpty() || !suffix.isEmpty())
            pair.WillRename = true;
        if (!pair.WillRename)
            continue;
        // Prefix and suffix enclose the searched part, not the full name: with the file name alone
        // chosen, suffix "_1" turns "photo.jpg" into "photo_1.jpg".
        const QString core = prefix + QString::fromUtf8(subject) + suffix;
        QString target;
        if (options.MatchFileName && options.MatchExtension)
            target = core;
        else if (options.MatchFileName)
            target = dot < 0 ? core : core + pair.Name.mid(dot);
        else
            target = base + u'.' + core;
        pair.Blocked = blockOf(pair.Name, target);
        // TargetName still holds the old name here, so a blocked row shows no change beside its
        // reason.
        if (pair.Blocked != TRenameBlock::None) {
            pair.WillRename = false;
            continue;
        }
        pair.TargetName = target;
    }
    return pattern.IsValid();
}
