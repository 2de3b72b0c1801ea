/*
 * Shows Qt's open dialog for a filter written as pairs of description and patterns, which is first
 * rewritten into Qt's name filters.
 */
#include "foundation/ui/promptopenfilename.h"

#include <QFileDialog>
#include <QFileInfo>

bool PromptOpenFileName(const QString &title, const QString &filter, QString &fileName)
{
    QFileDialog dialog(nullptr, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts a typed name that does not exist, so a result of true does not prove
    // that the file is there.
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = OpenFileNameFilters(filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!fileName.isEmpty()) {
        dialog.setDirectory(QFileInfo(fileName).absolutePath());
        dialog.selectFile(fileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
}

QStringList OpenFileNameFilters(const QString &filter)
{
    QStringList filters;
    const QStringList parts = filter.split(u'|');
    // Parts are taken in pairs, so a last description without patterns is dropped: "A|*.a;*.b|B"
    // gives only "A (*.a *.b)". An empty filter splits into one empty part and gives an empty
    // list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(u';', Qt::SkipEmptyParts);
        for (QString &pattern : patterns) {
            pattern = pattern.trimmed();
            // "*.*" meant every file; here it would skip names without a dot.
            if (pattern == u"*.*")
                pattern = QStringLiteral("*");
        }
        filters.append(parts.at(i) + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return filters;
}
