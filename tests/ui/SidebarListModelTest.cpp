// The rows of a sidebar list: when replacing them resets the list and when it only repaints
// (the list keeps its scroll position then), and what the rows tell the delegate and the view.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <vector>

#include "ui/SidebarListModel.h"

using namespace tarnwick;

namespace {

// Sets only id and title, so every other field keeps the SidebarRow default and a case can differ
// from another in just the one field it changes.
SidebarRow item(const QString& id, const QString& title = QStringLiteral("t")) {
    SidebarRow row;
    row.id = id;
    row.title = title;
    return row;
}

// The header keeps item's id and title and changes only kind and clickable. So in the "an item
// becomes a header" case, row "b" differs from the start row by kind alone.
SidebarRow header(const QString& id) {
    SidebarRow row = item(id);
    row.kind = SidebarRow::Kind::SectionHeader;
    row.clickable = false;
    return row;
}

// label is passed to SCOPED_TRACE so a failure names its case; resets is the outcome expected when
// start is replaced by next.
struct ReplaceCase {
    const char* label;
    QList<SidebarRow> next;
    bool resets;
};

// Only the first case keeps the same ids in the same order with the same kinds. Every other case
// changes the count, an id, the order or a kind, and must reset the list instead of repainting it.
TEST(SidebarListModel, OnlyAChangeOfIdentitiesOrOrderResetsTheList) {
    const QList<SidebarRow> start{item("a"), header("h"), item("b")};
    SidebarRow accented = item("b", "renamed");
    accented.accent = true;
    // The first case changes only titles and accent on rows whose ids, order and kinds match
    // start, so it expects a repaint rather than a reset.
    const std::vector<ReplaceCase> cases{
        {"same identities, new looks", {item("a", "new"), header("h"), accented}, false},
        {"one row more", {item("a"), header("h"), item("b"), item("c")}, true},
        {"one row less", {item("a"), header("h")}, true},
        {"another identity", {item("a"), header("h"), item("c")}, true},
        {"the same identities in another order", {item("b"), header("h"), item("a")}, true},
        {"an item becomes a header", {item("a"), header("h"), header("b")}, true},
        {"from rows to none", {}, true},
    };
    // Each case gets a fresh model seeded with start, and the spies are attached after that first
    // setRows so its signals are not counted.
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        SidebarListModel model;
        model.setRows(start);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setRows(c.next);
        EXPECT_EQ(model.rows(), c.next);
        EXPECT_EQ(resets.size(), c.resets ? 1 : 0);
        // A reset already redraws everything, so no dataChanged may come with it.
        if (c.resets) {
            EXPECT_EQ(changes.size(), 0);
            continue;
        }
        // One repaint of every row.
        ASSERT_EQ(changes.size(), 1);
        // The single signal spans the whole list: with three start rows, the top-left row is 0 and
        // the bottom-right row is 2.
        EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), 0);
        EXPECT_EQ(changes.at(0).at(1).toModelIndex().row(), static_cast<int>(start.size()) - 1);
    }
}

// Unlike the first case, rows equal field by field emit neither signal, so a repeated refresh
// costs nothing.
TEST(SidebarListModel, TheSameRowsAgainChangeNothing) {
    SidebarListModel model;
    model.setRows({item("a"), header("h")});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.setRows({item("a"), header("h")});
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(changes.size(), 0);
}

TEST(SidebarListModel, HeadersAreNoItemsAndOnlyClickableItemsAnswerClicks) {
    SidebarRow quiet = item("q");
    quiet.clickable = false;
    SidebarRow full = item("f", "title");
    full.symbol = QStringLiteral("terminal");
    full.subtitle = QStringLiteral("second line");
    full.monospacedSubtitle = true;
    full.accent = true;
    SidebarListModel model;
    model.setRows({header("h"), quiet, full});

    const QModelIndex h = model.index(0);
    // A header has no flags at all, while a non-clickable item stays enabled and reports its state
    // only through ClickableRole.
    EXPECT_EQ(model.flags(h), Qt::NoItemFlags);
    EXPECT_FALSE(h.data(SidebarListModel::ClickableRole).toBool());
    EXPECT_EQ(model.flags(model.index(1)), Qt::ItemIsEnabled);
    EXPECT_FALSE(model.index(1).data(SidebarListModel::ClickableRole).toBool());
    // Without a second line the role is empty: the delegate then draws a one-line row.
    EXPECT_FALSE(model.index(1).data(SidebarListModel::SubtitleRole).isValid());

    const QModelIndex f = model.index(2);
    EXPECT_TRUE(f.data(SidebarListModel::ClickableRole).toBool());
    EXPECT_EQ(f.data(Qt::DisplayRole).toString(), "title");
    EXPECT_EQ(f.data(Qt::AccessibleTextRole).toString(), "title");
    EXPECT_EQ(f.data(SidebarListModel::IdRole).toString(), "f");
    EXPECT_EQ(f.data(SidebarListModel::SymbolRole).toString(), "terminal");
    EXPECT_EQ(f.data(SidebarListModel::SubtitleRole).toString(), "second line");
    EXPECT_TRUE(f.data(SidebarListModel::MonospacedSubtitleRole).toBool());
    EXPECT_TRUE(f.data(SidebarListModel::AccentRole).toBool());
    EXPECT_EQ(f.data(SidebarListModel::KindRole).toInt(), static_cast<int>(SidebarRow::Kind::Item));
    // The model holds three rows, so row 3 is out of range and yields an invalid index.
    EXPECT_FALSE(model.index(3).isValid());
}

}  // namespace
