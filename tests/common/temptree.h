#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder that tests fill with files and folders and that vanishes with the object.
//   TempTree tree;
//   tree.file("a/b.txt", "hello");   // creates a/ as well
//   tree.folder("empty");
class TempTree
{
public:
    TempTree();

    bool isValid() const { return fDir.isValid(); }
    // The absolute path of the root, or of a relative path below it.
    QString path(const QString &relative = QString()) const;

    // Writes a file (creating its folders) and returns its absolute path.
    QString file(const QString &relative, const QByteArray &content = QByteArray());
    // Creates a folder (and its parents) and returns its absolute path.
    QString folder(const QString &relative);
    // The content of a file below the root; an empty array when it cannot be read.
    QByteArray read(const QString &relative) const;
    bool exists(const QString &relative) const;

private:
    QTemporaryDir fDir;
};
