/*
 * Loads lister plugins as shared libraries and settles which file extensions each one claims.
 * LoadPlugins collects the paths and hands them on to LoadPlugin, which resolves the entry points
 * by name, works out the extensions and gives the plugin its settings path. Detect searches the
 * resulting list from the front, so load order decides between two plugins with the same
 * extension. LoadSettings changes only plugins already in the list and therefore has to run after
 * loading.
 */
#include "viewers/tpluginlist.h"

#include "foundation/contenthelpers.h"
#include "foundation/pathhelpers.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "platform/rawfiles.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

const QString kPluginsNode = QStringLiteral("Plugins");
constexpr int kDetectStringSize = 260;

// The path with its last extension replaced (or added).
QString changeExtension(const QString &path, const QString &extension)
{
    const int slash = int(path.lastIndexOf(u'/'));
    const int dot = int(path.lastIndexOf(u'.'));
    // A dot counts only behind the last slash: "/a/c.wlx" with ".ini" gives "/a/c.ini", while
    // "/a.b/c" gives "/a.b/c.ini".
    return (dot > slash ? path.left(dot) : path) + extension;
}

// T comes from the field passed in, and the cast checks nothing: the exported name and the field's
// signature must match by hand.
template<typename T>
void lookUp(const Platform::TSharedLibrary &library, const char *name, T &entry)
{
    entry = reinterpret_cast<T>(library.Symbol(name));
}

} // namespace

TPluginList::TPluginList() = default;
TPluginList::~TPluginList() = default;

QString TPluginList::PluginFolder()
{
    QString folder = GetSettingsFolder();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("Plugin");
}

void TPluginList::LoadPlugins()
{
    QStringList files;
    ListFolderFiles(PluginFolder(), QStringLiteral("*.wlx"), faAnyFile, files, true, true);
    // The folder's own order changes from one file system (and one start) to the next.
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        return Platform::PathBytes(a) < Platform::PathBytes(b);
    });
    for (const QString &file : files)
        LoadPlugin(file, changeExtension(file, QStringLiteral(".ini")), QString());
}

TPlugin *TPluginList::LoadPlugin(const QString &pluginPath,
                                 const QString &iniPath,
                                 const QString &extensions)
{
    auto owned = std::make_unique<TPlugin>();
    owned->Path = pluginPath;
    // A library that fails to load never enters fList; owned drops it on return.
    if (!owned->fLibrary.Load(Platform::PathBytes(pluginPath))) {
        qInfo("Lister plugin %s not loaded: %s",
              qUtf8Printable(pluginPath),
              qUtf8Printable(owned->fLibrary.ErrorText()));
        return nullptr;
    }
    // Taken before the move; it stays valid while the vector grows, since only the owning pointers
    // are moved, and ends with Clear or the list.
    TPlugin *plugin = owned.get();
    fList.push_back(std::move(owned));
    plugin->Extensions = extensions;
    const Platform::TSharedLibrary &library = plugin->fLibrary;
    lookUp(library, "ListLoad", plugin->ListLoad);
    lookUp(library, "ListLoadNext", plugin->ListLoadNext);
    lookUp(library, "ListCloseWindow", plugin->ListCloseWindow);
    lookUp(library, "ListSetDefaultParams", plugin->ListSetDefaultParams);
    lookUp(library, "ListSendCommand", plugin->ListSendCommand);
    lookUp(library, "ListPrint", plugin->ListPrint);
    lookUp(library, "ListSearchText", plugin->ListSearchText);
    lookUp(library, "ListSearchDialog", plugin->ListSearchDialog);
    lookUp(library, "ListGetDetectString", plugin->ListGetDetectString);
    plugin->Name = QFileInfo(changeExtension(pluginPath, QString())).fileName();

    // Extensions from the caller win. The fallback by name applies only to a plugin that exports
    // no ListGetDetectString, not to one whose string names no extension.
    if (extensions.isEmpty() && plugin->ListGetDetectString) {
        // The plugin is told 260 but the buffer has 261 bytes, so the zero stored at index 260
        // cuts off nothing it was allowed to write.
        char detect[kDetectStringSize + 1] = {};
        plugin->ListGetDetectString(detect, kDetectStringSize);
        detect[kDetectStringSize] = 0; // whatever the plugin wrote, the text ends in the buffer
        plugin->Extensions = ExtensionsFromDetectString(QByteArray(detect));
    } else if (extensions.isEmpty() && plugin->Name == QLatin1String("office")) {
        plugin->Extensions = QStringLiteral(".doc;.docx");
    }

    if (plugin->ListSetDefaultParams) {
        // Lives only for this call: a plugin that needs the path later has to copy it.
        TListDefaultParamStruct params;
        if (FillDefaultParams(Platform::PathBytes(iniPath), params))
            plugin->ListSetDefaultParams(&params);
        else
            qInfo("Lister plugin %s gets no settings file: the path %s is longer than 259 bytes",
                  qUtf8Printable(pluginPath),
                  qUtf8Printable(iniPath));
    }
    return plugin;
}

QString TPluginList::ExtensionsFromDetectString(const QByteArray &detect)
{
    // Bytes as they are (Latin-1 keeps each one); the search ignores case, the result keeps it.
    QString rest = QString::fromLatin1(detect);
    const QString marker = QStringLiteral("ext=\"");
    QString extensions;
    for (;;) {
        // Lowering a Latin-1 character keeps its length, so a position found in the lowered copy
        // also fits rest.
        const qsizetype at = rest.toLower().indexOf(marker);
        if (at < 0)
            break;
        rest.remove(0, at + marker.size());
        const qsizetype quote = rest.indexOf(u'"');
        if (quote < 0)
            continue; // the marker is gone from rest: the loop ends at the next search
        // Operators between the tests are skipped: EXT="JPG" | ext="png" collects ".JPG;.png;",
        // and the last semicolon is cut after the loop.
        extensions += u'.' + rest.left(quote) + u';';
        rest.remove(0, quote + 1);
    }
    if (extensions.endsWith(u';'))
        extensions.chop(1);
    return extensions;
}

bool TPluginList::FillDefaultParams(const QByteArray &iniPath, TListDefaultParamStruct &params)
{
    // The zero fill also ends the path, as the copy below brings no terminator.
    std::memset(&params, 0, sizeof params);
    params.size = sizeof params;
    params.PluginInterfaceVersionLow = 50;
    params.PluginInterfaceVersionHi = 1;
    // One byte stays free for the zero: 259 bytes fit, 260 are refused.
    if (iniPath.size() >= qsizetype(sizeof params.DefaultIniName))
        return false;
    std::memcpy(params.DefaultIniName, iniPath.constData(), std::size_t(iniPath.size()));
    return true;
}

TPlugin *TPluginList::Detect(const QString &extension) const
{
    for (const auto &plugin : fList) {
        if (IsExtInList(extension, plugin->Extensions))
            return plugin.get();
    }
    return nullptr;
}

void TPluginList::LoadSettings(TTreeFilerNode &settings)
{
    TTreeFilerNode *node = settings.GetNodeByName(kPluginsNode);
    for (const auto &plugin : fList) {
        // A missing value reads as the empty default, so it leaves the detected extensions in
        // place as well.
        const QString value = node->ReadString(plugin->Name, QString());
        if (!value.isEmpty())
            plugin->Extensions = value;
    }
}

TPluginList &GlobalPluginList()
{
    // Made at the first call and destroyed at program exit, which unloads the plugins still in it.
    static TPluginList list;
    return list;
}
