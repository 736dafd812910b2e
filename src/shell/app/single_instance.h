// One editor per user: a second start hands its files to the running editor over a local socket that
// only the same user can reach, then ends.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace quillet {

// The per-user socket: in XDG_RUNTIME_DIR (private to the user) when set, else in a 0700 folder of
// our own under the temporary folder. Empty when no safe place exists.
QString InstanceSocketPath();

// The command-line arguments as absolute paths, resolved against the current folder; Qt's own
// options (-platform, -style…) and their values are left out.
QStringList AbsoluteArguments(const QStringList& arguments);

// Sends `files` (possibly none: then the running editor only comes to the front). True when a running
// editor confirmed; false when none answered, and this process should start normally.
bool HandOverToRunningInstance(const QString& socketPath, const QStringList& files, int timeoutMs = 3000);

class TInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit TInstanceServer(QObject* parent = nullptr);
    ~TInstanceServer() override;
    // Starts listening; replaces a stale socket file that nobody answers on. False when another
    // editor is listening or the socket cannot be created.
    bool Listen(const QString& socketPath);

signals:
    // A hand-over arrived (the list may be empty: just raise the window).
    void HandOverReceived(const QStringList& files);

private:
    void OnConnection();
    void OnReadable(QLocalSocket* socket);
    QLocalServer* server_;
};

} // namespace quillet
