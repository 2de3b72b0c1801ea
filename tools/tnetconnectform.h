#pragma once

#include "foundation/itranslatable.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class TAeroButton;
class TAeroPanel;
class TTreeFilerNode;

// One saved network connection. Share is the remote path as typed ("\\server\share",
// "//server/share", "smb://server/share", "host:/export"); Drive is kept as it was read (there
// are no drive letters here); a User or Password of "-" means none.
class TShare
{
public:
    QString Description;
    QString Group;
    QString Share;
    QString User;
    QString Password;
    QString Drive;
    bool Reconnect = false;
};

// The saved connections of a "NetConnect" settings node, in the order they were written.
QList<TShare> ReadSavedShares(TTreeFilerNode &node);

// The dialog for one entry.
class TNetConnectEdit : public QDialog, public ITranslatable
{
    Q_OBJECT
public:
    explicit TNetConnectEdit(QWidget *parent = nullptr);
    bool Execute();
    void Translate() override;

    QString Description() const;
    void SetDescription(const QString &value);
    QString Share() const;
    void SetShare(const QString &value);
    QString UserName() const;
    void SetUserName(const QString &value);
    QString Password() const;
    void SetPassword(const QString &value);
    QString Group() const;
    void SetGroup(const QString &value);
    bool Reconnect() const;
    void SetReconnect(bool value);

    QLineEdit *edDescription = nullptr;
    QLineEdit *edShare = nullptr;
    QLineEdit *edUserName = nullptr;
    QLineEdit *edPassword = nullptr;
    QLineEdit *edGroup = nullptr;
    QCheckBox *cbReconnect = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    QLabel *Label7 = nullptr, *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr,
           *Label5 = nullptr;
};

// The network connection window: the saved shares by group, which of them are connected now
// (and the folder where each is reachable), connecting and disconnecting one share or a group
// through gio, and adding, editing and deleting entries. The entries live in the settings node
// "NetConnect"; the caller reads them in, runs the window and writes them back, whatever closed
// it.
class TNetConnectForm : public QDialog, public ITranslatable
{
    Q_OBJECT
public:
    explicit TNetConnectForm(QWidget *parent = nullptr);
    ~TNetConnectForm() override;

    void ReadFromFiler(TTreeFilerNode &node);
    void WriteToFiler(TTreeFilerNode &node);
    bool Execute();
    void Translate() override;

    // Reads the connection states again.
    void CheckDrives();
    // Connects (connect true) or disconnects the item's share when its state is the other;
    // answers whether the state was changed. doCheckDrives reads the states afterwards.
    bool ConnectItem(QTreeWidgetItem *item, bool connect, bool doCheckDrives);
    // The group of the selected share connected, or disconnected, as the selected share is not
    // or is.
    void ConnectGroup(bool connect);
    void AddConnection();
    void EditConnection();
    void DeleteConnections();
    // The shares in list order, and their items.
    QList<TShare *> Shares() const;
    QTreeWidgetItem *ItemOf(const TShare *share) const;
    bool IsConnected(const TShare *share) const;
    QString ConnectedAt(const TShare *share) const;
    // The three delete questions, for tests: nothing selected, one, several.
    static QString DeleteQuestion(int count, const QString &caption);

    // The mount table read for shares the system mounted; tests point it elsewhere.
    static void SetMountInfoFile(const QString &file);

    QTreeWidget *ListView1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    TAeroPanel *AeroPanel1 = nullptr;
    TAeroPanel *AeroPanel2 = nullptr;
    TAeroButton *AeroButton1 = nullptr;
    TAeroButton *AeroButton2 = nullptr;
    TAeroButton *AeroButton3 = nullptr;
    TAeroButton *btnConnect = nullptr;
    TAeroButton *btnConnectGroup = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Edit1 = nullptr, *Addconnection1 = nullptr, *Deleteconnection1 = nullptr,
            *Connectgroup1 = nullptr, *Disconnectgroup1 = nullptr;

protected:
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    struct TEntry
    {
        std::unique_ptr<TShare> Share;
        bool Connected = false;
        QString Where;
    };
    void RebuildList(const TShare *select);
    void ListView1Click();
    TEntry *entryOf(QTreeWidgetItem *item) const;
    TEntry *selectedEntry() const;
    bool editShare(TShare &share, bool isNew);

    std::vector<std::unique_ptr<TEntry>> fEntries;
    QStringList fGroups;
    int idxAddNetwork = -1;
    int idxDelNetwork = -1;
};

// Ctrl+N: the window over the settings' node "NetConnect", which gets the entries back however
// the window was closed.
void ShowNetConnect(TTreeFilerNode &settings);
