/*
 * Builds a submenu of the desktop applications that can open one item, found through the item's
 * MIME type. An item that is not on disk, or whose path does not survive conversion to text,
 * leaves the application list empty and so ends at the disabled entry.
 */
#include "panel/zelvoopenwithmenu.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "foundation/browserlauncher.h"
#include "foundation/languages.h"

#include <QIcon>
#include <QMenu>
#include <QMimeDatabase>

namespace {

constexpr int kTextOpenWith = 42531;
constexpr int kTextNoApplication = 42538;

} // namespace

QMenu *AddOpenWithMenu(QMenu *menu, const TZelvoFile &item)
{
    QMenu *sub = menu->addMenu(GetLangText(kTextOpenWith));
    sub->setObjectName(QStringLiteral("OpenWith"));
    const QByteArray bytes = item.IsFileSystem() ? DiskPathBytes(item) : QByteArray();
    const QString path = QString::fromUtf8(bytes);
    QList<TDesktopApplication> applications;
    // Bytes that are not valid UTF-8 decode to replacement characters and encode back differently,
    // so this round trip detects them.
    if (!bytes.isEmpty() && path.toUtf8() == bytes) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
        // Aliases and ancestors widen the search: a source file also finds programs registered for
        // plain text.
        if (type.isValid())
            applications = ApplicationsForMimeTypes(QStringList{type.name()} + type.aliases()
                                                    + type.allAncestors());
    }
    for (const TDesktopApplication &application : std::as_const(applications)) {
        QAction *action = sub->addAction(application.Name);
        action->setData(application.Id);
        if (!application.Icon.isEmpty())
            action->setIcon(application.Icon.startsWith(u'/') ? QIcon(application.Icon)
                                                              : QIcon::fromTheme(application.Icon));
        // The lambda copies both values because the list it iterates dies with this function,
        // while the submenu lives on.
        QObject::connect(action, &QAction::triggered, sub, [application, path] {
            if (!StartDesktopApplication(application, path))
                qWarning("Open with %s: nothing started", qPrintable(application.Id));
        });
    }
    if (applications.isEmpty())
        sub->addAction(GetLangText(kTextNoApplication))->setEnabled(false);
    return sub;
}
