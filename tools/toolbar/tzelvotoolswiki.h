#pragma once

#include "controls/tquickhelp.h"
#include "tools/tzelvobarcontrol.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class TAeroButton;
class TZelvoToolbar;

// One entry of the command help browser: the command button (icon, caption and shortcut; it
// runs the command), the help text and the button that opens the topic's wiki page.
class TZelvoToolWiki : public QFrame
{
    Q_OBJECT

public:
    explicit TZelvoToolWiki(QWidget *parent);

    QString Tags() const { return fTags; }
    TZelvoBarItem *Item() const { return fItem; }
    TAeroButton *Button() const { return fButton; }
    TAeroButton *WikiButton() const { return fWikiButton; }
    QPlainTextEdit *Memo() const { return fMemo; }

    QString WikiURL;
    QString WikiName;
    QString WikiTitle;
    QString ShortCut;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TZelvoToolsWiki;
    TAeroButton *fButton;
    TAeroButton *fWikiButton;
    QLabel *fLabel;
    QPlainTextEdit *fMemo;
    QString fTags;
    QPointer<TZelvoBarItem> fItem;
};

// The command help browser: every command of the icon table and every extra topic of the help
// file, with a search over their texts (100 ms after the last key). A tool window of the main
// window, not modal; it deletes itself when closed. Main thread only.
class TZelvoToolsWiki : public QDialog
{
    Q_OBJECT

public:
    // toolbar: the program's toolbar manager (its bar manager, icon table and first captions).
    TZelvoToolsWiki(QWidget *parent, TZelvoToolbar *toolbar);
    ~TZelvoToolsWiki() override;

    // A new browser over the program's toolbar, shown.
    static TZelvoToolsWiki *Open(QWidget *owner);

    int Count() const { return int(fEntries.size()); }
    TZelvoToolWiki *GetItem(int index) const { return fEntries.at(index); }
    // Entries shown by the last search, in order.
    int VisibleCount() const;
    void Translate();
    // Runs the search now (the timer does it 100 ms after the last key).
    void Search();

    QLineEdit *EdSearch = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QLabel *Label1 = nullptr;
    QScrollArea *ScrollBox1 = nullptr;
    QTimer *Timer1 = nullptr;

    // Opens a web address; the program's browser by default.
    static inline std::function<bool(const QString &url)> OpenAddress;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Render();
    TZelvoToolWiki *addEntry();
    void layoutEntries();
    static void openAddress(const QString &url);

    TZelvoToolbar *fToolbar;
    QWidget *fContent = nullptr;
    QList<TZelvoToolWiki *> fEntries;
};

// Quick help over the bars: the command under the pointer with its help text and wiki page.
// Answers true for every point of a bar window, so no other handler shows help there.
class TToobarQuickHelpHandler : public TQuickHelpHandler
{
public:
    bool GetHelpInfo(QWidget *control,
                     const QPoint &screenPoint,
                     QString &hintId,
                     QString &title,
                     QString &hint,
                     QString &wiki,
                     QString &imageName,
                     int &imageIndex) override;
};

// The caption an item had when the toolbar manager took the bar manager; the current caption
// when none was recorded.
QString OriginalTitleOf(const TZelvoToolbar *toolbar, const TZelvoBarItem *item);
