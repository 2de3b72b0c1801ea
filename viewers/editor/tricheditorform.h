#pragma once

#include "viewers/editor/teditorpage.h"
#include "viewers/editor/tmarqueeprogressbar.h"

#include <QPointer>
#include <QTextEdit>
#include <QWidget>

class QCheckBox;
class QDialog;
class QLineEdit;
class QRadioButton;
class TRichEditToolbar;
class TRichFindReplaceDialog;
struct TTextSearchSettings;

// The rich-text control of the page: its copies carry RTF ("text/rtf") beside HTML and plain
// text, and it pastes RTF that comes without HTML.
class TRichEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit TRichEdit(QWidget *parent = nullptr);

signals:
    void EscapePressed();
    // Insert turned overwriting on or off.
    void OverwriteModeToggled();

protected:
    // The keys of the control's own actions (the formatting keys) come before its editing keys.
    bool event(QEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The search settings of the rich-text pages, one set for the whole run, apart from those the
// text pages share.
TTextSearchSettings &RichTextSearchSettings();

// The rich-text page of the editor window (kind ooRTF): RTF files under a formatting tool bar,
// read and written by the program's own RTF reader and writer. A ".doc" file is converted to RTF
// by LibreOffice, run headless as a process of its own, while a small dialog shows; the copy
// then opens as an untitled document and the ".doc" is never written. Main thread only.
class TRichEditorForm : public TEditorPage
{
    Q_OBJECT

public:
    explicit TRichEditorForm(QWidget *owner = nullptr);
    ~TRichEditorForm() override;

    TRichEditToolbar *fToolbar = nullptr;
    TRichEdit *Editor = nullptr;

    QPoint GetCaretPos() override;
    QString GetEditorState() override;
    bool GetModified() override;

    // Starts converting a Word document; the page shows it once the copy is made.
    void OpenWordFile(const QString &fileName);
    // The converted copy when a conversion has ended; empty otherwise.
    QString ConvertedFileName() const { return fConverted ? fDummyFileName : QString(); }
    // The progress dialog while a conversion runs.
    TMarqueeProgressBarDialog *ProgressDialog() const { return fMPBD; }
    // The control's own find-and-replace dialog, once opened.
    TRichFindReplaceDialog *FindReplaceDialog() const { return fFindDialog; }
    // The loaded file held text or pictures the page cannot show.
    bool IsLossy() const { return !fLossyFileName.isEmpty(); }

    void UpdateCaption() override;

signals:
    // A conversion ended: the copy is shown, or the page closes after telling why.
    void ConversionFinished(bool converted);
    // A conversion's progress dialog was made (before it shows).
    void ProgressDialogShown(TMarqueeProgressBarDialog *dialog);

protected:
    bool canRun(TCommand command) override;
    void run(TCommand command) override;
    bool loadContent(QString &error, bool &told) override;
    bool prepareSave() override;
    bool writeContent(const QString &fileName, QString &error, bool &cancelled) override;
    void contentWritten() override { fLossyFileName.clear(); }
    void setUnmodified() override;
    void pageClosing() override;

private:
    friend class TDocConversionQueue;
    void refreshState();
    // Shows the RTF document of bytes read from fileName.
    void showRtf(const QByteArray &bytes, const QString &fileName);
    bool loadRtf(const QString &fileName, QString &error);
    void showSearchDialog(bool replace);
    void showFindReplace();
    // The completion step: the converted copy (empty when the conversion failed, with why).
    void conversionDone(const QString &copy, const QString &error);
    void conversionStage(const QString &caption);

    QString fDummyFileName;
    // Also a child of the editor window, which may go first at the program's end.
    QPointer<TMarqueeProgressBarDialog> fMPBD;
    bool fConverted = false;
    QString fLossyFileName;
    QPointer<TRichFindReplaceDialog> fFindDialog;
};

// The control's find-and-replace dialog: modeless, one per page, preset from the rich-text search
// settings. It finds and replaces in the control by itself.
class TRichFindReplaceDialog : public QWidget
{
    Q_OBJECT

public:
    TRichFindReplaceDialog(QTextEdit *editor, QWidget *owner);

    void Preset(const QString &searchText, const QString &replaceText);
    // The next match from the caret in the chosen direction; false (and a beep) when none.
    bool FindNext();
    void Replace();
    // Every match, one undo step; the count replaced.
    int ReplaceAll();

    QLineEdit *FindWhat = nullptr;
    QLineEdit *ReplaceWith = nullptr;
    QCheckBox *MatchCase = nullptr;
    QCheckBox *WholeWord = nullptr;
    QRadioButton *Up = nullptr;
    QRadioButton *Down = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int findFlags() const;

    QPointer<QTextEdit> fEditor;
};
