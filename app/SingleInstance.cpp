#include "app/SingleInstance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include "core/Logging.h"

namespace tarnwick {

namespace {

// One line each way: the request, then the running process's acknowledgement.
constexpr char kRequest[] = "open-window\n";
constexpr char kAccepted[] = "ok\n";

// Between two looks at a folder whose holder has not started listening yet.
constexpr unsigned long kRetryPauseMs = 50;

QString canonicalFolder(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

QString unansweredText(const QString& folder, std::chrono::milliseconds waited) {
    return QStringLiteral(
               "Tarnwick is already running for the data folder %1, but it did not answer within "
               "%2 seconds. Close that Tarnwick or end its process, then try again.")
        .arg(QDir::toNativeSeparators(folder))
        .arg(static_cast<double>(waited.count()) / 1000.0);
}

}  // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent),
      folder_(dataFolder),
      name_(serverName(dataFolder)),
      lock_(lockFilePath(dataFolder)) {
    // Only a dead holder makes a lock stale, never its age: a process may run for weeks.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& dataFolder) {
    QByteArray key = QByteArray::number(static_cast<qulonglong>(::getuid()));
    key.append('\0');
    key.append(QFile::encodeName(canonicalFolder(dataFolder)));
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("tarnwick-") + QString::fromLatin1(hash.left(32));
}

QString SingleInstance::lockFilePath(const QString& dataFolder) {
    return dataFolder + QStringLiteral("/instance.lock");
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds answerWait) {
    QDir().mkpath(folder_);
    const QDeadlineTimer deadline(answerWait);
    for (;;) {
        switch (handOver(std::chrono::milliseconds(deadline.remainingTime()))) {
            case Handover::Accepted:
                qCInfo(lcUi).noquote()
                    << QStringLiteral("handed the launch to the running Tarnwick");
                return Role::Forwarded;
            case Handover::NoAnswer:
                errorText_ = unansweredText(folder_, answerWait);
                return Role::Unanswered;
            case Handover::NoServer:
                break;
        }
        // Nobody listens. Either no process holds the folder (or its holder died: the lock is
        // stale and taken over), or the holder is still starting up and will listen shortly.
        if (lock_.tryLock(0)) {
            listen();
            return Role::Primary;
        }
        if (deadline.hasExpired()) {
            errorText_ = unansweredText(folder_, answerWait);
            return Role::Unanswered;
        }
        QThread::msleep(kRetryPauseMs);
    }
}

SingleInstance::Handover SingleInstance::handOver(std::chrono::milliseconds wait) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(static_cast<int>(std::min<qint64>(wait.count(), 1000))))
        return Handover::NoServer;
    // Someone listens: from here on only its answer counts. A holder that closes the
    // connection unanswered is quitting; it releases the folder when it is gone.
    const QDeadlineTimer deadline(wait);
    const auto silence = [&socket] {
        return socket.state() == QLocalSocket::UnconnectedState ? Handover::NoServer
                                                                : Handover::NoAnswer;
    };
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return silence();
    QByteArray answer;
    while (!answer.endsWith('\n')) {
        if (deadline.hasExpired())
            return Handover::NoAnswer;
        if (!socket.bytesAvailable() &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return silence();
        answer.append(socket.readAll());
    }
    return answer == kAccepted ? Handover::Accepted : Handover::NoAnswer;
}

void SingleInstance::listen() {
    server_ = new QLocalServer(this);
    // Only this user may connect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket file left behind belongs to a process that is gone.
    QLocalServer::removeServer(name_);
    if (!server_->listen(name_)) {
        qCWarning(lcUi).noquote() << QStringLiteral("cannot listen for later launches on %1: %2")
                                         .arg(name_, server_->errorString());
        delete server_;
        server_ = nullptr;
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::serveConnection);
}

void SingleInstance::stopListening() {
    delete server_;
    server_ = nullptr;
}

void SingleInstance::serveConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray request = socket->readLine();
            if (request == kRequest) {
                socket->write(kAccepted);
                Q_EMIT windowRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

}  // namespace tarnwick
