#include "controls/tquickhelp.h"

#include "controls/icons/timagelist.h"
#include "controls/tquickhelpform.h"
#include "controls/tquickhelptimer.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QWidget>

#include <cstdlib>
#include <limits>
#include <map>
#include <utility>

namespace {

// The help mode looks at the cursor four times a second and reacts to moves of more than 5
// pixels (both axes summed); a balloon waits half a second, so that crossing controls on the way
// opens none.
constexpr int kPollMs = 250;
constexpr int kMoveThreshold = 5;
constexpr int kPendingMs = 500;

constexpr int kMoreHelpTextId = 42510; // "More help..."

const QString kHintsValue = QStringLiteral("Hints");
const QString kDisplayedHintsNode = QStringLiteral("DisplayedHints");

bool isLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

TQuickHelp *sQuickHelp = nullptr; // main thread only

} // namespace

TQuickHelpObject::TQuickHelpObject(QObject *helpObject,
                                   const QString &hintId,
                                   const QString &hint,
                                   const QString &title,
                                   const QString &wiki,
                                   const QString &imageName,
                                   int imageIndex,
                                   int hintLangId,
                                   int titleLangId)
    : fHelpObject(helpObject)
    , fImageIndex(imageIndex)
    , fImageName(imageName)
    , fHint(hint)
    , fTitle(title)
    , fWiki(wiki)
    , fHintID(hintId)
    , fHintLangID(hintLangId)
    , fTitleLangID(titleLangId)
{}

bool TQuickHelpHandler::GetHelpInfo(QWidget *control,
                                    const QPoint &screenPoint,
                                    QString &hintId,
                                    QString &title,
                                    QString &hint,
                                    QString &wiki,
                                    QString &imageName,
                                    int &imageIndex)
{
    hintId.clear();
    title.clear();
    hint.clear();
    wiki.clear();
    imageName.clear();
    imageIndex = -1;
    return false;
}

TQuickHelp::TQuickHelp(QObject *parent)
    : QObject(parent)
    , fTimer(new TQuickHelpTimer(kPendingMs, true, this))
    , fPollTimer(new TQuickHelpTimer(kPollMs, false, this))
{
    connect(fTimer, &TQuickHelpTimer::timeout, this, &TQuickHelp::showPending);
    connect(fPollTimer, &TQuickHelpTimer::timeout, this, &TQuickHelp::poll);
    // F1 anywhere in the program, when no shortcut took it.
    qApp->installEventFilter(this);
}

TQuickHelp::~TQuickHelp()
{
    if (fCursorSet)
        QGuiApplication::restoreOverrideCursor();
    delete fHelpWindowForm;
}

bool TQuickHelp::addItem(std::unique_ptr<TQuickHelpObject> item)
{
    QObject *control = item->HelpObject();
    if (!control)
        return false;
    if (fItems.count(control)) {
        qWarning("Quick help: %s (%s) has a help record already; the second, \"%s\", is refused",
                 control->metaObject()->className(),
                 qUtf8Printable(control->objectName()),
                 qUtf8Printable(item->HintID()));
        return false;
    }
    // A freed control's address may come back for another control: its record goes with it.
    connect(control, &QObject::destroyed, this, &TQuickHelp::controlDestroyed);
    fItems.emplace(control, std::move(item));
    return true;
}

bool TQuickHelp::AddHelpObject(QObject *control,
                               const QString &hintId,
                               const QString &hint,
                               const QString &title,
                               const QString &wiki,
                               const QString &imageName,
                               int imageIndex)
{
    return addItem(std::make_unique<TQuickHelpObject>(
        control, hintId, hint, title, wiki, imageName, imageIndex));
}

bool TQuickHelp::AddHelpObject(QObject *control,
                               const QString &hintId,
                               int hintLangId,
                               int titleLangId,
                               const QString &wiki,
                               const QString &imageName,
                               int imageIndex)
{
    return addItem(std::make_unique<TQuickHelpObject>(control,
                                                      hintId,
                                                      QString(),
                                                      QString(),
                                                      wiki,
                                                      imageName,
                                                      imageIndex,
                                                      hintLangId,
                                                      titleLangId));
}

void TQuickHelp::RemoveHintControl(QObject *control)
{
    if (fItems.erase(control))
        disconnect(control, &QObject::destroyed, this, &TQuickHelp::controlDestroyed);
}

void TQuickHelp::ClearControls()
{
    for (const auto &[control, item] : fItems)
        disconnect(control, &QObject::destroyed, this, &TQuickHelp::controlDestroyed);
    fItems.clear();
}

void TQuickHelp::controlDestroyed(QObject *control)
{
    fItems.erase(control);
}

const TQuickHelpObject *TQuickHelp::Item(const QObject *control) const
{
    const auto it = fItems.find(control);
    return it == fItems.end() ? nullptr : it->second.get();
}

void TQuickHelp::AddHandler(std::unique_ptr<TQuickHelpHandler> handler)
{
    if (handler)
        fHandlers.push_back(std::move(handler));
}

void TQuickHelp::SetContextHelp(bool value)
{
    if (value == fContextHelp)
        return;
    fContextHelp = value;
    if (value) {
        fPoint = QPoint();
        fControl = nullptr;
        fPollTimer->Start();
        QGuiApplication::setOverrideCursor(HelpCursor());
        fCursorSet = true;
    } else {
        fPollTimer->Stop();
        if (fCursorSet) {
            QGuiApplication::restoreOverrideCursor();
            fCursorSet = false;
        }
    }
    Q_EMIT ContextHelpChanged(value);
}

QWidget *TQuickHelp::controlAt(const QPoint &screenPoint) const
{
    QWidget *widget = fWidgetAt ? fWidgetAt(screenPoint) : QApplication::widgetAt(screenPoint);
    // Qt's own parts of a composite control (the viewport of a list, the edit of a spin box) are
    // that control.
    while (widget && widget->parentWidget() && !widget->isWindow()
           && widget->objectName().startsWith(QLatin1String("qt_"))) {
        widget = widget->parentWidget();
    }
    return widget;
}

void TQuickHelp::poll()
{
    const QPoint cursor = fCursorPos ? fCursorPos() : QCursor::pos();
    if (std::abs(cursor.x() - fPoint.x()) + std::abs(cursor.y() - fPoint.y()) <= kMoveThreshold)
        return;
    QWidget *control = controlAt(cursor);
    if (!control || qobject_cast<TQuickHelpForm *>(control->window()))
        return;
    fPoint = cursor;
    fControl = control;
    // Another part of the program may have set its own cursor meanwhile.
    if (fCursorSet)
        QGuiApplication::changeOverrideCursor(HelpCursor());
    ShowHelp(control, cursor, true);
}

void TQuickHelp::ShowHelp(QWidget *control, const QPoint &screenPoint, bool forceHelp)
{
    if (!control)
        return;
    QString hintId;
    QString title;
    QString hint;
    QString wiki;
    QString imageName;
    int imageIndex = -1;
    for (const auto &handler : fHandlers) {
        hintId.clear();
        title.clear();
        hint.clear();
        wiki.clear();
        imageName.clear();
        imageIndex = -1;
        if (handler->GetHelpInfo(
                control, screenPoint, hintId, title, hint, wiki, imageName, imageIndex)) {
            ShowHelp(hintId, hint, title, wiki, imageName, imageIndex, screenPoint, forceHelp);
            return;
        }
    }

    const TQuickHelpObject *item = Item(control);
    if (!item)
        return;
    hint = item->HintLangID() > 0 ? GetLangText(item->HintLangID()) : item->Hint();
    title = item->TitleLangID() > 0 ? GetLangText(item->TitleLangID()) : item->Title();
    // "text|title" in one text.
    const qsizetype bar = hint.indexOf(u'|');
    if (bar >= 0) {
        title = hint.mid(bar + 1);
        hint.truncate(bar);
    }
    ShowHelp(item->HintID(),
             hint,
             title,
             item->Wiki(),
             item->ImageName(),
             item->ImageIndex(),
             screenPoint,
             forceHelp);
}

void TQuickHelp::ShowHelp(const QString &hintId,
                          const QString &hint,
                          const QString &title,
                          const QString &wiki,
                          const QString &imageName,
                          int imageIndex,
                          const QPoint &screenPoint,
                          bool forceHelp)
{
    if (hintId == fLastHintID) {
        if (fTimer->IsActive())
            fDisplayHintPoint = screenPoint;
        return;
    }
    fTimer->Stop();
    fLastHintID = hintId;
    fPendingFirstTime = false;
    bool show = forceHelp || fContextHelp;
    // An id met for the first time is recorded and shown, as a request by language ids does.
    if (!fHintID.contains(hintId)) {
        fHintID.append(hintId);
        show = true;
    }
    if (show) {
        makePending(hintId, hint, title, wiki, imageName, imageIndex, screenPoint);
        fTimer->Start();
    }
}

void TQuickHelp::ShowHelp(const QString &hintId,
                          int hintLangId,
                          int titleLangId,
                          const QString &wiki,
                          const QString &imageName,
                          int imageIndex,
                          const QPoint &screenPoint,
                          bool forceHelp)
{
    if (hintId == fLastHintID)
        return;
    fLastHintID = hintId;
    bool show = forceHelp;
    const bool firstTime = !fHintID.contains(hintId);
    if (firstTime) {
        fHintID.append(hintId);
        show = true;
    }
    if (!show)
        return;
    fPendingFirstTime = firstTime;
    makePending(hintId,
                GetLangText(hintLangId),
                GetLangText(titleLangId),
                wiki,
                imageName,
                imageIndex,
                screenPoint);
    // A countdown already running goes on.
    if (!fTimer->IsActive())
        fTimer->Start();
}

void TQuickHelp::makePending(const QString &hintId,
                             const QString &hint,
                             const QString &title,
                             const QString &wiki,
                             const QString &imageName,
                             int imageIndex,
                             const QPoint &point)
{
    fDisplayHintID = hintId;
    fDisplayHint = hint;
    fDisplayTitle = title;
    fDisplayHintWiki = wiki;
    fDisplayImageName = imageName;
    fDisplayImageIndex = imageIndex;
    fDisplayHintPoint = point;
}

TQuickHelpForm *TQuickHelp::HelpWindow() const
{
    return fHelpWindowForm;
}

bool TQuickHelp::HintPending() const
{
    return fTimer->IsActive();
}

void TQuickHelp::showPending()
{
    fTimer->Stop();
    const bool firstTime = std::exchange(fPendingFirstTime, false);
    if (!fContextHelp && !firstTime)
        return;
    // One balloon at a time, whether or not the system hands the activation to the new one.
    if (fHelpWindowForm)
        fHelpWindowForm->close();

    auto *form = new TQuickHelpForm(this);
    if (fImages && fDisplayImageIndex >= 0) {
        const QImage image = fImages->Image(fDisplayImageIndex);
        if (!image.isNull()) {
            form->Picture()->setPixmap(QPixmap::fromImage(
                image.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
    } else if (!fDisplayImageName.isEmpty() && fOnSetImage) {
        fOnSetImage(*this, fDisplayImageName, form->Picture());
    }
    form->SetTexts(fDisplayTitle, fDisplayHint, fDisplayHintWiki, MoreInfoTitle());
    form->PlaceAt(fDisplayHintPoint);
    fHelpWindowForm = form;
    form->show();
    form->raise();
    form->activateWindow();
}

void TQuickHelp::CancelHint()
{
    fTimer->Stop();
    fPendingFirstTime = false;
    if (fHelpWindowForm)
        fHelpWindowForm->close();
}

void TQuickHelp::HandleHelpMessage(QWidget *control, const QPoint &mousePos)
{
    if (!control)
        return;
    bool defaultHelp = true;
    if (fOnHelp)
        fOnHelp(*this, control, defaultHelp);
    if (defaultHelp)
        ShowHelp(control, mousePos, true);
}

bool TQuickHelp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == qApp) {
        // Before it ends, the application asks every window to close, and a window that
        // refuses keeps it running: the balloon, which refuses while it fades out, goes at once.
        if (fHelpWindowForm)
            fHelpWindowForm->CloseNow();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || key->isAutoRepeat())
        return false;
    // A key goes to the focused control first and then, unhandled, to its parents: the first
    // delivery is the request.
    auto *receiver = qobject_cast<QWidget *>(watched);
    QWidget *focus = QApplication::focusWidget();
    if (receiver && (receiver == focus || (!focus && receiver->isWindow())))
        HandleHelpMessage(receiver, fCursorPos ? fCursorPos() : QCursor::pos());
    return false;
}

void TQuickHelp::WriteToFiler(TTreeFilerNode &node) const
{
    node.WriteBool(kHintsValue, fEnabled);
    for (int i = 0; i < fHintID.size(); ++i) {
        TTreeFilerNode *entry = node.GetNodes(kDisplayedHintsNode, i);
        // The settings file is single-byte text; other characters go in the wide form.
        if (isLatin1(fHintID[i]))
            entry->SetAsString(fHintID[i]);
        else
            entry->SetAsWideString(fHintID[i]);
    }
}

void TQuickHelp::ReadFromFiler(TTreeFilerNode &node)
{
    fEnabled = node.ReadBool(kHintsValue, fEnabled);
    // The entries in the order of their numbers. Only the nodes that are there are visited: a
    // damaged file numbering one entry 2147483647 must not cost two billion look-ups at start.
    // Gaps are skipped, not filled with empty ids; of two nodes with one number the last counts,
    // as GetNodes finds it.
    const QString prefix = kDisplayedHintsNode + u'[';
    std::map<qint64, TTreeFilerNode *> entries;
    for (int i = 0; i < node.NodeCount(); ++i) {
        TTreeFilerNode *entry = node.GetNodeByIndex(i);
        const QString name = entry->Name();
        if (!name.startsWith(prefix) || !name.endsWith(u']'))
            continue;
        qint64 index = 0;
        const QString digits = name.mid(prefix.size(), name.size() - prefix.size() - 1);
        // Only the names GetNodes makes ("DisplayedHints[12]", not "[+12]" or "[$C]").
        if (TTreeFilerNode::ParseInt64(digits, 0, std::numeric_limits<qint32>::max(), index)
            && digits == QString::number(index))
            entries[index] = entry;
    }
    // An id already known is not added again: each window of one process reads the list back,
    // and the list would double at every read.
    for (const auto &[index, entry] : entries) {
        if (!entry->HasValue())
            continue;
        const QString id = entry->AsWideString();
        if (!fHintID.contains(id))
            fHintID.append(id);
    }
}

QString TQuickHelp::MoreInfoTitle() const
{
    return fMoreInfoTitle.isEmpty() ? GetLangText(kMoreHelpTextId) : fMoreInfoTitle;
}

void TQuickHelp::SetCursorSource(std::function<QPoint()> cursorPos,
                                 std::function<QWidget *(const QPoint &)> widgetAt)
{
    fCursorPos = std::move(cursorPos);
    fWidgetAt = std::move(widgetAt);
}

QCursor TQuickHelp::HelpCursor()
{
    // 32 x 32, its hot spot at the tip of the arrow. The picture is kept, not the cursor: a
    // cursor outlives no application.
    static const QImage picture = [] {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(QStringLiteral(":/zelvo/cursors/HelpCursor.svg"));
        if (!renderer.isValid())
            return QImage();
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }();
    if (picture.isNull())
        return QCursor(Qt::WhatsThisCursor);
    return QCursor(QPixmap::fromImage(picture), 0, 0);
}

void TQuickHelp::BalloonClosed(TQuickHelpForm *form)
{
    if (fHelpWindowForm == form)
        fHelpWindowForm = nullptr;
}

void TQuickHelp::RaiseMoreInfo(const QString &wiki)
{
    if (fOnMoreInfo)
        fOnMoreInfo(*this, wiki);
}

TQuickHelp &QuickHelp()
{
    if (!sQuickHelp)
        sQuickHelp = new TQuickHelp;
    return *sQuickHelp;
}

void FreeQuickHelp()
{
    delete sQuickHelp;
    sQuickHelp = nullptr;
}
