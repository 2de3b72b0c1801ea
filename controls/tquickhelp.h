#pragma once

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QLabel;
class QWidget;
class TImageList;
class TQuickHelp;
class TQuickHelpForm;
class TQuickHelpTimer;
class TTreeFilerNode;

// The help record of one control: literal texts, or ids of the language table (0 = not used).
class TQuickHelpObject
{
public:
    TQuickHelpObject(QObject *helpObject,
                     const QString &hintId,
                     const QString &hint,
                     const QString &title,
                     const QString &wiki,
                     const QString &imageName,
                     int imageIndex,
                     int hintLangId = 0,
                     int titleLangId = 0);

    QObject *HelpObject() const { return fHelpObject; }
    int ImageIndex() const { return fImageIndex; }
    QString ImageName() const { return fImageName; }
    QString Hint() const { return fHint; }
    QString Title() const { return fTitle; }
    QString Wiki() const { return fWiki; }
    // Recognises the hint again and remembers that it was shown.
    QString HintID() const { return fHintID; }
    int HintLangID() const { return fHintLangID; }
    int TitleLangID() const { return fTitleLangID; }

private:
    QObject *fHelpObject; // not owned; the record goes when the control goes
    int fImageIndex;
    QString fImageName;
    QString fHint;
    QString fTitle;
    QString fWiki;
    QString fHintID;
    int fHintLangID;
    int fTitleLangID;
};

// A help provider for a whole kind of control (the file lists' headers, the toolbars). The
// service asks its handlers in order before the records of single controls.
class TQuickHelpHandler
{
public:
    virtual ~TQuickHelpHandler() = default;
    // Answers true with the help for the control at the screen point. The base clears every
    // output and answers false.
    virtual bool GetHelpInfo(QWidget *control,
                             const QPoint &screenPoint,
                             QString &hintId,
                             QString &title,
                             QString &hint,
                             QString &wiki,
                             QString &imageName,
                             int &imageIndex);
};

// The context-help service. In help mode (ContextHelp) the cursor is the help cursor and a timer
// on the main thread watches where it points every 250 ms; once it has rested for 500 ms on a
// control that has help, a balloon (TQuickHelpForm) opens next to it. Help comes from the
// handlers first, then from the records of single controls. Hint ids that were asked for are
// remembered ("DisplayedHints" in the window state).
//
// A request for a hint id met for the first time makes its balloon pending whatever the help mode
// (the id is recorded); a known id only with ForceHelp or in help mode. Balloons open only in help
// mode, except a first-time hint asked for by language ids (the program's one-time hints, such
// as the file list's on a right click). A request for the id of the last request only moves the
// pending balloon's point.
//
// One instance serves the program (QuickHelp()); tests may make their own. Main thread only.
class TQuickHelp : public QObject
{
    Q_OBJECT

public:
    // Puts the picture named imageName into the balloon's picture.
    using TQuickHelpSetImageEvent
        = std::function<void(TQuickHelp &sender, const QString &imageName, QLabel *image)>;
    // A help request (F1) for a control, before the service answers it; clearing defaultHelp
    // keeps the service from showing the control's balloon.
    using TQuickHelpShowEvent
        = std::function<void(TQuickHelp &sender, QWidget *helpObject, bool &defaultHelp)>;
    // The balloon's link button, with the help page's name or address.
    using TQuickHelpMoreInfoEvent = std::function<void(TQuickHelp &sender, const QString &wiki)>;

    explicit TQuickHelp(QObject *parent = nullptr);
    ~TQuickHelp() override;

    // Registers the help of a control with literal texts. A control holds one record: a second
    // is refused (logged, false) and the first stays.
    bool AddHelpObject(QObject *control,
                       const QString &hintId,
                       const QString &hint,
                       const QString &title,
                       const QString &wiki,
                       const QString &imageName,
                       int imageIndex);
    // The same with texts from the language table.
    bool AddHelpObject(QObject *control,
                       const QString &hintId,
                       int hintLangId,
                       int titleLangId,
                       const QString &wiki,
                       const QString &imageName,
                       int imageIndex);
    void RemoveHintControl(QObject *control);
    void ClearControls();
    const TQuickHelpObject *Item(const QObject *control) const;
    int ItemCount() const { return int(fItems.size()); }

    // Takes ownership; handlers are asked in the order they were added.
    void AddHandler(std::unique_ptr<TQuickHelpHandler> handler);
    const std::vector<std::unique_ptr<TQuickHelpHandler>> &Handlers() const { return fHandlers; }

    bool ContextHelp() const { return fContextHelp; }
    void SetContextHelp(bool value);

    // Looks up the control's help (handlers, then its own record) and requests its balloon.
    void ShowHelp(QWidget *control, const QPoint &screenPoint, bool forceHelp);
    void ShowHelp(const QString &hintId,
                  const QString &hint,
                  const QString &title,
                  const QString &wiki,
                  const QString &imageName,
                  int imageIndex,
                  const QPoint &screenPoint,
                  bool forceHelp);
    void ShowHelp(const QString &hintId,
                  int hintLangId,
                  int titleLangId,
                  const QString &wiki,
                  const QString &imageName,
                  int imageIndex,
                  const QPoint &screenPoint,
                  bool forceHelp);
    // Drops the pending balloon and closes the one on screen.
    void CancelHint();
    // A help request (F1) for a control at a mouse position.
    void HandleHelpMessage(QWidget *control, const QPoint &mousePos);

    void WriteToFiler(TTreeFilerNode &node) const;
    void ReadFromFiler(TTreeFilerNode &node);

    // The persisted flag "Hints".
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool value) { fEnabled = value; }
    const QStringList &DisplayedHints() const { return fHintID; }

    // The caption of the balloon's link button; the language's "More help..." unless set.
    QString MoreInfoTitle() const;
    void SetMoreInfoTitle(const QString &title) { fMoreInfoTitle = title; }
    TImageList *Images() const { return fImages; }
    void SetImages(TImageList *images) { fImages = images; }
    void SetOnSetImage(TQuickHelpSetImageEvent handler) { fOnSetImage = std::move(handler); }
    void SetOnHelp(TQuickHelpShowEvent handler) { fOnHelp = std::move(handler); }
    void SetOnMoreInfo(TQuickHelpMoreInfoEvent handler) { fOnMoreInfo = std::move(handler); }

    // The balloon on screen, if any.
    TQuickHelpForm *HelpWindow() const;
    // A balloon waits for its 500 ms.
    bool HintPending() const;
    QPoint PendingPoint() const { return fDisplayHintPoint; }

    // Where the help mode reads the cursor and finds the widget under it; empty functions
    // restore QCursor::pos and QApplication::widgetAt. For tests.
    void SetCursorSource(std::function<QPoint()> cursorPos,
                         std::function<QWidget *(const QPoint &)> widgetAt);

    // The program's help cursor, drawn from the picture "HelpCursor".
    static QCursor HelpCursor();

    // The balloon raises these; not for other callers.
    void BalloonClosed(TQuickHelpForm *form);
    void RaiseMoreInfo(const QString &wiki);

Q_SIGNALS:
    // The help mode changed, also from the balloon's own check box.
    void ContextHelpChanged(bool contextHelp);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void poll();
    void showPending();
    void makePending(const QString &hintId,
                     const QString &hint,
                     const QString &title,
                     const QString &wiki,
                     const QString &imageName,
                     int imageIndex,
                     const QPoint &point);
    bool addItem(std::unique_ptr<TQuickHelpObject> item);
    void controlDestroyed(QObject *control);
    QWidget *controlAt(const QPoint &screenPoint) const;

    QStringList fHintID; // the hint ids already asked for
    bool fContextHelp = false;
    bool fCursorSet = false; // our help cursor is on the override stack
    QPointer<TQuickHelpForm> fHelpWindowForm;
    QString fLastHintID;
    // The pending balloon is a first-time hint asked for by language ids: it opens outside the
    // help mode too.
    bool fPendingFirstTime = false;
    QString fDisplayHintID;
    QString fDisplayHint;
    QString fDisplayTitle;
    QString fDisplayHintWiki;
    QString fDisplayImageName;
    int fDisplayImageIndex = -1;
    QPoint fDisplayHintPoint;
    std::unordered_map<const QObject *, std::unique_ptr<TQuickHelpObject>> fItems;
    std::vector<std::unique_ptr<TQuickHelpHandler>> fHandlers;
    bool fEnabled = true;
    TQuickHelpTimer *fTimer;     // the pending balloon's 500 ms
    TQuickHelpTimer *fPollTimer; // the help mode's 250 ms look at the cursor
    QPoint fPoint;               // where the help mode last reacted
    QPointer<QWidget> fControl;  // and the control found there
    QString fMoreInfoTitle;
    TImageList *fImages = nullptr; // not owned
    TQuickHelpSetImageEvent fOnSetImage;
    TQuickHelpShowEvent fOnHelp;
    TQuickHelpMoreInfoEvent fOnMoreInfo;
    std::function<QPoint()> fCursorPos;
    std::function<QWidget *(const QPoint &)> fWidgetAt;
};

// The program's context-help service, made on first use.
TQuickHelp &QuickHelp();
// Frees it (module clean-up).
void FreeQuickHelp();
