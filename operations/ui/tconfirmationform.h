#pragma once

#include "filesystem/zelvofiletypes.h"
#include "foundation/itranslatable.h"

#include <QDialog>
#include <QList>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class TZelvoFile;

// The one modal dialog in which a file operation asks about a single item: overwrite, delete,
// trash, delete a protected item, go on without enough space or with a size the destination may
// not take, accept a path that is too long, skip a folder that would move into itself. It shows
// the item concerned (and the second one where there is one) with picture, name, type, size, date
// and folder, and offers the answers the caller allows: a group for this case, a group for the
// same questions later, rename and cancel; disabled answers stay visible. It carries the process's
// "show the log afterwards" check box.
//
// One form per question: ShowConfirmation makes it, shows it modally and frees it. Main thread.
// The components carry object names ("btnYes", "pnlTarget", ...) that tests find them by.
class TConfirmationForm : public QDialog, public ITranslatable
{
    Q_OBJECT

public:
    // TntFormCreate: registers for translation (translating at once) and, with the setting
    // "ConfirmationYesToAllDefault", swaps the two answer groups.
    explicit TConfirmationForm(QWidget *parent = nullptr);
    // FormDestroy: unregisters.
    ~TConfirmationForm() override;

    void Translate() override;

    // Builds the dialog for one question (everything ShowConfirmation does before showing it).
    // Raises EZelvoFileException "Source must be assigned in Confirmation" for a space or size
    // question without source.
    void Prepare(TConfirmationType confirmationType,
                 TZelvoFile *destinationfile,
                 TZelvoFile *sourcefile,
                 const bool *showLog,
                 TZelvoOperationType operationType,
                 TConfirmationResults confirmations);
    // The answer of the closed dialog: the button pressed (Esc is btnNo); crAbort for any other way
    // of closing.
    TConfirmationResult Answer() const { return fAnswer; }
    bool ShowLogChecked() const;

    // Gives every control a distinct "&" key: first the preferred letter (0: none) where the
    // caption holds it and it is still free, then the first free character of the caption that is
    // not one of "0.123456789 -_". Letters compare ignoring case.
    static void AssignAccelerators(const QList<QAbstractButton *> &controls,
                                   const QString &preferredLetters);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct TItemPanel
    {
        QFrame *panel = nullptr;
        QLabel *icon = nullptr;
        QLabel *name = nullptr;     // Label1, bold
        QLabel *type = nullptr;     // Label1a, right after the name
        QLabel *sizeDate = nullptr; // Label2
        QLabel *folder = nullptr;   // Label3
    };

    void createComponents();
    TItemPanel createItemPanel(const QString &prefix, int top);
    void answerWith(TConfirmationResult answer);
    // The item's picture, name, type, size-and-date line and folder line.
    void showItem(TItemPanel &panel, TZelvoFile *item);
    void showNameAndType(TItemPanel &panel, TZelvoFile *item, const QString &typeText);
    void placeTypeAfterName(TItemPanel &panel);
    void layoutMoveQuestion();
    void cutBelowTarget();
    void setHeadingIcon(const QString &iconName);

    QWidget *fHeading = nullptr;
    QLabel *fHeadingIcon = nullptr;
    QLabel *fHeadingText = nullptr;
    QLabel *fInformationExLabel = nullptr;
    TItemPanel fTarget;
    QLabel *fSourceInfoLabel = nullptr;
    TItemPanel fSource;
    QLabel *fLbQuestion = nullptr;
    QFrame *fPanel1 = nullptr;
    QLabel *fLbThisCase = nullptr;
    QPushButton *fBtnYes = nullptr;
    QPushButton *fBtnNo = nullptr;
    QFrame *fBevel1 = nullptr;
    QLabel *fTntLabel1 = nullptr;
    QPushButton *fBtnYesToAll = nullptr;
    QPushButton *fBtnNoToAll = nullptr;
    QFrame *fBevel2 = nullptr;
    QPushButton *fBtnRename = nullptr;
    QPushButton *fBtnAbort = nullptr;
    QCheckBox *fCbShowLogAfterOperations = nullptr;
    TConfirmationResult fAnswer = crAbort;
    bool fAnswered = false;
};

// Asks the question modally and answers it (see TConfirmationForm). showLog, when given, starts
// the check box and receives its state. Main thread.
TConfirmationResult ShowConfirmation(TConfirmationType confirmationType,
                                     TZelvoFile *destinationfile,
                                     TZelvoFile *sourcefile,
                                     bool *showLog,
                                     TZelvoOperationType operationType,
                                     TConfirmationResults confirmations);

// Makes ShowConfirmation the operations engine's confirmation dialog (module registration).
void RegisterConfirmationForm();
