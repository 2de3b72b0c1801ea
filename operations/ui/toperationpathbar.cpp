/*
 * Keeps the destination bar's text in step with a folder item and a specification until the user
 * types over it, and offers folder names for completion. A registered factory may supply another
 * bar; the plain editor bar is the fallback. SetFolder forgets the user's edit, while
 * SetSpecification leaves an edited text alone. Typing marks the bar as edited and asks for a
 * listing on a pool thread, and the result comes back to the main thread by a queued call.
 */
#include "operations/ui/toperationpathbar.h"

#include "filesystem/tzelvofile.h"

#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStringListModel>
#include <QThreadPool>

namespace {

TOperationPathBarFactory &pathBarFactory()
{
    static TOperationPathBarFactory factory;
    return factory;
}

// Joins with exactly one slash: "/usr" and "lib" give "/usr/lib", and "/" and "usr" give "/usr",
// not "//usr". An empty part adds no slash.
QString joinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (name.isEmpty())
        return folder;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

void SetOperationPathBarFactory(TOperationPathBarFactory factory)
{
    pathBarFactory() = std::move(factory);
}

TOperationPathBar *CreateOperationPathBar(QWidget *parent)
{
    // An empty factory and a factory that returns null both end at the editor bar, so the caller
    // gets a bar either way.
    if (const TOperationPathBarFactory &factory = pathBarFactory())
        if (TOperationPathBar *bar = factory(parent))
            return bar;
    return new TEditorPathBar(parent);
}

TEditorPathBar::TEditorPathBar(QWidget *parent)
    : TOperationPathBar(parent)
    , fEditor(new QLineEdit(this))
    , fCompleter(new QCompleter(this))
    , fCompletionModel(new QStringListModel(this))
{
    setObjectName(QStringLiteral("PathBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fEditor);
    setFocusProxy(fEditor);
    fCompleter->setModel(fCompletionModel);
    fCompleter->setCaseSensitivity(Qt::CaseSensitive);
    fCompleter->setCompletionMode(QCompleter::PopupCompletion);
    fEditor->setCompleter(fCompleter);
    connect(fEditor, &QLineEdit::textEdited, this, &TEditorPathBar::textEdited);
    // The dialog re-reads the destination once the typing is done, not at every key.
    connect(fEditor, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes when the focus leaves an untouched editor; the flag keeps
        // that from counting as a change.
        if (fEdited)
            emit OnEditorChanged();
    });
    // A completion chosen from the list is a folder chosen.
    connect(fCompleter, qOverload<const QString &>(&QCompleter::activated), this, [this] {
        // The completer puts its text in with setText, which does not emit textEdited, so the mark
        // is set by hand. Without it the next SetSpecification would overwrite the chosen folder.
        fEdited = true;
        emit OnItemClick();
    });
}

TEditorPathBar::~TEditorPathBar() = default;

void TEditorPathBar::SetFolder(const TZelvoFile *folderItem, const QString &specification)
{
    fFolderItem = folderItem ? folderItem->Clone() : nullptr;
    fSpecification = specification;
    fEdited = false;
    showText();
}

void TEditorPathBar::SetSpecification(const QString &value)
{
    fSpecification = value;
    if (!fEdited)
        showText();
}

QString TEditorPathBar::Text() const
{
    return fEditor->text();
}

void TEditorPathBar::SetEditorReadOnly(bool value)
{
    fEditor->setReadOnly(value);
}

void TEditorPathBar::SetHighlightColor(TColor value)
{
    QPalette palette = fEditor->palette();
    palette.setColor(QPalette::Highlight,
                     QColor(ColorRed(value), ColorGreen(value), ColorBlue(value)));
    fEditor->setPalette(palette);
}

QStringList TEditorPathBar::CompletionNames() const
{
    return fCompletionModel->stringList();
}

void TEditorPathBar::showText()
{
    fEditor->setText(joinPath(fFolderItem ? fFolderItem->ZelvoPath() : QString(), fSpecification));
}

void TEditorPathBar::textEdited(const QString &text)
{
    fEdited = true;
    const qsizetype slash = text.lastIndexOf(u'/');
    // "/usr/lo" lists "/usr", and "/us" lists the root, where cutting at the slash would leave an
    // empty path. Text without a slash lists nothing.
    if (slash >= 0)
        listFolder(slash == 0 ? QStringLiteral("/") : text.left(slash));
}

void TEditorPathBar::listFolder(const QString &folder)
{
    if (folder == fListedFolder)
        return;
    fListedFolder = folder;
    // A folder on a dead mount may take long to list: never on the main thread.
    QPointer<TEditorPathBar> self(this);
    QThreadPool::globalInstance()->start([self, folder] {
        QStringList paths;
        const QStringList names
            = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        paths.reserve(names.size());
        for (const QString &name : names)
            paths << joinPath(folder, name);
        // Posted to the application object because the bar may be gone by now; self is looked at
        // only on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, folder, paths] {
                // A listing overtaken by a later one is dropped.
                if (!self || self->fListedFolder != folder)
                    return;
                self->fCompletionModel->setStringList(paths);
                emit self->CompletionListed();
            },
            Qt::QueuedConnection);
    });
}
