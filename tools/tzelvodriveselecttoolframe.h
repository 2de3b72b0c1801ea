#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QKeyEvent;
class QListWidget;
class QListWidgetItem;
class TAeroPanel;
class TZelvoDriveSelectTool;
class TZelvoFile;

// The drive chooser's window: a list of large icons inside a bordered panel. Update reads the
// entries: the volumes of "Shell:/Computer" captioned as the drive toolbar captions them, then the
// tool's extra entries. The target, the entry holding the panel's folder (the longest mount point
// that leads its path), is selected and focused.
//
// Keys: Return chooses the selected entry; Esc closes; a letter chooses at once the one entry
// whose caption begins with it (ignoring case), and selects the next of several such entries;
// Shift with a letter does nothing. Hovering focuses the list when it lacks the focus without
// touching a selection made with the keys. Main thread only.
class TZelvoDriveSelectToolFrame : public QWidget
{
    Q_OBJECT

public:
    static constexpr int FrameHeight = 96;
    static constexpr int BorderWidth = 5;

    explicit TZelvoDriveSelectToolFrame(QWidget *owner = nullptr);
    ~TZelvoDriveSelectToolFrame() override;

    TZelvoDriveSelectTool *Tool() const { return fTool; }
    void SetTool(TZelvoDriveSelectTool *tool) { fTool = tool; }

    void Update();

    // The entries shown (copies), in list order, and their captions.
    int EntryCount() const { return int(fFiles.size()); }
    const TZelvoFile *Entry(int index) const;
    QString EntryCaption(int index) const;
    // The selected entry and the target; -1 when none.
    int SelectedIndex() const;
    int TargetIndex() const { return fTargetIndex; }

    // Chooses the selected entry (a click or Return); nothing without one.
    void ChooseSelected();

    TAeroPanel *AeroPanel1() const { return fAeroPanel1; }
    QListWidget *TntListView1() const { return fTntListView1; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The entry of a list item; -1 for none.
    int entryOf(const QListWidgetItem *item) const;
    void addEntry(std::unique_ptr<TZelvoFile> item, const QString &caption);
    // True when the key was the list's own (handled here).
    bool listKey(const QKeyEvent &key);
    void letterTyped(QChar letter);
    void focusChanged(QWidget *old, QWidget *now);
    void focusReturned();
    void hovered();
    bool pointerInside() const;

    TZelvoDriveSelectTool *fTool = nullptr;
    QMetaObject::Connection fFocusWatch;
    QPointer<QWidget> fWatchedPopup;
    std::vector<std::unique_ptr<TZelvoFile>> fFiles;
    QStringList fCaptions;
    int fTargetIndex = -1;
    TAeroPanel *fAeroPanel1 = nullptr;
    QListWidget *fTntListView1 = nullptr;
};
