#pragma once

#include <QString>

// Saving for the translation editor (see SaveUserLanguage in languages.h): with notify false the
// saved language becomes the loaded table for the editor's own use and no registered window is
// retranslated, so the program goes on speaking the language it was given.
bool SaveUserLanguage(const QString &code, const QString &displayName, QString *error, bool notify);
