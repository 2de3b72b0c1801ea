#pragma once

#include <QString>

class QWidget;

// What the user chose in the last search: the options, the texts and their histories (CR LF
// separated, 10 lines at most). All false and empty at start; never written to a file.
struct TTextSearchSettings
{
    bool SearchBackwards = false;
    bool SearchCaseSensitive = false;
    bool SearchFromCursor = false;
    bool SearchInSelectionOnly = false;
    bool SearchWholeWords = false;
    bool SearchRegularExpression = false;
    QString SearchText;
    QString SearchTextHistory;
    QString ReplaceText;
    QString ReplaceTextHistory;
};

// The settings the text page and the HTML page share for the whole run, so that a search asked
// in one page can be repeated in another. Main thread only.
TTextSearchSettings &SharedSearchSettings();

// Asks for a search (replace false: TTextSearchDialog) or a replacement (TTextReplaceDialog),
// modal to owner's window: fills the dialog from settings (the regular-expression option only
// with regularExpression, for the pages that offer it), and after OK writes what it filled back
// into settings and answers true. Any other end leaves settings alone and answers false.
bool ExecuteTextSearchDialog(QWidget *owner,
                             TTextSearchSettings &settings,
                             bool replace,
                             bool regularExpression);
