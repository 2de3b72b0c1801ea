#pragma once

// What the pages of the web page module share (module-internal).

#include <QString>

class QWebEngineProfile;

// file:, data: and qrc: — the only schemes a page of the module may read.
bool ZelvoIsLocalScheme(const QString &scheme);
// The one profile of every page: nothing kept on disk, every request that would leave the
// machine blocked. Made at first use.
QWebEngineProfile *ZelvoSharedWebProfile();
