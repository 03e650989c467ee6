#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class QLocalServer;

namespace tarnwick {

// Makes one process per user and data folder. Each window's store keeps the data folder's
// collections in memory and rewrites whole files from them, so two processes over one folder
// would overwrite each other's changes; instead, a later launch hands its request for a window
// to the process that is already running and leaves.
//
// The running process holds a lock file in the data folder and listens on a local socket named
// after the user and the folder's canonical path, so launches over different folders never meet.
// The lock settles two launches racing for the same folder; a lock left by a process that has
// died is taken over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        // This process runs the application for the folder; windowRequested() reports later
        // launches.
        Primary,
        // The running process accepted the request for a window; this one should exit.
        Forwarded,
        // Another process holds the folder but did not answer in time; errorText() says so.
        Unanswered,
    };

    static constexpr std::chrono::milliseconds kDefaultAnswerWait{5000};

    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running process for the folder or hands the request over, waiting at most
    // `answerWait` for a process that holds the folder to answer. The lock is kept for the
    // life of this object.
    Role claim(std::chrono::milliseconds answerWait = kDefaultAnswerWait);

    // Takes no more window requests while keeping the folder: for a process that is quitting.
    // A launch that comes now waits until this process is gone, then runs in its place.
    void stopListening();

    // The sentence for the user after Role::Unanswered.
    QString errorText() const { return errorText_; }

    // The local socket name for a folder (a hash of the user and the canonical path).
    static QString serverName(const QString& dataFolder);
    // The lock file inside a folder.
    static QString lockFilePath(const QString& dataFolder);

Q_SIGNALS:
    // A later launch asked for a new window.
    void windowRequested();

private:
    enum class Handover { Accepted, NoServer, NoAnswer };
    Handover handOver(std::chrono::milliseconds wait);
    // Listens for later launches; without the socket they cannot reach this process and say so
    // themselves, so a failure is only logged.
    void listen();
    void serveConnection();

    QString folder_;
    QString name_;
    QLockFile lock_;
    QLocalServer* server_ = nullptr;
    QString errorText_;
};

}  // namespace tarnwick
