#pragma once

#include "viewers/editor/teditorpage.h"

#include <QByteArray>
#include <QWidget>

#include <atomic>
#include <functional>
#include <utility>

class QMenu;
class THexEditor;
struct TTextSearchSettings;

// The hex page of the editor window (kind ooHex, and ooAuto / ooAutoText for content that is not
// text): one hex control that edits one file, or the local copy of an item that lives elsewhere
// (put back after saving). Loading, saving and long searches run on a worker with a box that
// offers Cancel after half a second; a cancelled load opens nothing, a cancelled save leaves the
// file as it was and the page modified. A file that cannot be opened for writing, or one opened
// for viewing, is a read-only view: nothing in it changes. Main thread only.
class THexEditorForm : public TEditorPage
{
    Q_OBJECT

public:
    explicit THexEditorForm(QWidget *owner = nullptr);
    ~THexEditorForm() override;

    THexEditor *HexEditor1 = nullptr;
    QMenu *pmnuEditor = nullptr;

    QPoint GetCaretPos() override { return {-1, -1}; }
    QString GetEditorState() override;
    bool GetModified() override;
    void ShowSearchDialog(bool replace);
    // Searches the hex pages' search text from after the last match (backwards: from before the
    // selection); with replace, offers each match for replacing.
    void DoSearch(bool replace, bool backwards = false);

    // The search settings all hex pages share for the run.
    static TTextSearchSettings &HexSearchSettings();
    // Work beyond this many bytes runs on a worker with the box.
    static constexpr qint64 kWorkerThreshold = 1 << 20;

protected:
    // No clipboard: delete, select all, undo and the searches.
    bool canRun(TCommand command) override;
    void run(TCommand command) override;
    bool loadContent(QString &error, bool &told) override;
    bool writeContent(const QString &fileName, QString &error, bool &cancelled) override;
    void setUnmodified() override;

private:
    void refreshState();
    // Runs job on a worker with the box when large, else here; false when it failed or the user
    // cancelled (cancelled set then).
    bool runJob(bool large,
                const std::function<bool(const std::atomic_bool &cancel)> &job,
                bool *cancelled = nullptr);
    qint64 find(const QByteArray &pattern, qint64 start, bool ignoreCase, bool backwards);

    bool fSearchFromCaret = false;
    // The history's length and the size at the last state, to tell an edit from a move.
    std::pair<int, qint64> fEdits{0, 0};
    // The last match, so that the next search starts after it: its first byte and length.
    qint64 fLastMatch = -1;
    qint64 fLastLength = 0;
};
