/*
 * Carries a folder object's items out to the clipboard or a drag, and rebuilds a folder object
 * from what a paste or drop brings in. Outbound, retrieveData renders the desktop formats from the
 * paths that fileSystemPaths collects, and the private format through SaveFolderToGlobal. Inbound,
 * FilesFromDataObject sends a private payload to LoadFolderFromGlobal, local paths to
 * folderOfPaths and plain text to FilesFromText. Paths stay raw bytes between URI and disk item,
 * because a name need not be valid UTF-8. Rendering and decoding catch exceptions and turn them
 * into a logged warning and an empty or null answer.
 */
#include "filesystem/tzelvodataobject.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilefolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/zelvofilefiler.h"
#include "foundation/settingsfolder.h"
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"

#include <QFile>
#include <QSysInfo>

#include <exception>

namespace zelvodataobject {

// SaveFolderToGlobal and LoadFolderFromGlobal share these node names. A payload without the first
// is refused, and one whose items stand under another name than the second loads as an empty
// folder.
const QString kFolderNode = QStringLiteral("Folder");
const QString kFileNode = QStringLiteral("File");
constexpr char kUtf8Declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

// A web address of dropped text names its link file after the host, cut to this many characters
// so that the name with its counter and extension stays within a file name's 255 bytes.
constexpr qsizetype kMaxLinkNameLength = 200;

void writeItem(TTreeFilerNode &node, const TZelvoFile &item)
{
    item.WriteToFiler(node);
}

// The item stored in node, or null when its class is unknown or its restoring fails.
TZelvoFile *restoreItem(TTreeFilerNode &node)
{
    // Caught per item, so one that fails costs only itself while LoadFolderFromGlobal goes on with
    // the next. For the folder item the null ends the load.
    try {
        return CreateFileFromFiler(node, false, true);
    } catch (const std::exception &e) {
        qWarning("Cannot restore a dropped item: %s", e.what());
    } catch (...) {
        qWarning("Cannot restore a dropped item");
    }
    return nullptr;
}

// Adds item to folder; frees it when the folder does not take it.
void addItem(TZelvoFolder &folder, TZelvoFile *item)
{
    // A null item, as restoreItem returns on failure, is passed over.
    if (item && !folder.AddFile(item))
        delete item;
}

// The folder registry's folder for item (taken over in every case); null when no class takes it.
TZelvoFolder *folderFor(std::unique_ptr<TZelvoFile> item)
{
    TZelvoFile *raw = item.release();
    // With transferOwner a raising constructor has freed the item already.
    TZelvoFolder *folder = GlobalFolders().CreateFolder(raw, true, false);
    // A null result, unlike an exception, leaves the item with this function.
    if (!folder)
        delete raw;
    return folder;
}

bool isThisMachine(const QByteArray &host)
{
    if (host.isEmpty() || host.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    return host.compare(QSysInfo::machineHostName().toUtf8(), Qt::CaseInsensitive) == 0;
}

// Reads the lines from index first on, so that a caller can step over a heading line. Entries that
// PathFromFileUri answers with an empty array are dropped, so the result may be shorter than the
// input or empty.
QList<QByteArray> urisOfLines(const QList<QByteArray> &lines, qsizetype first)
{
    QList<QByteArray> paths;
    for (qsizetype i = first; i < lines.size(); ++i) {
        // Trimming also removes the CR that splitting CR LF text at LF leaves at the end of a
        // line.
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QByteArray path = PathFromFileUri(line);
        if (!path.isEmpty())
            paths.append(std::move(path));
    }
    return paths;
}

// The local files a data object names: "text/uri-list", else the desktop's copied-files list.
QList<QByteArray> localPathsOf(const QMimeData &data)
{
    if (data.hasFormat(QLatin1String(ZelvoMime::UriList))) {
        QList<QByteArray> paths = PathsFromUriList(data.data(QLatin1String(ZelvoMime::UriList)));
        // A list that names only remote or non-file addresses does not end the search; the
        // copied-files list is still tried.
        if (!paths.isEmpty())
            return paths;
    }
    if (data.hasFormat(QLatin1String(ZelvoMime::GnomeCopiedFiles))) {
        // The first line is the mark ("copy" or "cut").
        return urisOfLines(data.data(QLatin1String(ZelvoMime::GnomeCopiedFiles)).split('\n'), 1);
    }
    return {};
}

QByteArray trimTrailingSlashes(QByteArray path)
{
    // The size test keeps the root "/" whole. Elsewhere the slash must go, since folderPartOf
    // would answer "/a/b" for "/a/b/" instead of "/a".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QByteArray folderPartOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "/a/b" gives "/a". For "/a" the slash is at 0, and the result is the root rather than an
    // empty path.
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// The deepest folder that holds every path.
QByteArray commonFolderOf(const QList<QByteArray> &paths)
{
    // Needs at least one path; localPathsOf results are tested for emptiness before they get here.
    QByteArray common = folderPartOf(paths.first());
    for (const QByteArray &path : paths) {
        const QByteArray folder = folderPartOf(path);
        // Climbs until folder lies in common: for "/a/b/x" and "/a/c/y", common starts as "/a/b",
        // and folder "/a/c" moves it up to "/a". The added slash keeps "/a/bc" from passing as a
        // part of "/a/b". The root is tested by itself because root plus slash would be "//",
        // which is no prefix of a normal path.
        while (common != "/" && folder != common && !folder.startsWith(common + '/'))
            common = folderPartOf(common);
    }
    return common;
}

TZelvoFolder *folderOfPaths(const QList<QByteArray> &paths)
{
    TZelvoFolder *folder = folderFor(DiskFileFromRawPath(commonFolderOf(paths)));
    if (!folder)
        return nullptr;
    // A path whose item the folder does not take is left out without failing the rest. Items may
    // lie deeper than the folder itself when the paths come from different folders.
    for (const QByteArray &path : paths)
        addItem(*folder, DiskFileFromRawPath(path).release());
    return folder;
}

// A value of a desktop entry: the escapes of its string type.
QString desktopEntryValue(const QString &text)
{
    QString result;
    result.reserve(text.size());
    // Works character by character in one pass, so the backslashes it adds are not escaped again.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            result += QLatin1String("\\\\");
            break;
        case '\t':
            result += QLatin1String("\\t");
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        default:
            result += c;
        }
    }
    return result;
}

// The lines of text; a line break at its end makes no empty last line.
QStringList linesOfText(const QString &text)
{
    QString unified = text;
    // CR LF must be unified before single CRs, or each pair would become two line breaks.
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unified.replace(u'\r', u'\n');
    QStringList lines = unified.split(u'\n');
    // The result holds at least one line, which FilesFromText relies on when it takes the first: a
    // text of one line break splits into two empty strings, and one of them stays.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The host part of a web address's first line, or empty when text is no such address.
QString linkNameOf(const QString &firstLine)
{
    // The scheme is matched in lower case only and at the very start; start then holds its length,
    // 7 or 8.
    qsizetype start = -1;
    if (firstLine.startsWith(QLatin1String("http://")))
        start = 7;
    else if (firstLine.startsWith(QLatin1String("https://")))
        start = 8;
    if (start < 0)
        return {};
    QString name = firstLine.mid(start, 1000);
    const qsizetype slash = name.indexOf(u'/');
    // With "host/a/b" after the scheme, the slash at 4 leaves "host". An address with nothing
    // before that slash gives an empty name, and FilesFromText then treats it as ordinary text.
    if (slash >= 0)
        name.truncate(slash);
    return name.left(kMaxLinkNameLength).trimmed();
}

} // namespace zelvodataobject

// ---------------------------------------------------------------- TZelvoDataObject

TZelvoDataObject::TZelvoDataObject(TZelvoFolder *aFolder, bool transferOwner)
{
    if (aFolder)
        fFolder = transferOwner ? TZelvoFolderPtr(aFolder) : aFolder->Clone(false);
}

TZelvoDataObject::~TZelvoDataObject() = default;

void TZelvoDataObject::SetShellDataObject(std::unique_ptr<QMimeData> value)
{
    // The object wrapped before is freed here, so a pointer taken from ShellDataObject() earlier
    // is no longer valid.
    FShellDataObject = std::move(value);
}

QList<QByteArray> TZelvoDataObject::fileSystemPaths() const
{
    QList<QByteArray> paths;
    if (!fFolder)
        return paths;
    for (int i = 0; i < fFolder->Count(); ++i) {
        const TZelvoFile *item = fFolder->GetFiles(i);
        // The entry for the parent folder must not travel with the items, or a paste would take
        // the parent as well. Items without a path on the file system are left to the private
        // format.
        if (item->IsUpFolder() || !item->IsFileSystem() || item->GetFileSystemPath().isEmpty())
            continue;
        paths.append(DiskPathBytes(*item));
    }
    return paths;
}

QStringList TZelvoDataObject::formats() const
{
    QStringList result;
    // The desktop formats are offered only with at least one path to fill them; retrieveData
    // applies the same condition, and the two must stay in step.
    if (!fileSystemPaths().isEmpty()) {
        result << QLatin1String(ZelvoMime::UriList) << QLatin1String(ZelvoMime::GnomeCopiedFiles)
               << QLatin1String(ZelvoMime::KdeCutSelection) << QLatin1String(ZelvoMime::PlainText);
    }
    if (FShellDataObject) {
        for (const QString &format : FShellDataObject->formats()) {
            // A format rendered here is not listed a second time for the wrapped object, matching
            // retrieveData, which asks its own rendering first.
            if (!result.contains(format))
                result.append(format);
        }
    }
    if (fFolder)
        result.append(QLatin1String(ZelvoMime::ZelvoFile));
    return result;
}

bool TZelvoDataObject::hasFormat(const QString &mimeType) const
{
    // Goes through formats(), so the two cannot disagree; each call walks the folder's items
    // again.
    return formats().contains(mimeType);
}

QVariant TZelvoDataObject::retrieveData(const QString &mimeType, QMetaType type) const
{
    // Called by Qt's clipboard and drag code: nothing may escape.
    try {
        const QList<QByteArray> paths = fileSystemPaths();
        // Without paths, a request for a desktop format falls through to the wrapped object.
        if (!paths.isEmpty()) {
            if (mimeType == QLatin1String(ZelvoMime::UriList)) {
                QByteArray list;
                for (const QByteArray &path : paths)
                    list += FileUriFromPath(path) + "\r\n";
                return list;
            }
            if (mimeType == QLatin1String(ZelvoMime::GnomeCopiedFiles)) {
                // The line break goes before each URI, so the text ends without one: "copy", then
                // one URI on each further line.
                QByteArray list = fCut ? QByteArray("cut") : QByteArray("copy");
                for (const QByteArray &path : paths)
                    list += '\n' + FileUriFromPath(path);
                return list;
            }
            if (mimeType == QLatin1String(ZelvoMime::KdeCutSelection))
                return fCut ? QByteArray("1") : QByteArray("0");
            if (mimeType == QLatin1String(ZelvoMime::PlainText)) {
                QStringList lines;
                // Bytes that are not UTF-8 become replacement characters in this text; only the
                // URI formats keep such names exact.
                for (const QByteArray &path : paths)
                    lines.append(QString::fromUtf8(path));
                return lines.join(u'\n');
            }
        }
        if (FShellDataObject && FShellDataObject->hasFormat(mimeType))
            return FShellDataObject->data(mimeType);
        if (fFolder && mimeType == QLatin1String(ZelvoMime::ZelvoFile))
            return SaveFolderToGlobal(*fFolder);
    } catch (const std::exception &e) {
        qWarning("Cannot render %s: %s", qPrintable(mimeType), e.what());
    } catch (...) {
        qWarning("Cannot render %s", qPrintable(mimeType));
    }
    return QMimeData::retrieveData(mimeType, type);
}

// ---------------------------------------------------------------- the private format

QByteArray SaveFolderToGlobal(const TZelvoFolder &folder)
{
    if (!folder.Folder())
        return {};
    TTreeFilerNode tree;
    zelvodataobject::writeItem(*tree.GetNodeByName(zelvodataobject::kFolderNode), *folder.Folder());
    for (int i = 0; i < folder.Count(); ++i)
        zelvodataobject::writeItem(*tree.GetNodes(zelvodataobject::kFileNode, i),
                                   *folder.GetFiles(i));
    QStringList lines;
    if (!tree.SaveToXML(lines) || lines.isEmpty())
        return {};
    // The lines hold characters; as bytes they travel as UTF-8 and say so.
    lines.first() = QLatin1String(zelvodataobject::kUtf8Declaration);
    return lines.join(QLatin1String("\r\n")).toUtf8();
}

TZelvoFolder *LoadFolderFromGlobal(const QByteArray &payload)
{
    // The text may come zero-terminated.
    QByteArray document = payload;
    // A payload of nothing but zero bytes ends up empty and gives null.
    while (document.endsWith('\0'))
        document.chop(1);
    if (document.isEmpty())
        return nullptr;
    try {
        TTreeFilerNode tree;
        QString error;
        if (!TTreeFilerXML::Load(tree, document, true, error)) {
            qWarning("Cannot decode dropped items: %s", qPrintable(error));
            return nullptr;
        }
        if (!tree.GetNodeExists(zelvodataobject::kFolderNode))
            return nullptr;
        std::unique_ptr<TZelvoFile> folderItem(
            zelvodataobject::restoreItem(*tree.GetNodeByName(zelvodataobject::kFolderNode)));
        if (!folderItem)
            return nullptr;
        TZelvoFolder *folder = zelvodataobject::folderFor(std::move(folderItem));
        if (!folder)
            return nullptr;
        // Owns the folder from here on, so an exception while items are added still releases it.
        TZelvoFolderPtr result(folder);
        const int last = tree.GetNodesMax(zelvodataobject::kFileNode);
        for (int i = 0; i <= last; ++i) {
            // The loop runs up to and including the highest index, and gaps are allowed: with
            // File[0] and File[2] present, index 1 is skipped.
            if (!tree.GetNodesExists(zelvodataobject::kFileNode, i))
                continue;
            zelvodataobject::addItem(
                *result,
                zelvodataobject::restoreItem(*tree.GetNodes(zelvodataobject::kFileNode, i)));
        }
        return result.release();
    } catch (const std::exception &e) {
        qWarning("Cannot decode dropped items: %s", e.what());
    } catch (...) {
        qWarning("Cannot decode dropped items");
    }
    return nullptr;
}

// ---------------------------------------------------------------- decoding

TZelvoFolder *FilesFromDataObject(const QMimeData *data)
{
    if (!data)
        return nullptr;
    try {
        if (data->hasFormat(QLatin1String(ZelvoMime::ZelvoFile)))
            return LoadFolderFromGlobal(data->data(QLatin1String(ZelvoMime::ZelvoFile)));
        const QList<QByteArray> paths = zelvodataobject::localPathsOf(*data);
        if (!paths.isEmpty())
            return zelvodataobject::folderOfPaths(paths);
        // Only real text: Qt also reads a uri-list as text, and those URIs were no files here.
        if (data->hasFormat(QLatin1String(ZelvoMime::PlainText)))
            return FilesFromText(data->text());
    } catch (const std::exception &e) {
        qWarning("Cannot decode dropped data: %s", e.what());
    } catch (...) {
        qWarning("Cannot decode dropped data");
    }
    return nullptr;
}

TZelvoFolder *FilesFromText(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    const QStringList lines = zelvodataobject::linesOfText(text);
    const QString linkName = zelvodataobject::linkNameOf(lines.first());
    QString target;
    QString content;
    // Only the first line decides. When it is an address, any further lines are not written to the
    // link file.
    if (!linkName.isEmpty()) {
        target = GetTempFileFor(linkName + QLatin1String(".desktop"));
        // One line per key: a value cannot span lines in a desktop entry.
        content = QLatin1String("[Desktop Entry]\nType=Link\nName=")
                  + zelvodataobject::desktopEntryValue(linkName) + QLatin1String("\nURL=")
                  + zelvodataobject::desktopEntryValue(lines.first().trimmed()) + u'\n';
    } else {
        target = GetUniqueTempFile(QStringLiteral(".txt"));
        // Line ends are unified to LF and the last line gets one too: "a", CR LF, "b" is written
        // as "a", LF, "b", LF.
        for (const QString &line : lines)
            content += line + u'\n';
    }
    QFile file(target);
    // NewOnly: never write into a file that appeared since the name was chosen.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qWarning("Cannot write %s: %s", qPrintable(target), qPrintable(file.errorString()));
        return nullptr;
    }
    const QByteArray bytes = content.toUtf8();
    // The file is buffered, so a full disk may show only at the flush; testing the write alone
    // could miss it.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        qWarning("Cannot write %s: %s", qPrintable(target), qPrintable(file.errorString()));
        // Removes the partial file, so that a failed drop leaves nothing behind. The warning comes
        // first because closing can reset the error text.
        file.close();
        file.remove();
        return nullptr;
    }
    file.close();
    std::unique_ptr<TZelvoDiskFile> folderItem = DiskFileFromPath(TZelvoFile::FolderPartOf(target));
    TZelvoFolderPtr folder(new TZelvoFileFolder(std::move(folderItem)));
    zelvodataobject::addItem(*folder, DiskFileFromPath(target).release());
    return folder.release();
}

bool DataObjectHasFiles(const QMimeData *data)
{
    if (!data)
        return false;
    // The private format counts by its presence alone, so FilesFromDataObject may still return
    // null for a payload that does not decode.
    return data->hasFormat(QLatin1String(ZelvoMime::ZelvoFile))
           || !zelvodataobject::localPathsOf(*data).isEmpty();
}

bool DataObjectLacksFiles(const QMimeData *data)
{
    if (!data)
        return false;
    // Not the opposite of DataObjectHasFiles: data with only the private format answers true to
    // both.
    return zelvodataobject::localPathsOf(*data).isEmpty();
}

bool DataObjectIsCut(const QMimeData *data)
{
    if (!data)
        return false;
    // A mark other than "cut" does not settle the answer; the KDE mark is asked next.
    if (data->hasFormat(QLatin1String(ZelvoMime::GnomeCopiedFiles))) {
        const QByteArray list = data->data(QLatin1String(ZelvoMime::GnomeCopiedFiles));
        if (list.left(list.indexOf('\n')).trimmed() == "cut")
            return true;
    }
    return data->hasFormat(QLatin1String(ZelvoMime::KdeCutSelection))
           && data->data(QLatin1String(ZelvoMime::KdeCutSelection)).trimmed() == "1";
}

// ---------------------------------------------------------------- file URIs

QByteArray FileUriFromPath(const QByteArray &path)
{
    return QByteArray("file://") + path.toPercentEncoding("/");
}

QByteArray PathFromFileUri(const QByteArray &uri)
{
    const QByteArray text = uri.trimmed();
    if (text.size() < 6 || text.left(5).compare("file:", Qt::CaseInsensitive) != 0)
        return {};
    QByteArray rest = text.mid(5);
    // A fragment or a query is no part of the path (a "#" or "?" of a name is percent-encoded).
    const qsizetype end = rest.indexOf('#') >= 0 ? rest.indexOf('#') : rest.size();
    rest.truncate(end);
    if (const qsizetype query = rest.indexOf('?'); query >= 0)
        rest.truncate(query);
    if (rest.startsWith("//")) {
        const qsizetype slash = rest.indexOf('/', 2);
        if (slash < 0 || !zelvodataobject::isThisMachine(rest.mid(2, slash - 2)))
            return {};
        rest = rest.mid(slash);
    }
    // A relative path has no folder to be resolved against, so it is refused.
    if (!rest.startsWith('/'))
        return {};
    // Decoding comes after the cuts above, so an encoded "%23" or "%3F" stays in the name. The
    // zero byte can be tested only now, since "%00" produces it here.
    QByteArray path = QByteArray::fromPercentEncoding(rest);
    if (path.contains('\0'))
        return {};
    return zelvodataobject::trimTrailingSlashes(path);
}

QList<QByteArray> PathsFromUriList(const QByteArray &uriList)
{
    return zelvodataobject::urisOfLines(uriList.split('\n'), 0);
}
