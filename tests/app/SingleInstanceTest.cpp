// Launches as real processes over real data folders: one process per user and data folder, the
// window request of a later launch handed to it, a dead holder's lock taken over, a holder that
// does not answer reported without touching the files, and quitting on a termination signal.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "QtTestSupport.h"
#include "app/SingleInstance.h"

namespace tarnwick {
namespace {

using testing::spinUntil;

// Generous caps that only keep a fault from hanging the run; nothing here is timed.
constexpr int kProcessCapMs = 60'000;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList profileNames(const QString& folder) {
    QStringList names;
    const QJsonArray profiles =
        QJsonDocument::fromJson(readAll(folder + QStringLiteral("/connections.json"))).array();
    for (const QJsonValue& p : profiles)
        names.append(p.toObject().value(QStringLiteral("name")).toString());
    names.sort();
    return names;
}

struct Launched {
    std::unique_ptr<QProcess> process;
    QString out;
    QString err;
    int exitCode = -1;
};

class Launches : public ::testing::Test {
protected:
    // The data folder of a data home (what AppStore uses under XDG_DATA_HOME).
    static QString folderOf(const QString& dataHome) {
        return dataHome + QStringLiteral("/Tarnwick");
    }

    QString newDataHome() {
        homes_.push_back(std::make_unique<QTemporaryDir>());
        EXPECT_TRUE(homes_.back()->isValid());
        return homes_.back()->path();
    }

    std::unique_ptr<QProcess> start(const QString& program, const QString& dataHome,
                                    const QList<QPair<QString, QString>>& extra = {}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dataHome + QStringLiteral("/config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Nothing may leave the machine.
        env.insert(QStringLiteral("AWS_ENDPOINT_URL_RDS_DATA"),
                   QStringLiteral("http://127.0.0.1:9"));
        for (const auto& [name, value] : extra)
            env.insert(name, value);
        p->setProcessEnvironment(env);
        p->start(program, {});
        EXPECT_TRUE(p->waitForStarted()) << program.toStdString();
        return p;
    }

    std::unique_ptr<QProcess> startProbe(const QString& dataHome,
                                         const QList<QPair<QString, QString>>& extra = {}) {
        return start(QStringLiteral(TARNWICK_PROBE), dataHome, extra);
    }

    static Launched finish(std::unique_ptr<QProcess> p) {
        Launched l;
        if (p->state() != QProcess::NotRunning) {
            EXPECT_TRUE(p->waitForFinished(kProcessCapMs)) << "the launch did not end";
        }
        l.out = QString::fromUtf8(p->readAllStandardOutput());
        l.err = QString::fromUtf8(p->readAllStandardError());
        l.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        l.process = std::move(p);
        return l;
    }

private:
    std::vector<std::unique_ptr<QTemporaryDir>> homes_;
};

// Two launches at the same moment over one folder: one process runs both windows, the other
// hands over and exits 0, and the profiles added in both windows are all in the file.
TEST_F(Launches, TwoAtOnceOverOneFolderMakeOneProcessWithTwoWindows) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString home = newDataHome();
        const QList<QPair<QString, QString>> twoWindows{{"PROBE_WINDOWS", "2"}};
        auto first = startProbe(home, twoWindows);
        auto second = startProbe(home, twoWindows);
        const Launched a = finish(std::move(first));
        const Launched b = finish(std::move(second));
        EXPECT_EQ(a.exitCode, 0) << a.err.toStdString();
        EXPECT_EQ(b.exitCode, 0) << b.err.toStdString();

        const QStringList reports{a.out.trimmed().split('\n').last(),
                                  b.out.trimmed().split('\n').last()};
        EXPECT_EQ(reports.count(QStringLiteral("ran windows=2")), 1)
            << reports.join(" | ").toStdString();
        EXPECT_EQ(reports.count(QStringLiteral("handed over")), 1)
            << reports.join(" | ").toStdString();
        EXPECT_EQ(profileNames(folderOf(home)).size(), 2)
            << profileNames(folderOf(home)).join(", ").toStdString();
    }
}

// Different data folders never meet: each launch runs its own process and keeps its own file.
TEST_F(Launches, DifferentFoldersRunSeparately) {
    const QString homeA = newDataHome();
    const QString homeB = newDataHome();
    EXPECT_NE(SingleInstance::serverName(folderOf(homeA)),
              SingleInstance::serverName(folderOf(homeB)));
    auto a = startProbe(homeA);
    auto b = startProbe(homeB);
    for (const Launched& l : {finish(std::move(a)), finish(std::move(b))}) {
        EXPECT_EQ(l.exitCode, 0) << l.err.toStdString();
        EXPECT_TRUE(l.out.endsWith(QStringLiteral("ran windows=1\n"))) << l.out.toStdString();
    }
    EXPECT_EQ(profileNames(folderOf(homeA)).size(), 1);
    EXPECT_EQ(profileNames(folderOf(homeB)).size(), 1);
}

// A folder spelled through a symbolic link is the same folder.
TEST_F(Launches, TheFolderIsKnownByItsCanonicalPath) {
    const QString home = newDataHome();
    QDir().mkpath(folderOf(home));
    const QString link = newDataHome() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(folderOf(home), link));
    EXPECT_EQ(SingleInstance::serverName(link), SingleInstance::serverName(folderOf(home)));
}

// A process that died holding the folder left its lock and its socket file: the next launch
// takes both over and runs.
TEST_F(Launches, ALockLeftByADeadProcessIsTakenOver) {
    const QString home = newDataHome();
    const QString folder = folderOf(home);
    QDir().mkpath(folder);
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    {
        QFile lock(SingleInstance::lockFilePath(folder));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(deadPid) + "\ntarnwick\n" +
                   QSysInfo::machineHostName().toUtf8() + "\n");
    }
    const QString socketFile =
        QDir::tempPath() + QLatin1Char('/') + SingleInstance::serverName(folder);
    {
        QFile stale(socketFile);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }

    const Launched l = finish(startProbe(home));
    EXPECT_EQ(l.exitCode, 0) << l.err.toStdString();
    EXPECT_TRUE(l.out.endsWith(QStringLiteral("ran windows=1\n"))) << l.out.toStdString();
    EXPECT_EQ(profileNames(folder).size(), 1);
    QFile::remove(socketFile);
}

// Someone holds the folder but does not answer: the launch says so on stderr and in a dialog,
// exits non-zero and leaves the files alone.
TEST_F(Launches, AHolderThatDoesNotAnswerIsReportedAndTheFilesStayAsTheyWere) {
    enum class Holder { LockOnly, ServerThatNeverAnswers };
    for (const Holder holder : {Holder::LockOnly, Holder::ServerThatNeverAnswers}) {
        SCOPED_TRACE(holder == Holder::LockOnly ? "lock only" : "silent server");
        const QString home = newDataHome();
        const QString folder = folderOf(home);
        QDir().mkpath(folder);
        const QByteArray before = R"([{"id":"0E6A4C7B-5A54-4D4E-9C1B-2D1C1C0F6B11","name":"Kept",)"
                                  R"("region":"eu-west-1","clusterArn":"c","secretArn":"s",)"
                                  R"("database":"d","accessKeyId":"a","colorName":"teal"}])";
        {
            QFile f(folder + QStringLiteral("/connections.json"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        // This test process is the live holder.
        QLockFile lock(SingleInstance::lockFilePath(folder));
        ASSERT_TRUE(lock.tryLock(0));
        QLocalServer silent;
        if (holder == Holder::ServerThatNeverAnswers) {
            QLocalServer::removeServer(SingleInstance::serverName(folder));
            ASSERT_TRUE(silent.listen(SingleInstance::serverName(folder)));
        }

        auto p = startProbe(home, {{"PROBE_ANSWER_WAIT_MS", "1500"}});
        // The silent server takes the connection (the event loop runs) and never replies.
        ASSERT_TRUE(spinUntil([&] { return p->state() == QProcess::NotRunning; }));
        const Launched l = finish(std::move(p));
        EXPECT_NE(l.exitCode, 0);
        EXPECT_TRUE(l.err.contains(QStringLiteral("did not answer"))) << l.err.toStdString();
        EXPECT_TRUE(l.out.contains(QStringLiteral("dialog: Tarnwick is already running")))
            << l.out.toStdString();
        EXPECT_TRUE(l.out.endsWith(QStringLiteral("handed over\n")) ||
                    !l.out.contains(QStringLiteral("ran windows")))
            << l.out.toStdString();
        EXPECT_EQ(readAll(folder + QStringLiteral("/connections.json")), before);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"connections.json", "instance.lock"}));
    }
}

// A launch that comes while the running process is quitting (no longer taking requests, or
// closing connections unanswered, but still holding the folder) waits for it to be gone and
// then runs in its place, rather than being told that a window opened that vanishes at once.
TEST_F(Launches, ALaunchDuringQuitWaitsForTheFolderAndThenRuns) {
    enum class Quitting { StoppedListening, ClosesConnectionsUnanswered };
    for (const Quitting how : {Quitting::StoppedListening, Quitting::ClosesConnectionsUnanswered}) {
        SCOPED_TRACE(how == Quitting::StoppedListening ? "stopped listening" : "closes unanswered");
        const QString folder = folderOf(newDataHome());
        auto running = std::make_unique<SingleInstance>(folder);
        ASSERT_EQ(running->claim(), SingleInstance::Role::Primary);
        QLocalServer closing;
        running->stopListening();
        if (how == Quitting::ClosesConnectionsUnanswered) {
            ASSERT_TRUE(closing.listen(SingleInstance::serverName(folder)));
            QObject::connect(&closing, &QLocalServer::newConnection, [&closing] {
                while (QLocalSocket* s = closing.nextPendingConnection())
                    s->abort();
            });
        }

        std::atomic<int> role{-1};
        std::unique_ptr<QThread> later(QThread::create([&] {
            SingleInstance launch(folder);
            role = static_cast<int>(launch.claim(std::chrono::milliseconds(20'000)));
        }));
        later->start();
        // While the folder is held the launch keeps waiting (and is turned away unanswered).
        const QDeadlineTimer holding(400);
        spinUntil([&] { return holding.hasExpired(); });
        EXPECT_EQ(role.load(), -1) << "the launch did not wait for the quitting process";
        closing.close();
        running.reset();  // the process is gone: the folder is free
        spinUntil([&] { return role.load() != -1; });
        later->wait();
        EXPECT_EQ(role.load(), static_cast<int>(SingleInstance::Role::Primary));
    }
}

// The real program, asked to quit by the session (SIGTERM), closes its window as Quit does and
// ends with status 0; the window's place is kept for the next start.
TEST_F(Launches, TheProgramEndsWhenTheSessionAsksItToQuit) {
    const QString home = newDataHome();
    auto p = start(QStringLiteral(TARNWICK_PROGRAM), home);
    const QString socketFile =
        QDir::tempPath() + QLatin1Char('/') + SingleInstance::serverName(folderOf(home));
    ASSERT_TRUE(
        spinUntil([&] { return QFile::exists(socketFile) || p->state() == QProcess::NotRunning; }));
    ASSERT_EQ(p->state(), QProcess::Running) << p->readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    const Launched l = finish(std::move(p));
    EXPECT_EQ(l.exitCode, 0) << l.err.toStdString();
    const QSettings kept(home + QStringLiteral("/config/Tarnwick/Tarnwick.conf"),
                         QSettings::IniFormat);
    EXPECT_TRUE(kept.value(QStringLiteral("window/geometry")).toRect().isValid());
}

}  // namespace
}  // namespace tarnwick
