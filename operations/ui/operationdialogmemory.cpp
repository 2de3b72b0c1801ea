/*
 * Moves the operation dialog's state between a settings tree, its XML file and the text of a
 * confirmed request. Loading and saving share one size limit, so a file too large to be read is
 * put aside before a new one is written. When the settings folder cannot be used the file name is
 * empty, and load and save both answer that with false. BuildOperationXML touches no file: it
 * fills a tree of its own and returns it as text.
 */
#include "operations/ui/operationdialogmemory.h"

#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/toperationtypesmodule.h"
#include "foundation/ttreefilernode.h"

#include <QFile>
#include <QFileInfo>

TOperationDialogSettings ReadOperationDialogSettings(TTreeFilerNode &root)
{
    TOperationDialogSettings settings;
    settings.HideOperations = !root.ReadBool(QStringLiteral("ShowOperationMenu"), true);
    settings.GenerateWebCompatibleArchiveName
        = root.ReadBool(QStringLiteral("GenerateWebCompatibleArchiveName"), false);
    // The loop below only adds to this set, so a stored false cannot hide these four types.
    settings.Visible = {otCopy, otDelete, otMove, otNewFolder};
    TTreeFilerNode *operations = root.GetNodeByName(QStringLiteral("Operations"));
    TTreeFilerNode *confirmations = operations->GetNodeByName(QStringLiteral("Confirmations"));
    TTreeFilerNode *visible = operations->GetNodeByName(QStringLiteral("VisibleOperations"));
    for (int i = 0; i < ZelvoOperationTypeCount; ++i) {
        const auto type = TZelvoOperationType(i);
        const QString name = QString::fromLatin1(OperationTypeNames[i]);
        // An empty name would read the node itself.
        if (name.isEmpty())
            continue;
        // The defaults differ on purpose of safety in use: a type with no entry still shows the
        // dialog, yet is listed.
        if (confirmations->ReadBool(name, false))
            settings.AutoConfirm.include(type);
        if (visible->ReadBool(name, true))
            settings.Visible.include(type);
    }
    // Has to follow the loop, where the default of true would include this type again.
    settings.Visible.exclude(otNewTextFile);
    return settings;
}

QString OperationsFileName()
{
    try {
        return GetSettingsFile(QStringLiteral("Operations"), QStringLiteral(".xml"));
    } catch (const std::exception &e) {
        // The start has told the user about the settings folder; the choices last this run.
        qWarning("The operation dialog's choices will not be kept: %s", e.what());
        return QString();
    }
}

QString OperationsKeptFileName(const QString &fileName)
{
    // Only the last suffix is cut: "/a/Operations.xml" becomes "/a/Operations.~xml", and
    // "/a/x.y.xml" becomes "/a/x.y.~xml".
    const QFileInfo info(fileName);
    return info.path() + u'/' + info.completeBaseName() + QStringLiteral(".~xml");
}

bool LoadOperationsFile(TTreeFilerNode &tree, const QString &fileName)
{
    const QFileInfo info(fileName);
    // The limit itself is already refused: 102399 bytes are read, 102400 are not.
    // SaveOperationsFile must use the same comparison, or an unread file could be replaced without
    // being kept.
    if (!info.isFile() || info.size() >= OperationsFileLimit)
        return false;
    return LoadSettingsFile(tree, fileName) == TSettingsFileLoad::sflLoaded;
}

bool SaveOperationsFile(const TTreeFilerNode &tree, const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    const QFileInfo info(fileName);
    if (info.isFile() && info.size() >= OperationsFileLimit) {
        // Whatever grew it may be worth a look: it goes aside, not away.
        const QString kept = OperationsKeptFileName(fileName);
        // QFile::rename does not replace an existing file, so an earlier kept file has to go
        // first; just the latest oversized one is kept.
        QFile::remove(kept);
        if (!QFile::rename(fileName, kept))
            qWarning("The oversized %s could not be kept as %s",
                     qUtf8Printable(fileName),
                     qUtf8Printable(kept));
    }
    if (tree.SaveToXML(fileName))
        return true;
    qWarning("The operation dialog's choices could not be saved to %s", qUtf8Printable(fileName));
    return false;
}

int OperationOptionsValue(TZelvoOperationOptions options)
{
    // Options with the ordinals 0 and 3 give 1 + 8 = 9. Reordering the enum changes the numbers,
    // and an int has room for 31 options at most.
    int value = 0;
    for (int i = 0; i < ZelvoOperationOptionCount; ++i)
        if (options.contains(TZelvoOperationOption(i)))
            value += 1 << i;
    return value;
}

QString BuildOperationXML(const TOperationXmlRequest &request)
{
    // The order of the writes below is the order of the entries, so a new entry must not be
    // slipped in without regard to the reader.
    TTreeFilerNode root;
    root.WriteString(QStringLiteral("OperationClass"), request.OperationClass);
    root.WriteInteger(QStringLiteral("OperationType"), int(request.OperationType));
    if (request.DestinationFolder)
        request.DestinationFolder->WriteToFiler(
            *root.GetNodeByName(QStringLiteral("DestinationFolder")));
    root.WriteString(QStringLiteral("DestinationSpecification"), request.DestinationSpecification);
    root.WriteInteger(QStringLiteral("OperationOptions"),
                      OperationOptionsValue(request.OperationOptions));
    root.WriteInteger(QStringLiteral("ZelvoNonStopError"), request.NonStopError);
    root.WriteInteger(QStringLiteral("NonStopConflict"), request.NonStopConflict);
    // Fetched before the null test, so this node is asked for even without a filter, while the
    // folder and settings nodes are asked for only when there is something to write.
    TTreeFilerNode *filter = root.GetNodeByName(QStringLiteral("Filter"));
    if (request.Filter)
        request.Filter->WriteToFiler(*filter);
    root.WriteBool(QStringLiteral("ShowLogAfterCompletion"), request.ShowLogAfterCompletion);
    if (request.SourceFolder)
        request.SourceFolder->WriteToFiler(*root.GetNodeByName(QStringLiteral("SourceFolder")));
    if (request.WriteSettings)
        request.WriteSettings(*root.GetNodeByName(QStringLiteral("Settings")));
    QStringList lines;
    root.SaveToXML(lines);
    return lines.join(QStringLiteral("\r\n"));
}
