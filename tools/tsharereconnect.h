#pragma once

#include "tools/tnetconnectform.h"

#include <QList>
#include <QObject>
#include <QString>

// Mounts again through gio the saved shares marked "reconnect at log-in", away from the main
// thread (a server that does not answer holds gio up to its time limit), one after the other.
// Shares already connected, through gio or by the system, are left alone. Each failure is told
// by Failed, the end by Finished, both on the main thread; nothing is told once the object is
// gone. Main thread only.
class TShareReconnect : public QObject
{
    Q_OBJECT

public:
    explicit TShareReconnect(QObject *parent = nullptr);

    // Starts on the saved shares of a "NetConnect" node: those marked to reconnect. The node is
    // read here; the mounting goes on in the background.
    void Start(TTreeFilerNode &netConnect);
    void Start(const QList<TShare> &shares);
    bool Running() const { return fRunning; }

    // The status-line text of a share that could not be mounted.
    static QString FailureText(const TShare &share, const QString &error);

    // The mount table read for shares the system mounted; tests point it elsewhere.
    static void SetMountInfoFile(const QString &file);

Q_SIGNALS:
    void Failed(const QString &text);
    // connected: how many shares were mounted now.
    void Finished(int connected);

private:
    bool fRunning = false;
};
