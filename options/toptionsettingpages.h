#pragma once

#include "options/toptionspages.h"

#include <QLineEdit>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TAeroPanel;
class TOptionPageStartup;
class TOptionPagesOperation;
class TOptionPageQuickLocate;
class TSmootSwitch;

// The tray switch and the second-copy rule of the start-up page.
class TOptionsStartupFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TOptionsStartupFrame(QWidget *parent);
    void Translate();
    void btnEnableTrayClick();
    void cbMultipleInstancesClick();

    TAeroPanel *AeroPanel1;
    QLabel *Image2;
    QLabel *Label1;
    QLabel *Label2;
    TSmootSwitch *btnEnableTray;
    TAeroPanel *AeroPanel2;
    QLabel *Image3;
    QLabel *Label8;
    QLabel *Label9;
    QComboBox *cbMultipleInstances;
    TOptionPageStartup *Page = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

// How the program starts: tray mode ("TrayIcon" in the settings tree), what a second copy does and
// whether the splash shows (both in "Startup.xml", which the start-up code reads before the tree).
class TOptionPageStartup : public TOptionsPagesItem
{
    Q_OBJECT
public:
    explicit TOptionPageStartup(TOptionsPagesMain *owner);
    int GetButtons() override { return 2; }
    void CreateControls() override;
    void RefreshTexts() override;
    void ButtonClicked(int button) override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;

    bool TrayIcon() const { return fTrayIcon; }
    void SetTrayIcon(bool value);
    int MultipleInstances() const;
    void SetMultipleInstances(int value);
    TOptionsStartupFrame *Frame() const { return fFrame; }
    // The file's full name: "Startup.xml" in the settings folder.
    static QString StartupFileName();

private:
    TOptionsStartupFrame *fFrame = nullptr;
    bool fTrayIcon = false;
};

// Parallel operations, pin time, ignored files, the operation bar's start state, notification.
class TOptionPageOperationFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TOptionPageOperationFrame(QWidget *parent);
    void Translate();
    void LoadFromFiler(TTreeFilerNode &filer);
    void SaveToFiler(TTreeFilerNode &filer);
    void cbMaximumParallelProcessesClick();
    void SettingChange();

    QCheckBox *cbMaximumParallelProcesses;
    QLabel *lbMaximumParallelProcesses;
    QSpinBox *udMaximumParallelProcesses;
    QCheckBox *cbOperationPinTime;
    QLabel *lbOperationPinTime;
    QSpinBox *udOperationPinTime;
    QLabel *Label3;
    QLabel *Label1;
    QLineEdit *edIgnoreFiles;
    QLabel *Label2;
    QComboBox *cbDefaultStateOperationBar;
    QCheckBox *cbNotifyCompletion;
    TOptionPagesOperation *Page = nullptr;

private:
    bool loading() const;
};

class TOptionPagesOperation : public TOptionsPagesItem
{
    Q_OBJECT
public:
    explicit TOptionPagesOperation(TOptionsPagesMain *owner);
    int GetButtons() override { return 1; }
    void CreateControls() override;
    void ButtonClicked(int button) override;
    void RefreshTexts() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    TOptionPageOperationFrame *Frame() const { return fFrame; }

private:
    TOptionPageOperationFrame *fFrame = nullptr;
};

// Base of the three pages whose Options button opens a small frame and whose Reset restores the
// page's defaults (reported to close).
class TOptionPageFrameItem : public TOptionsPagesItem
{
    Q_OBJECT
public:
    explicit TOptionPageFrameItem(TOptionsPagesMain *owner);
    int GetButtons() override { return 5; }
    void ButtonClicked(int button) override;
    QWidget *FrameWidget() const { return fFrameWidget; }

protected:
    // Puts the frame, hidden, into the page.
    void SetFrame(QWidget *frame);
    virtual void ResetDefaults() {}

private:
    QWidget *fFrameWidget = nullptr;
};

// A field for a key combination: every key typed with a modifier stays in the field as its text,
// and none reaches a shortcut of the dialog or of the main window.
class THotKeyEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit THotKeyEdit(QWidget *parent);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

class TFramePanelQuickLocate : public QWidget
{
    Q_OBJECT
public:
    explicit TFramePanelQuickLocate(QWidget *parent);
    void btnSetClick();
    void btnCleanUpClick();

    THotKeyEdit *edShortCut;
    QPushButton *btnSet;
    QPushButton *btnCleanUp;
    QLabel *Label2;
    TOptionPageQuickLocate *Page = nullptr;
};

// The global hot key of quick access, and the clean-up of its index.
class TOptionPageQuickLocate : public TOptionPageFrameItem
{
    Q_OBJECT
public:
    explicit TOptionPageQuickLocate(TOptionsPagesMain *owner);
    void CreateControls() override;
    void RefreshTexts() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    TFramePanelQuickLocate *Frame() const { return fFrame; }
    // The key saved: the one loaded, or the last one Set registered or Reset restored.
    QString HotKey() const { return fHotKey; }
    void SetHotKey(const QString &value) { fHotKey = value; }

protected:
    void ResetDefaults() override;

private:
    TFramePanelQuickLocate *fFrame = nullptr;
    QString fHotKey;
};

class TFrameSync : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameSync(QWidget *parent);
    void Translate();

    QComboBox *cbSyncMode;
    QCheckBox *cbMatching;
    QCheckBox *cbSkipEmptyFolders;
    QCheckBox *cbUseFastCopy;
    TOptionsPagesItem *Page = nullptr;
};

// The modes the folder synchronisation starts with.
class TOptionPageSync : public TOptionPageFrameItem
{
    Q_OBJECT
public:
    explicit TOptionPageSync(TOptionsPagesMain *owner);
    void CreateControls() override;
    void RefreshTexts() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    TFrameSync *Frame() const { return fFrame; }

protected:
    void ResetDefaults() override;

private:
    TFrameSync *fFrame = nullptr;
};

class TFramePanelSearch : public QWidget
{
    Q_OBJECT
public:
    explicit TFramePanelSearch(QWidget *parent);

    QComboBox *cbDefaultMode;
    QCheckBox *cbRequireEnter;
    TOptionsPagesItem *Page = nullptr;
};

// The defaults of the file list's type-ahead search.
class TOptionPagePanelSearch : public TOptionPageFrameItem
{
    Q_OBJECT
public:
    explicit TOptionPagePanelSearch(TOptionsPagesMain *owner);
    void CreateControls() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    TFramePanelSearch *Frame() const { return fFrame; }

protected:
    void ResetDefaults() override;

private:
    TFramePanelSearch *fFrame = nullptr;
};
