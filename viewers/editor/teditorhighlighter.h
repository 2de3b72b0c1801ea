#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QsciLexer;

// One syntax highlighter of the editor pages: a language name, a default filter
// ("<description>|<pattern>;<pattern>...") that decides which file extensions it takes, and,
// where the editor control has a lexer for the language, that lexer. The highlighter keeps one
// lexer of its own as the model of its colours (ApplyEditorColors); each editor gets a copy of it
// through CreateLexer, because a lexer serves one editor control at a time. A highlighter without
// a lexer still counts in the lookup: its files show as plain text. Its objectName is its
// component name ("SynCppSyn1"). Main thread only.
class TEditorHighlighter : public QObject
{
    Q_OBJECT

public:
    using TLexerFactory = std::function<QsciLexer *(QObject *parent)>;

    TEditorHighlighter(const QString &componentName,
                       const QString &languageName,
                       const QString &defaultFilter,
                       TLexerFactory lexerFactory,
                       QObject *parent = nullptr);
    ~TEditorHighlighter() override;

    QString LanguageName() const { return fLanguageName; }
    QString DefaultFilter() const { return fDefaultFilter; }
    void SetDefaultFilter(const QString &filter) { fDefaultFilter = filter; }

    // The model lexer (owned by the highlighter), or nullptr when the language has none.
    QsciLexer *Lexer() const { return fLexer; }
    // A new lexer of the language with the model's colours and fonts, owned by parent; nullptr
    // when the language has none.
    QsciLexer *CreateLexer(QObject *parent) const;

private:
    QString fLanguageName;
    QString fDefaultFilter;
    TLexerFactory fLexerFactory;
    QsciLexer *fLexer = nullptr;
};

// A list of highlighters by language name, as BuildHighlighterList makes it: sorted by name
// without regard to case, one entry per name. An entry's object may be any object; only
// highlighters count in the lookup.
struct THighlighterEntry
{
    QString Name;
    QObject *Object = nullptr;
};
using THighlighterList = QList<THighlighterEntry>;

// The editor's highlighters, created in their fixed order as children of owner (the order
// decides which of two highlighters of one language BuildHighlighterList keeps).
void CreateEditorHighlighters(QObject *owner);

// Adds to list the highlighters among owner's children, visited from the last to the first, each
// under its language name unless the list has that name already (without regard to case), then
// sorts the list by name (without regard to case). Without append the list is emptied first.
// Does nothing without owner or list.
void BuildHighlighterList(QObject *owner, THighlighterList *list, bool append);

// The first highlighter of list whose default filter's pattern part (after the first "|") holds
// the extension (with its dot, the letters A to Z in any case) as a whole pattern, or nullptr.
// Only the first occurrence of the extension in the pattern part is examined. An empty
// extension or no list gives nullptr.
TEditorHighlighter *HighlighterForExtension(const THighlighterList *list, const QString &extension);

// Gives the lexers of owner's highlighters the editor's colours: strings navy, comments italic
// and green on the system's text background.
void ApplyEditorColors(QObject *owner);
