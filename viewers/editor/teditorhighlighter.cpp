/*
 * Maps file extensions to syntax highlighters and supplies QScintilla lexers coloured for the
 * editor. CreateEditorHighlighters turns a fixed table into child objects of an owner, and
 * BuildHighlighterList collects those children into a list sorted by language name, which
 * HighlighterForExtension then searches. Each highlighter may hold one lexer that serves as a
 * template: ApplyEditorColors changes the templates, and CreateLexer makes copies that carry their
 * styles. So colours have to be applied before a copy is made, and copies made earlier keep their
 * old look. Highlighters without a lexer are still listed and found by extension.
 */
#include "viewers/editor/teditorhighlighter.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <Qsci/qscilexer.h>
#include <Qsci/qscilexerbash.h>
#include <Qsci/qscilexerbatch.h>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexercsharp.h>
#include <Qsci/qscilexercss.h>
#include <Qsci/qscilexerfortran.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexerperl.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexerruby.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexertcl.h>
#include <Qsci/qscilexertex.h>
#include <Qsci/qscilexerxml.h>

#include <algorithm>

namespace {

// The letters A to Z only: file names are compared that way here, whatever the locale.
QString lowerAsciiLetters(const QString &text)
{
    // Other letters stay as they are, so "Ä" and "ä" remain different, while ".CPP" becomes
    // ".cpp".
    QString result = text;
    for (QChar &c : result) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return result;
}

// Serves both the duplicate check and the sort in BuildHighlighterList, so the two agree on which
// names are equal. Digits come before letters: "68HC11_Assembler" sorts ahead of "ADSP21xx".
int compareLanguageNames(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

template<typename TLexer>
TEditorHighlighter::TLexerFactory lexerOf()
{
    // The lexer type is fixed here at compile time, so table rows with different lexer classes can
    // share one factory type. The parent given at the call owns the new lexer.
    return [](QObject *parent) -> QsciLexer * {
        return new TLexer(parent);
    };
}

struct THighlighterRow
{
    // Becomes the object name. When Language is null it must have the form "Syn...Syn1", because
    // languageOf cuts a fixed number of characters from both ends.
    const char *Component;
    const char *Language; // nullptr: the component name without "Syn" and "Syn1"
    // Read only to build the filter when Filter is null. Lookups use the filter text, so a row
    // that sets Filter must repeat its patterns there.
    const char *Patterns;
    const char *Filter; // nullptr: "<language> files (<patterns>)|<patterns>"
    // Empty when the language has no lexer; the highlighter then exists without one.
    TEditorHighlighter::TLexerFactory Lexer;
};

// In creation order: where two highlighters share a language name the later one is kept, and
// where several share a pattern the list's order by language name decides.
QList<THighlighterRow> highlighterRows()
{
    // Within a row, a shorter pattern has to precede longer ones that begin with it, as "*.htm"
    // does before "*.html", because HighlighterForExtension tests just the first place where the
    // extension occurs. Row order matters for shared names: SynDWSSyn1 comes after SynPasSyn1, so
    // it is the one kept for "ObjectPascal".
    return {
        {"SynCppSyn1",
         "CandCPlusPlus",
         "*.cpp;*.h;*.hpp",
         "C++ files (*.cpp,*.h,*.hpp)|*.cpp;*.h;*.hpp",
         lexerOf<QsciLexerCPP>()},
        {"SynPasSyn1",
         "ObjectPascal",
         "*.pas;*.pp;*.dpr;*.dpk;*.inc",
         nullptr,
         lexerOf<QsciLexerPascal>()},
        {"SynSQLSyn1", nullptr, "*.sql", "SQL files (*.sql)|*.sql", lexerOf<QsciLexerSQL>()},
        {"SynEiffelSyn1", nullptr, "*.e;*.ace", nullptr, {}},
        {"SynFortranSyn1", nullptr, "*.for", nullptr, lexerOf<QsciLexerFortran>()},
        {"SynJavaSyn1", nullptr, "*.java", nullptr, lexerOf<QsciLexerJava>()},
        {"SynM3Syn1", nullptr, "*.m3", nullptr, {}},
        {"SynVBSyn1", nullptr, "*.bas", nullptr, {}},
        {"SynCobolSyn1", nullptr, "*.cbl;*.cob", nullptr, {}},
        {"SynCSSyn1", nullptr, "*.cs", nullptr, lexerOf<QsciLexerCSharp>()},
        {"SynCssSyn1", nullptr, "*.css", nullptr, lexerOf<QsciLexerCSS>()},
        {"SynHTMLSyn1", nullptr, "*.htm;*.html", nullptr, lexerOf<QsciLexerHTML>()},
        {"SynJScriptSyn1", nullptr, "*.js", nullptr, lexerOf<QsciLexerJavaScript>()},
        // The hypertext lexer also colours the script parts of PHP pages.
        {"SynPHPSyn1", "PHP", "*.php;*.php3;*.phtml;*.inc", nullptr, lexerOf<QsciLexerHTML>()},
        {"SynVBScriptSyn1", nullptr, "*.vbs", nullptr, {}},
        {"SynXMLSyn1", nullptr, "*.xml;*.xsd;*.xsl;*.xslt;*.dtd", nullptr, lexerOf<QsciLexerXML>()},
        {"SynVrml97Syn1", nullptr, "*.wrl;*.wrml;*.vrl;*.vrml;*.x3d", nullptr, {}},
        {"SynAWKSyn1", nullptr, "*.awk", nullptr, {}},
        {"SynBatSyn1", nullptr, "*.bat;*.cmd", nullptr, lexerOf<QsciLexerBatch>()},
        {"SynDWSSyn1",
         "ObjectPascal",
         "*.dws;*.pas;*.inc",
         "DWScript Files (*.dws;*.pas;*.inc)|*.dws;*.pas;*.inc",
         lexerOf<QsciLexerPascal>()},
        {"SynKixSyn1", nullptr, "*.kix", nullptr, {}},
        {"SynPerlSyn1", nullptr, "*.pl;*.pm;*.cgi", nullptr, lexerOf<QsciLexerPerl>()},
        {"SynPythonSyn1", nullptr, "*.py", nullptr, lexerOf<QsciLexerPython>()},
        {"SynTclTkSyn1", nullptr, "*.tcl", nullptr, lexerOf<QsciLexerTCL>()},
        {"SynGWScriptSyn1", nullptr, "*.gws", nullptr, {}},
        {"SynRubySyn1", nullptr, "*.rb;*.rbw", nullptr, lexerOf<QsciLexerRuby>()},
        {"SynUNIXShellScriptSyn1", nullptr, "*.sh", nullptr, lexerOf<QsciLexerBash>()},
        {"SynFoxproSyn1", nullptr, "*.prg", nullptr, {}},
        {"SynIniSyn1", nullptr, "*.ini", nullptr, lexerOf<QsciLexerProperties>()},
        {"SynDfmSyn1", nullptr, "*.dfm;*.xfm", nullptr, {}},
        {"SynInnoSyn1", nullptr, "*.iss", nullptr, {}},
        {"SynSMLSyn1", nullptr, "*.sml", nullptr, {}},
        {"SynModelicaSyn1", nullptr, "*.mo", nullptr, {}},
        {"SynDmlSyn1", nullptr, "*.dml;*.gem", nullptr, {}},
        {"SynSTSyn1", nullptr, "*.st", nullptr, {}},
        {"SynHC11Syn1", "68HC11_Assembler", "*.hc11;*.asm;*.asc", nullptr, {}},
        {"SynAsmSyn1", "x86Assembly", "*.asm", nullptr, {}},
        {"SynADSP21xxSyn1", "ADSP21xx", "*.dsp;*.inc", nullptr, {}},
        {"SynSDDSyn1", nullptr, "*.sdd", nullptr, {}},
        {"SynBaanSyn1", nullptr, "*.cln", nullptr, {}},
        {"SynGalaxySyn1", "Galaxy", "*.gtv;*.galrep;*.txt", nullptr, {}},
        {"SynProgressSyn1", nullptr, "*.w;*.p;*.i", nullptr, {}},
        {"SynUnrealSyn1",
         "Unreal",
         "*.c;*.cpp;*.cc;*.h;*.hpp;*.hh;*.cxx;*.hxx;*.cu",
         nullptr,
         lexerOf<QsciLexerCPP>()},
        {"SynCPMSyn1", nullptr, "*.rdf;*.rif;*.rmf;*.rxf", nullptr, {}},
        {"SynTeXSyn1", nullptr, "*.tex", nullptr, lexerOf<QsciLexerTeX>()},
        {"SynHaskellSyn1", nullptr, "*.hs;*.lhs", nullptr, {}},
        {"SynDOTSyn1", nullptr, "*.dot", nullptr, {}},
        {"SynRCSyn1", nullptr, "*.rc", nullptr, {}},
        {"SynURISyn1", nullptr, "*.*", nullptr, {}},
        {"SynLDRSyn1", nullptr, "*.ldr", nullptr, {}},
    };
}

QString languageOf(const THighlighterRow &row)
{
    if (row.Language)
        return QString::fromLatin1(row.Language);
    // "SynVrml97Syn1" loses three characters in front and four at the end, which leaves "Vrml97".
    QString name = QString::fromLatin1(row.Component);
    name.remove(0, 3); // "Syn"
    name.chop(4);      // "Syn1"
    return name;
}

// The highlighters among owner's direct children, last child first.
QList<TEditorHighlighter *> highlightersBackwards(QObject *owner)
{
    QList<TEditorHighlighter *> result;
    const QObjectList &children = owner->children();
    // QObject keeps children in the order they were added, so walking down from the end meets the
    // newest first. The index is signed, so an owner without children starts at -1 and the loop is
    // skipped.
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        if (auto *highlighter = qobject_cast<TEditorHighlighter *>(children.at(i)))
            result.append(highlighter);
    }
    return result;
}

} // namespace

TEditorHighlighter::TEditorHighlighter(const QString &componentName,
                                       const QString &languageName,
                                       const QString &defaultFilter,
                                       TLexerFactory lexerFactory,
                                       QObject *parent)
    : QObject(parent)
    , fLanguageName(languageName)
    , fDefaultFilter(defaultFilter)
    , fLexerFactory(std::move(lexerFactory))
{
    setObjectName(componentName);
    // The parameter has been moved from by now, so the member is tested. The lexer is made a child
    // of this highlighter and is deleted with it.
    if (fLexerFactory)
        fLexer = fLexerFactory(this);
}

TEditorHighlighter::~TEditorHighlighter() = default;

QsciLexer *TEditorHighlighter::CreateLexer(QObject *parent) const
{
    // Null tells the caller that this language has no lexer.
    if (!fLexerFactory || !fLexer)
        return nullptr;
    // A lexer fresh from the factory has QScintilla's own default look, so the template's defaults
    // and styles are carried over one by one. Other lexer settings, such as folding options, are
    // not copied.
    QsciLexer *copy = fLexerFactory(parent);
    copy->setDefaultFont(fLexer->defaultFont());
    copy->setDefaultColor(fLexer->defaultColor());
    copy->setDefaultPaper(fLexer->defaultPaper());
    // Style numbers are below 128 (Scintilla's limit for lexer styles).
    for (int style = 0; style < 128; ++style) {
        // QScintilla gives an empty description for a style number the language does not use.
        if (fLexer->description(style).isEmpty())
            continue;
        copy->setColor(fLexer->color(style), style);
        copy->setPaper(fLexer->paper(style), style);
        copy->setFont(fLexer->font(style), style);
        copy->setEolFill(fLexer->eolFill(style), style);
    }
    return copy;
}

void CreateEditorHighlighters(QObject *owner)
{
    // Each call adds a full new set to owner, which is what keeps the objects alive.
    for (const THighlighterRow &row : highlighterRows()) {
        const QString language = languageOf(row);
        const QString patterns = QString::fromLatin1(row.Patterns);
        // For SynJavaSyn1 this gives "Java files (*.java)|*.java"; the part after the bar is what
        // extension lookups search.
        const QString filter = row.Filter
                                   ? QString::fromLatin1(row.Filter)
                                   : QStringLiteral("%1 files (%2)|%2").arg(language, patterns);
        new TEditorHighlighter(
            QString::fromLatin1(row.Component), language, filter, row.Lexer, owner);
    }
}

void BuildHighlighterList(QObject *owner, THighlighterList *list, bool append)
{
    if (!owner || !list)
        return;
    if (!append)
        list->clear();
    // Newest first, combined with the check below, makes the latest highlighter win a shared
    // language name. With append, an entry already in the list beats any highlighter of the same
    // name.
    for (TEditorHighlighter *highlighter : highlightersBackwards(owner)) {
        const QString name = highlighter->LanguageName();
        const bool known
            = std::any_of(list->cbegin(), list->cend(), [&](const THighlighterEntry &e) {
                  return compareLanguageNames(e.Name, name) == 0;
              });
        if (!known)
            list->append({name, highlighter});
    }
    // The order is more than cosmetic, since lookups return the first match. Equal names can only
    // come from entries that were in the list before, and a stable sort keeps their relative
    // order.
    std::stable_sort(
        list->begin(), list->end(), [](const THighlighterEntry &a, const THighlighterEntry &b) {
            return compareLanguageNames(a.Name, b.Name) < 0;
        });
}

TEditorHighlighter *HighlighterForExtension(const THighlighterList *list, const QString &extension)
{
    // The extension is expected with its dot: matching is by substring, so a bare "pp" would match
    // the end of "*.cpp".
    const QString ext = lowerAsciiLetters(extension);
    if (ext.isEmpty() || !list)
        return nullptr;
    for (const THighlighterEntry &entry : *list) {
        // Entries whose object is null or of another class are passed over.
        auto *highlighter = qobject_cast<TEditorHighlighter *>(entry.Object);
        if (!highlighter)
            continue;
        QString patterns = lowerAsciiLetters(highlighter->DefaultFilter());
        const qsizetype bar = patterns.indexOf(u'|');
        // Drops the descriptive part; a filter without a bar is searched whole.
        if (bar >= 0)
            patterns = patterns.mid(bar + 1);
        // Plain text search, so "*.*" is no catch-all. For ".inc" in "*.dsp;*.inc" at is 7 and end
        // is 11, the full length, so ADSP21xx matches, ahead of ObjectPascal and PHP in the sorted
        // list.
        const qsizetype at = patterns.indexOf(ext);
        if (at < 0)
            continue;
        const qsizetype end = at + ext.size();
        // The extension must end where the pattern ends. ".c" is found in "*.cpp;*.h;*.hpp" but is
        // followed by "p", so that entry is rejected; in "*.c;*.cpp" a semicolon follows and it
        // matches.
        if (end == patterns.size() || patterns.at(end) == u';')
            return highlighter;
    }
    return nullptr;
}

void ApplyEditorColors(QObject *owner)
{
    if (!owner)
        return;
    const QColor navy(0, 0, 128);
    const QColor green(0, 128, 0);
    // Read once per call, so a later palette change shows only after calling this again.
    const QColor background = QApplication::palette().color(QPalette::Base);
    for (TEditorHighlighter *highlighter : highlightersBackwards(owner)) {
        QsciLexer *lexer = highlighter->Lexer();
        if (!lexer)
            continue;
        for (int style = 0; style < 128; ++style) {
            const QString description = lexer->description(style);
            if (description.isEmpty())
                continue;
            // Styles are recognised by the lexer's description text, since style numbers differ
            // between languages. Comment is tested first, so a description containing both words
            // is coloured as a comment.
            if (description.contains(QLatin1String("comment"), Qt::CaseInsensitive)) {
                // Starting from the style's current font keeps its family and size and adds only
                // the italics.
                QFont font = lexer->font(style);
                font.setItalic(true);
                lexer->setFont(font, style);
                lexer->setColor(green, style);
                lexer->setPaper(background, style);
            } else if (description.contains(QLatin1String("string"), Qt::CaseInsensitive)) {
                lexer->setColor(navy, style);
            }
        }
    }
}
