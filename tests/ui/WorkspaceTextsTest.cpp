// Names from the user and the database through the workspace screens, on the offscreen platform
// over a workspace on the local Data API endpoint (real PostgreSQL): every label, menu item and
// tool tip shows them as text, never as markup or a mnemonic, and a very long one does not
// widen the window.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <memory>
#include <string>

#include "HostileNames.h"
#include "WorkspaceScreenTestSupport.h"
#include "ui/ContentView.h"
#include "ui/QueriesListView.h"
#include "ui/QueryConsoleView.h"
#include "ui/SchemaSidebarView.h"
#include "ui/SidebarListView.h"
#include "ui/TableDetailView.h"
#include "ui/WorkspaceView.h"
#include "ui/platform/ElidedLabel.h"
#include "ui/platform/LineLimitedLabel.h"
#include "ui/platform/PlainText.h"
#include "ui/platform/Popover.h"

namespace tarnwick {
namespace {

using testing::hostileNames;
using testing::spinUntil;

const QString kEllipsis(QChar(0x2026));

// What a tool tip shows: Qt renders it as rich text when it takes it for rich text.
QString toolTipAsShown(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// What a menu shows for an action text: "&&" is one "&", a lone "&" marks a mnemonic.
QString menuTextAsShown(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    shown.remove(QLatin1Char('&'));
    shown.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return shown;
}

// Every label under `root` that holds one of `names` reads it as plain text.
void expectPlainLabels(QWidget* root, const QStringList& names) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        for (const QString& name : names) {
            if (label->text().contains(name.left(63))) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText)
                    << label->objectName().toStdString() << " shows "
                    << name.left(40).toStdString();
            }
        }
    }
}

TEST(PlainTexts, ShowEveryHostileNameLiterally) {
    for (const QString& name : hostileNames()) {
        SCOPED_TRACE(name.left(40).toStdString());
        const QString item = platform::actionText(name);
        EXPECT_TRUE(QKeySequence::mnemonic(item).isEmpty());
        EXPECT_EQ(menuTextAsShown(item), platform::singleLine(name));
        EXPECT_FALSE(item.contains(u'\n') || item.contains(u'\t'));

        EXPECT_EQ(toolTipAsShown(platform::plainToolTip(name)), name);

        auto* label = platform::plainLabel(name, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), name);
        delete label;
    }
    // Breaks of every kind become spaces on one line; a tab would open a menu's shortcut column.
    EXPECT_EQ(platform::singleLine(QStringLiteral("a\nb\r\nc\td\u2028e\u2029f")),
              QStringLiteral("a b  c d e f"));
    EXPECT_EQ(platform::actionText(QStringLiteral("R&D\tCtrl+Q")), QStringLiteral("R&&D Ctrl+Q"));
    EXPECT_TRUE(platform::plainToolTip(QString()).isEmpty());
    EXPECT_EQ(toolTipAsShown(platform::plainToolTip(QStringLiteral("a  <i>b</i>"))),
              QStringLiteral("a  <i>b</i>"));
}

TEST(ElidedLabels, ShowOneLineOfPlainTextAndCutWhatDoesNotFit) {
    for (const QString& name : hostileNames()) {
        SCOPED_TRACE(name.left(40).toStdString());
        platform::ElidedLabel label(name);
        label.setMaximumWidth(200);
        label.resize(label.sizeHint().boundedTo(label.maximumSize()));
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        EXPECT_EQ(label.text(), name);
        EXPECT_EQ(label.sizeHint().height(), label.fontMetrics().height());
        if (label.fontMetrics().horizontalAdvance(platform::singleLine(name)) < 200) {
            EXPECT_EQ(label.shownText(), platform::singleLine(name));
        } else {
            EXPECT_TRUE(label.shownText().endsWith(kEllipsis));
            EXPECT_LE(label.width(), 200);
        }
    }
}

class WorkspaceTextsTest : public testing::WorkspaceShellTest {};

TEST_F(WorkspaceTextsTest, TheBadgeAndTheProfileMenuShowProfileNamesLiterally) {
    QList<ConnectionConfig> profiles;
    for (const QString& name : hostileNames()) {
        ConnectionConfig p = profile;
        p.id = newUuid();
        p.name = name;
        p.database = name;
        store->upsertConnection(p);
        profiles.append(p);
    }
    for (const ConnectionConfig& p : std::as_const(profiles)) {
        SCOPED_TRACE(p.name.left(40).toStdString());
        view.reset();
        vm = openWorkspaceFor(p);
        openShell();

        for (const char* part : {"badgeName", "badgeDatabase"}) {
            auto* label =
                view->connectionBadge()->findChild<platform::ElidedLabel*>(QLatin1StringView(part));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), p.name);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            const QString shown = label->shownText();
            EXPECT_TRUE(shown == platform::singleLine(p.name) || shown.endsWith(kEllipsis))
                << shown.left(40).toStdString();
        }
        // A name of any length leaves the window its usual least width.
        EXPECT_LE(view->minimumSizeHint().width(), ContentView::kMinimumWidth);
        EXPECT_LE(view->connectionBadge()->width(),
                  ConnectionBadge::kNameMaximumWidth + ConnectionBadge::kDatabaseMaximumWidth + 80);

        const QList<QAction*> items = view->connectionMenu()->actions();
        ASSERT_GE(items.size(), profiles.size());
        for (qsizetype i = 0; i < profiles.size(); ++i) {
            const QString text = items.at(i)->text();
            EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << text.left(40).toStdString();
            const QString shown = menuTextAsShown(text);
            const QString expected = platform::singleLine(profiles.at(i).name);
            EXPECT_TRUE(shown == expected ||
                        (shown.endsWith(kEllipsis) && expected.startsWith(shown.chopped(1))))
                << shown.left(40).toStdString();
        }
        EXPECT_LE(view->connectionMenu()->sizeHint().width(),
                  WorkspaceView::kMenuTextMaximumWidth + 120);
        expectPlainLabels(view.get(), hostileNames());
    }
}

TEST_F(WorkspaceTextsTest, TableColumnQueryAndHistoryNamesShowLiterallyInEveryScreen) {
    for (const QString& name : hostileNames()) {
        // The database keeps the first 63 bytes of a longer name.
        const std::string quoted = "\"" + name.toStdString() + "\"";
        api->execAdminSql("CREATE TABLE public." + quoted + " (" + quoted +
                          " text DEFAULT 'x' PRIMARY KEY)");
        store->saveQuery(savedQuery(name, name, profile.id, Instant(100)));
        store->appendHistory(historyEntry(name, profile.id, true, Instant(100)));
    }
    vm = openWorkspace();
    loadSchema();
    openShell();
    const QStringList names = hostileNames();

    // The sidebar lists: rows hold the names as they are (the rows are drawn as plain text).
    QStringList tableNames;
    for (const SidebarRow& row : view->schemaSidebar()->tableList()->rows())
        tableNames.append(row.title);
    ASSERT_EQ(tableNames.size(), names.size());
    for (const QString& name : names)
        EXPECT_TRUE(tableNames.contains(name.left(63))) << name.left(40).toStdString();
    QStringList queryTitles;
    for (const SidebarRow& row : view->queriesList()->list()->rows()) {
        queryTitles.append(row.title);
        if (row.subtitle) {
            EXPECT_FALSE(row.subtitle->contains(u'\n'));
        }
    }
    for (const QString& name : names)
        EXPECT_TRUE(queryTitles.contains(name));

    // The table detail and its structure, for each table.
    for (const DBTable& table : vm->tables()) {
        SCOPED_TRACE(table.name.left(40).toStdString());
        vm->selectTable(table);
        ASSERT_TRUE(spinUntil([&] {
            return view->tableDetail() && !vm->isLoadingTableContent() && !vm->isLoadingStructure();
        }));
        TableDetailView* detail = view->tableDetail();
        const QString quoted = TableDetailView::quotedName(table);
        EXPECT_EQ(detail->titleLabel()->text(), quoted);
        EXPECT_EQ(detail->titleLabel()->displayedLines().size(), 1);
        EXPECT_EQ(toolTipAsShown(detail->titleLabel()->toolTip()), quoted);
        QAbstractItemModel* structure = detail->structureTable()->model();
        ASSERT_EQ(structure->rowCount(), 1);
        EXPECT_EQ(structure->index(0, 1).data().toString(), platform::singleLine(table.name));
        expectPlainLabels(view.get(), names);
    }

    // The console's history: one line of each statement, and a failed run's error text.
    vm->setSelectedTable(std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return view->console() != nullptr; }));
    QueryConsoleView* console = view->console();
    console->setShowingHistory(true);
    QStringList previews;
    for (auto* label : console->historyPopover()->findChildren<platform::LineLimitedLabel*>(
             QStringLiteral("historySql")))
        previews.append(label->text());
    for (const QString& name : names)
        EXPECT_TRUE(previews.contains(platform::singleLine(name)));
    expectPlainLabels(console->historyPopover(), names);
    console->setShowingHistory(false);

    vm->setSql(QStringLiteral("SELECT * FROM \"<b>x</b> missing\""));
    startAndWait([&] { return vm->runConsole(0); }, [&] { return !vm->isRunningConsole(); });
    ASSERT_TRUE(vm->consoleError().has_value());
    expectPlainLabels(view.get(), {QStringLiteral("<b>x</b> missing")});
}

}  // namespace
}  // namespace tarnwick
