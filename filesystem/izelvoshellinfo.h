#pragma once

#include <QString>

#include <memory>

// What the desktop tells the file model about types and pictures: the type names shown in the type
// column and the indexes of the pictures of the file lists. Indexes address the image lists of the
// named icon set (GlobalIconLibrary()->SmallImageList() and LargeImageList()); -1 means none.
//
// The file model asks it for the default pictures and, once per extension, for the type name
// and picture of files with that extension (the answers are cached for the rest of the run). The
// default implementation takes type names from the shared MIME database and the folder and
// volume pictures from the named icon set; a panel may install one that knows more pictures.
class IZelvoShellInfo
{
public:
    virtual ~IZelvoShellInfo() = default;

    // Main thread (pictures come from the named icon set).
    virtual int DefaultFileIcon() = 0;
    virtual int DefaultFolderIcon() = 0;
    // The picture of a volume's root (the icon file "Drive.ico", "Drive_.ico" in the flat design).
    virtual int DriveIcon() = 0;
    // The picture of state items ("State.ico", "State_.ico").
    virtual int StateIcon() = 0;
    // The picture of the program's virtual folders ("VirtualFolder.ico", "VirtualFolder_.ico").
    virtual int VirtualFolderIcon() = 0;

    // Any thread.
    virtual QString FolderTypeName() = 0;
    // The type name and picture of files with the dotted, lower-cased extension; the picture may
    // be -1 (the default file icon serves then). Called once per extension.
    virtual void ExtensionInfo(const QString &extension, QString &typeName, int &iconIndex) = 0;
};

// Installs the implementation (null restores the default) and empties the extension cache.
void SetZelvoShellInfo(std::unique_ptr<IZelvoShellInfo> shellInfo);
IZelvoShellInfo &ZelvoShellInfo();

// The extension cache over ZelvoShellInfo(). With mayAsk a missing extension is asked and added;
// without it a missing one answers false (type name empty, icon -1). Any thread.
bool LookupExtensionInfo(const QString &extension, bool mayAsk, QString &typeName, int &iconIndex);
