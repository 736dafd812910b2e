/*
 * Lets a second start of the program pass its file arguments to one that is already running, over
 * a local socket. The sender runs AbsoluteArguments, then HandOverToRunningInstance, which writes
 * a 4-byte big-endian length followed by a QDataStream holding the magic number and the path list,
 * and then waits for one acknowledge byte. TInstanceServer listens on the path from
 * InstanceSocketPath and buffers each connection until a whole frame has arrived. It then checks
 * the magic, replies, and emits HandOverReceived with the absolute paths.
 */
#include "shell/app/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace quillet {
namespace {

constexpr quint32 kMagic = 0x514C4831; // "QLH1"
// This single byte is the only reply, and the sender accepts the hand-over only when it gets
// exactly this byte.
constexpr char kAcknowledge = char(0xFF);
// A hand-over is a list of paths; anything bigger is not ours.
constexpr qint64 kMaxMessage = 4 * 1024 * 1024;

// The options QApplication reads for itself (with one or two leading dashes, a value after a space
// or an '='); none of them, nor their values, names a file.
struct QtOption {
    const char* name;
    bool takesValue;
};
// Each entry names an option without dashes; takesValue tells whether the next argument belongs to
// it.
constexpr QtOption kQtOptions[] = {
    {"platform", true},  {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"style", true},     {"stylesheet", true},         {"session", true},       {"display", true},
    {"name", true},      {"title", true},              {"geometry", true},      {"qwindowgeometry", true},
    {"qwindowicon", true}, {"qwindowtitle", true},     {"qmljsdebugger", true}, {"reverse", false},
    {"widgetcount", false}, {"nograb", false},         {"dograb", false},       {"sync", false},
};
static_assert(std::size(kQtOptions) == 20);

// Returns the matching option or null, and valueAttached tells whether the value came after '='.
// For example, "--style=fusion" matches style with valueAttached true, while "-style" gives false,
// so the next argument is its value.
const QtOption* QtOptionOf(const QString& argument, bool& valueAttached) {
    if (!argument.startsWith('-')) return nullptr;
    QString name = argument.mid(argument.startsWith("--") ? 2 : 1);
    valueAttached = name.contains('=');
    name = name.section('=', 0, 0);
    for (const QtOption& option : kQtOptions)
        if (name == QLatin1String(option.name)) return &option;
    return nullptr;
}

} // namespace

QString InstanceSocketPath() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder is used only when it exists as a directory.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime + "/quillet-instance";
    // No runtime folder: a private folder under /tmp, refused when someone else owns it.
    QString folder = QDir::tempPath() + QString("/quillet-%1").arg(getuid());
    QByteArray native = QFile::encodeName(folder);
    // The mkdir result is ignored; the lstat checks below decide whether the folder can be used,
    // whether it was just made or already existed.
    mkdir(native.constData(), 0700);
    struct stat st {};
    // An empty path is returned unless the entry is a real directory and not a symlink (lstat), is
    // owned by this user, and has no group or other permission bits.
    if (lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 0077) != 0)
        return {};
    return folder + "/instance";
}

QStringList AbsoluteArguments(const QStringList& arguments) {
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        bool valueAttached = false;
        if (const QtOption* option = QtOptionOf(a, valueAttached)) {
            // An option's separate value is skipped as well, so "-style fusion" drops both
            // arguments.
            if (option->takesValue && !valueAttached) ++i;
            continue;
        }
        // Empty arguments are dropped; every other argument is made absolute against the current
        // folder, so "a.png" in /work becomes /work/a.png.
        if (!a.isEmpty()) out << QFileInfo(a).absoluteFilePath();
    }
    return out;
}

// Returns true only when the receiver acknowledged. An empty socket path, no server, any timeout
// or a wrong reply byte gives false.
bool HandOverToRunningInstance(const QString& socketPath, const QStringList& files, int timeoutMs) {
    if (socketPath.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) return false;
    // The message is built on its own so that its byte size can be written as the length prefix
    // ahead of it.
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out << kMagic << files;
    }
    QByteArray framed;
    {
        QDataStream out(&framed, QIODevice::WriteOnly);
        out << quint32(message.size());
    }
    framed += message;
    socket.write(framed);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // Waits until the one reply byte has arrived, and each wait can time out separately.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    char reply = 0;
    return socket.getChar(&reply) && reply == kAcknowledge;
}

TInstanceServer::TInstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    // UserAccessOption limits access to the socket to the current user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &TInstanceServer::OnConnection);
}

TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::Listen(const QString& socketPath) {
    if (socketPath.isEmpty()) return false;
    // listen() would silently take over the name from a live editor: ask first whether one answers.
    {
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        if (probe.waitForConnected(500)) return false;
    }
    if (server_->listen(socketPath)) return true;
    // Any error other than "address in use" gives up without touching the socket file.
    if (server_->serverError() != QAbstractSocket::AddressInUseError) return false;
    // Nobody answered on the socket file: it is left over from a crash.
    QLocalServer::removeServer(socketPath);
    return server_->listen(socketPath);
}

void TInstanceServer::OnConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Each socket deletes itself once the sender disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        // Data that is already buffered is handled at once rather than left for a later readyRead.
        if (socket->bytesAvailable() > 0) OnReadable(socket);
    }
}

void TInstanceServer::OnReadable(QLocalSocket* socket) {
    // peek reads the length without consuming it, so an incomplete frame stays buffered and the
    // next readyRead starts again from the same point.
    if (socket->bytesAvailable() < 4) return;
    QByteArray head = socket->peek(4);
    quint32 size = 0;
    {
        QDataStream in(head);
        in >> size;
    }
    // A length above 4 MiB aborts the connection instead of waiting for that much data.
    if (qint64(size) > kMaxMessage) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < 4 + qint64(size)) return;
    socket->read(4);
    QByteArray message = socket->read(size);
    QDataStream in(message);
    quint32 magic = 0;
    QStringList files;
    in >> magic >> files;
    // A wrong magic, or a list that fails to decode, aborts the connection without acknowledging,
    // so the sender reports failure.
    if (magic != kMagic || in.status() != QDataStream::Ok) {
        socket->abort();
        return;
    }
    // Relative names would resolve against our folder, not the sender's: the sender makes them absolute.
    QStringList absolute;
    for (const QString& f : files)
        if (QFileInfo(f).isAbsolute()) absolute << f;
    files = absolute;
    // The acknowledge is sent and the connection closed before the signal, so the sender is
    // released whatever the handlers do.
    socket->putChar(kAcknowledge);
    socket->flush();
    socket->disconnectFromServer();
    emit HandOverReceived(files);
}

} // namespace quillet
