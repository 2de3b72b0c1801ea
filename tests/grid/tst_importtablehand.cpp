// The import dialog over a data grid in an activated window on an X server of the test's own,
// typed at and clicked by xdotool: the guess after typing, OK by Enter, Escape, Cancel, the Tab
// order, both messages of "Add selection as field", a file from Windows through "Load File...",
// and the focus back in the grid.
#include "foundation/ui/twidemessageform.h"
#include "grid/tfloatgrid.h"
#include "grid/timporttableform.h"
#include "tests/common/xdo.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

using Xdo::Keys;
using Xdo::Type;

// The point is in global coordinates because xdotool's mousemove takes screen positions, not
// positions within a window.
QPoint centre(QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// Runs steps once a modal window of type T is the active window, from inside its own loop.
template<class T>
class TWhenActive : public QObject
{
public:
    // Shown is enough for a window that the steps close by code.
    explicit TWhenActive(std::function<void(T *)> steps, bool shownOnly = false)
        : fSteps(std::move(steps))
    {
        // The timer polls for the window, so an object of this class has to exist before the call
        // that opens the window, as that call blocks until the window closes. The timer then fires
        // inside the window's own loop. While another modal window is on top, the cast gives null
        // or the activity test fails, and the next tick tries again.
        connect(&fTimer, &QTimer::timeout, this, [this, shownOnly] {
            auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!window || !window->isVisible()
                || (!shownOnly && QApplication::activeWindow() != window))
                return;
            // Stopped before the steps, because they wait in event loops of their own: a timer
            // still running would fire there and start the steps a second time.
            fTimer.stop();
            fSteps(window);
            // Set even when a QVERIFY inside the steps failed, since that only returns from the
            // lambda. It tells that the steps were run, not that they passed; QTest keeps the
            // failure itself.
            ran = true;
        });
        fTimer.start(20);
    }
    bool ran = false;

private:
    std::function<void(T *)> fSteps;
    QTimer fTimer;
};

// Input that closes a window: no window of ours may have the keyboard afterwards to take the
// marker of Xdo::Send, so this waits for the window to go instead.
bool closeBy(const QStringList &arguments, QWidget *window)
{
    // The window is asked for its visibility after it closed, so it must outlive this wait. When
    // xdotool fails, the result is false at once, without the wait.
    return Xdo::Run(arguments) && QTest::qWaitFor([window] { return !window->isVisible(); }, 60000);
}

bool pressToClose(const QString &key, QWidget *window)
{
    return closeBy({QStringLiteral("key"), key}, window);
}

bool clickToClose(QWidget *button, QWidget *window)
{
    // Taken before the click, while the button is still shown. Move and click go to xdotool in one
    // call, so nothing comes between them.
    const QPoint at = centre(button);
    return closeBy({QStringLiteral("mousemove"),
                    QString::number(at.x()),
                    QString::number(at.y()),
                    QStringLiteral("click"),
                    QStringLiteral("1")},
                   window);
}

// Back to a window once a window over it went.
bool reactivate(QWidget *window)
{
    // This only asks for activation; the waits below tell when it has happened. Send with an empty
    // list adds no keys of its own, so it checks just that the keyboard reaches the window.
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, 20000) && Xdo::Send({});
}

// The text of a message box.
QString messageText(QDialog *box)
{
    // The texts of all labels are joined without a separator, so a comparison with one message
    // holds only while no other label of the box has text.
    QString text;
    for (QLabel *label : box->findChildren<QLabel *>())
        text += label->text();
    return text;
}

// A window holding a data grid of two data columns and two data rows, shown, active, the grid
// focused.
struct TWindow
{
    QWidget window;
    TFloatGrid *grid;

    TWindow()
    {
        // Row 0 and column 0 are left out of the data, so 3 by 3 makes four data cells, (1, 1) to
        // (2, 2). All of them start as "old", which lets a test tell an untouched cell from an
        // emptied one.
        auto *layout = new QVBoxLayout(&window);
        grid = new TFloatGrid(&window);
        layout->addWidget(grid);
        grid->SetColCount(3);
        grid->SetRowCount(3);
        grid->SetFormats({QString(), QStringLiteral("$"), QStringLiteral("$")});
        for (int r = 1; r < 3; ++r)
            for (int c = 1; c < 3; ++c)
                grid->SetCells(c, r, QStringLiteral("old"));
        window.setGeometry(20, 20, 400, 200);
        window.show();
        window.activateWindow();
        grid->setFocus();
    }
    bool ready() { return QTest::qWaitForWindowActive(&window, 20000) && Xdo::Send({}); }
    // One "first|second" string for each data row, up to the grid's present row count, so a row
    // added by an import shows up as an extra entry. An empty row reads "|". A data column past
    // the second would go unnoticed.
    QStringList rows() const
    {
        QStringList rows;
        for (int r = 1; r < grid->RowCount(); ++r)
            rows << grid->Cells(1, r) + u'|' + grid->Cells(2, r);
        return rows;
    }
    // Our mini window manager activates nothing by itself: once the window is active again, the
    // grid must be the one with the keyboard.
    bool focusBack()
    {
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window, 20000)
               && QTest::qWaitFor([this] { return QApplication::focusWidget() == grid; }, 20000);
    }
};

// What rows() gives for a grid that no import has changed.
const QStringList kOld{"old|old", "old|old"};

} // namespace

class TestImportTableHand : public QObject
{
    Q_OBJECT

private slots:
    void typedTextGuessedAndTakenByEnter()
    {
        TWindow w;
        QVERIFY(w.ready());
        QStringList preview;
        bool commaGuessed = false;
        TWhenActive<TImportTableForm> steps([&](TImportTableForm *form) {
            // A failed QVERIFY returns from the lambda with the form still open, and ImportData
            // would then never return. The guard closes the form on that path and is dismissed
            // once the form has gone by itself.
            auto close = qScopeGuard([form] { form->reject(); });
            QVERIFY(form->RichEdit1->hasFocus());
            // Whatever text the form opened with is cleared, so that the guess rests on the typed
            // text alone.
            QVERIFY(Keys({QStringLiteral("ctrl+a"), QStringLiteral("Delete")}));
            QVERIFY(Type(QStringLiteral("x,y,z")));
            commaGuessed = form->RadioButton3->isChecked();
            // The preview counts its cells from 0 and has the first field in column 0, unlike the
            // data grid, whose data begin at 1.
            preview << form->StringGrid1->Cells(0, 0) << form->StringGrid1->Cells(1, 0);
            // Enter in the text is a line break; in the "Other:" edit it is OK.
            QVERIFY(Keys({QStringLiteral("Return")}));
            QVERIFY(form->isVisible());
            // Takes the line break away again, so one line is left to import.
            QVERIFY(Keys({QStringLiteral("BackSpace")}));
            QVERIFY(Xdo::Click(centre(form->Edit1)));
            QVERIFY(form->Edit1->hasFocus());
            QVERIFY(pressToClose(QStringLiteral("Return"), form));
            close.dismiss();
        });
        QVERIFY(w.grid->ImportData());
        QVERIFY(steps.ran);
        QVERIFY(commaGuessed);
        QCOMPARE(preview, (QStringList{"x", "y"}));
        // Of the three fields "x,y,z" only two fit the two data columns, so "z" is dropped. The
        // second row has no line of its own and is emptied instead of keeping "old".
        QCOMPARE(w.rows(), (QStringList{"x|y", "|"}));
        QVERIFY(w.focusBack());
    }

    void escapeAndCancelLeaveTheGrid()
    {
        TWindow w;
        QVERIFY(w.ready());
        // Both ways out use the same window, so the second round also needs the first to have left
        // the grid unchanged and given the focus back.
        for (const bool escape : {true, false}) {
            TWhenActive<TImportTableForm> steps([&](TImportTableForm *form) {
                auto close = qScopeGuard([form] { form->reject(); });
                // Gives the form something to import: if closing took it over by mistake, the
                // first row would read "q|r" instead of "old|old".
                QVERIFY(Type(QStringLiteral("q,r")));
                if (escape)
                    QVERIFY(pressToClose(QStringLiteral("Escape"), form));
                else
                    QVERIFY(clickToClose(form->Button1, form));
                close.dismiss();
            });
            QVERIFY(!w.grid->ImportData());
            QVERIFY(steps.ran);
            QCOMPARE(w.rows(), kOld);
            QVERIFY(w.focusBack());
        }
    }

    void tabOrder()
    {
        TWindow w;
        QVERIFY(w.ready());
        QList<QWidget *> visited;
        QList<QWidget *> order;
        TWhenActive<TImportTableForm> steps([&](TImportTableForm *form) {
            auto close = qScopeGuard([form] { form->reject(); });
            // Kept outside the lambda for use after the form has closed. From then on the pointers
            // are only compared, never followed. RadioButton1 and RadioButton2 stand for their
            // groups, so both have to be the checked ones when the form opens.
            order = QList<QWidget *>{form->RichEdit1,
                                     form->RadioButton1,
                                     form->RadioButton2,
                                     form->Edit1,
                                     form->CheckListBox1,
                                     form->StringGrid1,
                                     form->CheckBox1,
                                     form->CheckBox2,
                                     form->ComboBox1,
                                     form->Button3,
                                     form->Button2,
                                     form->Button1};
            visited << QApplication::focusWidget();
            // Ends at Button1, the last in the order. The limit of 20 is more than the 12 entries,
            // and keeps a Tab cycle that misses Button1 from running forever.
            for (int i = 0; i < 20 && visited.constLast() != form->Button1; ++i) {
                QVERIFY(Keys({QStringLiteral("Tab")}));
                visited << QApplication::focusWidget();
            }
            // The fixed-width controls are off while the text is delimited.
            QVERIFY(!visited.contains(form->SpeedButton1));
            QVERIFY(!visited.contains(form->FloatGrid1));
            QVERIFY(Keys({QStringLiteral("shift+Tab")}));
            QCOMPARE(QApplication::focusWidget(), form->Button2);
        });
        // The guard is not dismissed here, so its reject() closes the form and ImportData returns
        // false.
        QVERIFY(!w.grid->ImportData());
        QVERIFY(steps.ran);
        // Disabled check boxes are passed over, and of each group of radio buttons only the
        // checked one takes the focus (arrows move within it); what is visited keeps the order.
        QList<QWidget *> expected = order;
        // Positions 6 and 7 of the order are CheckBox1 and CheckBox2; inserting a control before
        // them means changing these numbers too.
        if (!w.grid->MayAddDelRows())
            expected.removeAll(order.value(6));
        if (!w.grid->MayAddDelCols())
            expected.removeAll(order.value(7));
        // Compares positions, so a failure shows readable numbers: RichEdit1 is "0", and a widget
        // that is not in the order is "-1".
        auto names = [&order](const QList<QWidget *> &widgets) {
            QStringList names;
            for (QWidget *widget : widgets)
                names << QString::number(order.indexOf(widget));
            return names;
        };
        QCOMPARE(names(visited), names(expected));
    }

    void fixedWidthMessagesAndFields()
    {
        TWindow w;
        QVERIFY(w.ready());
        QStringList messages;
        QStringList preview;
        TWhenActive<TImportTableForm> steps([&](TImportTableForm *form) {
            auto close = qScopeGuard([form] { form->reject(); });
            // On the button's circle: the rest of its row is no part of it.
            const QWidget *mode = form->RadioButton5;
            QVERIFY(Xdo::Click(mode->mapToGlobal(QPoint(8, mode->height() / 2))));
            QVERIFY(form->SpeedButton1->isEnabled());
            // Presses the button when a message is expected. The watcher has to exist before the
            // click, and it stays alive until its steps ran. Xdo::Run is used because the box
            // opens over the form, which therefore has to be activated again before more keys are
            // typed.
            auto pressAndRead = [&] {
                TWhenActive<TWideMessageForm> box(
                    [&](TWideMessageForm *message) {
                        messages << messageText(message);
                        message->accept();
                    },
                    true);
                const QPoint at = centre(form->SpeedButton1);
                return Xdo::Run({QStringLiteral("mousemove"),
                                 QString::number(at.x()),
                                 QString::number(at.y()),
                                 QStringLiteral("click"),
                                 QStringLiteral("1")})
                       && QTest::qWaitFor([&box] { return box.ran; }, 60000) && reactivate(form);
            };
            // The click on the radio button can take the focus, and the keys that follow must
            // reach the text.
            form->RichEdit1->setFocus();
            QVERIFY(Keys({QStringLiteral("ctrl+a"), QStringLiteral("Delete")}));
            QVERIFY(pressAndRead());
            QVERIFY(form->RichEdit1->hasFocus());
            QVERIFY(Type(QStringLiteral("ABC-DE")));
            QVERIFY(Keys({QStringLiteral("Return")}));
            QVERIFY(Type(QStringLiteral("FGH-IJ")));
            QCOMPARE(form->RichEdit1->toPlainText(), QStringLiteral("ABC-DE\nFGH-IJ"));
            // Selects the "J" at the end of the second line, which brings up the second message.
            QVERIFY(Keys({QStringLiteral("ctrl+End"), QStringLiteral("shift+Left")}));
            QVERIFY(pressAndRead());
            QVERIFY(form->RichEdit1->hasFocus());
            // Selects "ABC", columns 0 to 3 of the first line, as the first field.
            QVERIFY(Keys({QStringLiteral("ctrl+Home"),
                          QStringLiteral("shift+Right"),
                          QStringLiteral("shift+Right"),
                          QStringLiteral("shift+Right")}));
            QVERIFY(Xdo::Click(centre(form->SpeedButton1)));
            QVERIFY(form->RichEdit1->hasFocus());
            // The first Right drops the selection and leaves the caret at its end, column 3; the
            // second steps over the "-" to column 4. The two shifted ones then select "DE".
            QVERIFY(Keys({QStringLiteral("Right"),
                          QStringLiteral("Right"),
                          QStringLiteral("shift+Right"),
                          QStringLiteral("shift+Right")}));
            QVERIFY(Xdo::Click(centre(form->SpeedButton1)));
            // Row 1 of the preview is the second line, cut at the columns chosen in the first:
            // "FGH-IJ" gives "FGH" and "IJ", and the "-" belongs to neither field.
            preview << form->StringGrid1->Cells(0, 1) << form->StringGrid1->Cells(1, 1);
            QVERIFY(clickToClose(form->Button2, form));
            close.dismiss();
        });
        QVERIFY(w.grid->ImportData());
        QVERIFY(steps.ran);
        QCOMPARE(messages,
                 (QStringList{"Please type, paste or load data in import editor...",
                              "Only select text in first line..."}));
        QCOMPARE(preview, (QStringList{"FGH", "IJ"}));
        QCOMPARE(w.rows(), (QStringList{"ABC|DE", "FGH|IJ"}));
        QVERIFY(w.focusBack());
    }

    void loadFileFromWindows()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("from windows.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The bytes e9 and ef are é and ï in Windows-1252, and are not valid UTF-8 here. A hex
        // escape in C++ runs on while hex digits follow; it ends here because neither the
        // backslash nor "v" is one. Without the Text flag on open, the \r\n are written as they
        // stand.
        file.write("Caf\xe9\tna\xefve\r\n1\t2\r\n");
        file.close();
        TWindow w;
        QVERIFY(w.ready());
        QString title;
        QString text;
        bool tabGuessed = false;
        TWhenActive<TImportTableForm> steps([&](TImportTableForm *form) {
            auto close = qScopeGuard([form] { form->reject(); });
            QVERIFY(Keys({QStringLiteral("ctrl+a")}));
            QVERIFY(Type(QStringLiteral("a,b")));
            // Starting from a comma guess makes the later change visible: only a new guess on the
            // loaded text can uncheck this button.
            QVERIFY(form->RadioButton3->isChecked());
            TWhenActive<QFileDialog> dialog(
                [&](QFileDialog *files) {
                    title = files->windowTitle();
                    files->selectFile(path);
                    // Queued, so these steps return before the dialog closes. The call goes by
                    // name because QFileDialog's accept() is protected.
                    QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
                },
                true);
            const QPoint at = centre(form->Button3);
            QVERIFY(Xdo::Run({QStringLiteral("mousemove"),
                              QString::number(at.x()),
                              QString::number(at.y()),
                              QStringLiteral("click"),
                              QStringLiteral("1")}));
            // dialog.ran alone comes too early, as the queued accept has yet to run; the changed
            // guess shows that the file has been loaded.
            QVERIFY(QTest::qWaitFor([&] { return dialog.ran && !form->RadioButton3->isChecked(); },
                                    60000));
            text = form->RichEdit1->toPlainText();
            tabGuessed = form->RadioButton2->isChecked();
            QVERIFY(reactivate(form));
            QVERIFY(pressToClose(QStringLiteral("Escape"), form));
            close.dismiss();
        });
        QVERIFY(!w.grid->ImportData());
        QVERIFY(steps.ran);
        QCOMPARE(title, QStringLiteral("Open datafile"));
        // The line ends arrive as plain \n, and the last one of the file leaves no empty line
        // behind.
        QCOMPARE(text, QString::fromUtf8("Café\tnaïve\n1\t2"));
        QVERIFY(tabGuessed);
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TestImportTableHand)
#include "tst_importtablehand.moc"
