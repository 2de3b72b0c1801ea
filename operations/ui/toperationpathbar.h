#pragma once

#include "controls/icons/tcolor.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QCompleter;
class QLineEdit;
class QStringListModel;
class TZelvoFile;

// The destination bar of the operation dialog, as far as the dialog uses it. The dialog cannot
// reach the file panel's path bar (it lives in a layer above), so it asks a factory; the panel
// layer registers its own bar there, and until then the plain editor bar below is made.
//
// The bar shows a folder item and a specification (a new name, a mask); the user may type over
// both in its editor. Main thread only.
class TOperationPathBar : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Shows folderItem (cloned; null shows no folder) with specification. Clears Edited.
    virtual void SetFolder(const TZelvoFile *folderItem, const QString &specification) = 0;
    // The folder item shown (the bar keeps it), or null.
    virtual const TZelvoFile *FolderItem() const = 0;
    virtual QString Specification() const = 0;
    virtual void SetSpecification(const QString &value) = 0;
    // The editor's text: the folder's unified path with the specification.
    virtual QString Text() const = 0;
    // The user changed the editor's text since the last SetFolder.
    virtual bool Edited() const = 0;
    virtual void SetEditorReadOnly(bool value) = 0;
    virtual void SetHighlightColor(TColor value) = 0;

Q_SIGNALS:
    // A folder was chosen in the bar (a click on one of its parts or a list entry).
    void OnItemClick();
    // The user has finished changing the editor's text (Enter, or the focus left it).
    void OnEditorChanged();
};

using TOperationPathBarFactory = std::function<TOperationPathBar *(QWidget *parent)>;

// Replaces the factory; an empty one brings the editor bar back.
void SetOperationPathBarFactory(TOperationPathBarFactory factory);
TOperationPathBar *CreateOperationPathBar(QWidget *parent);

// The bar in its plainest form: one line edit holding the unified path and the specification,
// with folder names completed from a listing of the typed folder made in the background.
class TEditorPathBar : public TOperationPathBar
{
    Q_OBJECT

public:
    explicit TEditorPathBar(QWidget *parent = nullptr);
    ~TEditorPathBar() override;

    void SetFolder(const TZelvoFile *folderItem, const QString &specification) override;
    const TZelvoFile *FolderItem() const override { return fFolderItem.get(); }
    QString Specification() const override { return fSpecification; }
    void SetSpecification(const QString &value) override;
    QString Text() const override;
    bool Edited() const override { return fEdited; }
    void SetEditorReadOnly(bool value) override;
    void SetHighlightColor(TColor value) override;

    QLineEdit *Editor() const { return fEditor; }
    // The folder names offered for completion at the moment.
    QStringList CompletionNames() const;

Q_SIGNALS:
    // A background listing for completion has been taken in.
    void CompletionListed();

private:
    void showText();
    void textEdited(const QString &text);
    void listFolder(const QString &folder);

    QLineEdit *fEditor = nullptr;
    QCompleter *fCompleter = nullptr;
    QStringListModel *fCompletionModel = nullptr;
    std::unique_ptr<TZelvoFile> fFolderItem;
    QString fSpecification;
    bool fEdited = false;
    QString fListedFolder; // the folder whose listing was last asked for
};
