#pragma once

// Small helpers shared by the Qt test suites: readable failure messages for Qt's types, and
// ways to let the event loop run until something holds.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QString>
#include <QThread>
#include <ostream>
#include <string>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << '"' << b.toStdString() << '"';
}

namespace tarnwick::testing {

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

inline std::string utf8(const QString& s) {
    return s.toStdString();
}

// Runs the event loop until `done` holds, deleting what was deleted later as the application's
// own loop would. The cap only keeps a broken build from hanging the run; nothing is measured.
template <typename Predicate>
bool spinUntil(Predicate done) {
    const QDeadlineTimer cap(120'000);
    while (!done() && !cap.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!done())
            QThread::msleep(1);
    }
    return done();
}

// Lets posted events (deferred deletes, layout requests) run.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace tarnwick::testing
