// A child process for the store and keyring suites.
//
//   core_store_helper rewrite-drafts
//       Rewrites "drafts.json" through an AppStore in an endless loop, drafts of changing
//       length; prints "ready" once the first rewrite is on disk. The crash test kills it.
//   core_store_helper keychain-read <account>
//       Reads one keyring item and prints "absent", "present" or "error:<description>" (never
//       the value).
//   core_store_helper keychain-save <account>
//       Saves a fixed value under the account; prints "saved" or "error:<description>".
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "core/AppStore.h"
#include "core/Keychain.h"
#include "core/Uuid.h"

namespace {

int rewriteDrafts() {
    tarnwick::AppStore store;
    const QUuid id = *tarnwick::parseUuid(QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
    for (quint64 i = 0;; ++i) {
        // One letter repeated, 0..64 KiB long: any mix of two versions would show.
        const auto length = static_cast<qsizetype>((i * 7919) % 65536);
        store.saveDraft(QString(length, QChar(u'a' + static_cast<char16_t>(i % 26))), id);
        if (i == 0) {
            tarnwick::AppStore::waitForWrites(std::chrono::minutes(1));
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}

int keychainRead(const QString& account) {
    QTextStream out(stdout);
    try {
        out << (tarnwick::Keychain().read(account) ? "present" : "absent") << Qt::endl;
    } catch (const tarnwick::KeychainError& e) {
        out << "error:" << e.errorDescription() << Qt::endl;
    }
    return 0;
}

int keychainSave(const QString& account) {
    QTextStream out(stdout);
    try {
        tarnwick::Keychain().save(QStringLiteral("helper-value"), account);
        out << "saved" << Qt::endl;
    } catch (const tarnwick::KeychainError& e) {
        out << "error:" << e.errorDescription() << Qt::endl;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args[1] == u"rewrite-drafts")
        return rewriteDrafts();
    if (args.size() == 3 && args[1] == u"keychain-read")
        return keychainRead(args[2]);
    if (args.size() == 3 && args[1] == u"keychain-save")
        return keychainSave(args[2]);
    std::fputs(
        "usage: core_store_helper rewrite-drafts | keychain-read <account> | "
        "keychain-save <account>\n",
        stderr);
    return 2;
}
