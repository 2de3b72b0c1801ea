/*
 * Runs the search or replace dialog over a caller's settings and holds one settings object that
 * callers can share. ExecuteTextSearchDialog builds the dialog that suits the request, copies the
 * settings in, waits in exec, and copies the values out after acceptance. Both copies must cover
 * the same fields, or a choice would be lost or overwritten with a dialog default.
 */
#include "viewers/editor/ttextsearchsettings.h"

#include "viewers/editor/ttextreplacedialog.h"

#include <memory>

TTextSearchSettings &SharedSearchSettings()
{
    static TTextSearchSettings settings;
    return settings;
}

bool ExecuteTextSearchDialog(QWidget *owner,
                             TTextSearchSettings &settings,
                             bool replace,
                             bool regularExpression)
{
    std::unique_ptr<TTextSearchDialog> dialog;
    TTextReplaceDialog *replaceDialog = nullptr;
    if (replace) {
        auto made = std::make_unique<TTextReplaceDialog>(owner);
        // A borrowed pointer to the object that dialog owns; it stays null for a plain search, and
        // so tells the later steps whether there are replace fields.
        replaceDialog = made.get();
        dialog = std::move(made);
    } else {
        dialog = std::make_unique<TTextSearchDialog>(owner);
    }
    dialog->SetSearchBackwards(settings.SearchBackwards);
    dialog->SetSearchCaseSensitive(settings.SearchCaseSensitive);
    dialog->SetSearchFromCursor(settings.SearchFromCursor);
    dialog->SetSearchInSelectionOnly(settings.SearchInSelectionOnly);
    dialog->SetSearchText(settings.SearchText);
    dialog->SetSearchTextHistory(settings.SearchTextHistory);
    if (replaceDialog) {
        replaceDialog->SetReplaceText(settings.ReplaceText);
        replaceDialog->SetReplaceTextHistory(settings.ReplaceTextHistory);
    }
    dialog->SetSearchWholeWords(settings.SearchWholeWords);
    // Without the option the stored flag is neither shown nor written back, so a choice made in
    // another page survives.
    if (regularExpression)
        dialog->SetSearchRegularExpression(settings.SearchRegularExpression);

    if (dialog->exec() != QDialog::Accepted)
        return false;

    settings.SearchBackwards = dialog->SearchBackwards();
    settings.SearchCaseSensitive = dialog->SearchCaseSensitive();
    settings.SearchFromCursor = dialog->SearchFromCursor();
    settings.SearchInSelectionOnly = dialog->SearchInSelectionOnly();
    settings.SearchText = dialog->SearchText();
    settings.SearchTextHistory = dialog->SearchTextHistory();
    if (replaceDialog) {
        settings.ReplaceText = replaceDialog->ReplaceText();
        settings.ReplaceTextHistory = replaceDialog->ReplaceTextHistory();
    }
    settings.SearchWholeWords = dialog->SearchWholeWords();
    if (regularExpression)
        settings.SearchRegularExpression = dialog->SearchRegularExpression();
    return true;
}
