#pragma once

#include <QString>

// The open-file dialog with the given title and filter, starting at fileName. The filter has the
// form "Text files|*.txt|All files|*.*" (description, then patterns separated by ";"). True, with
// the chosen file in fileName, when confirmed; false, fileName untouched, otherwise. Main thread
// only.
bool PromptOpenFileName(const QString &title, const QString &filter, QString &fileName);

// The filter in Qt's form: "Text files (*.txt)", "All files (*)".
QStringList OpenFileNameFilters(const QString &filter);
