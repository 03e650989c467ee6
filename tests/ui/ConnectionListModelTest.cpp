// The connection screen's list model on its own: what each row answers for each role, and that
// a new snapshot replaces the rows as a whole.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QUuid>

#include "ConnectionScreenTestSupport.h"
#include "ui/ConnectionListModel.h"
#include "ui/platform/ProfileColors.h"

namespace tarnwick {
namespace {

using testing::makeProfile;
using Role = ConnectionListModel::Role;

TEST(ConnectionListModel, EachRowAnswersItsProfilesNameIdSubtitleAndDot) {
    ConnectionConfig teal = makeProfile("Orders", "teal");
    teal.database = "orders";
    teal.region = "eu-west-1";
    ConnectionConfig unknown = makeProfile("Line\nfeed", "Teal");
    unknown.database = "";
    unknown.region = "us-east-2";
    ConnectionListModel model;
    model.setProfiles({teal, unknown});
    ASSERT_EQ(model.rowCount(), 2);

    const QPalette palette = QGuiApplication::palette();
    const struct {
        const ConnectionConfig& profile;
        QString subtitle;
        QColor dot;
    } rows[] = {
        {teal, QStringLiteral("orders · eu-west-1"),
         platform::profileDisplayColor("teal", palette)},
        // The texts are kept as stored; a colour text that names no tag shows gray.
        {unknown, QStringLiteral(" · us-east-2"), platform::profileDisplayColor("gray", palette)},
    };
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const QModelIndex index = model.index(row);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), rows[row].profile.name);
        EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), rows[row].profile.name);
        EXPECT_EQ(index.data(Role::ProfileIDRole).toUuid(), rows[row].profile.id);
        EXPECT_EQ(index.data(Role::SubtitleRole).toString(), rows[row].subtitle);
        EXPECT_EQ(index.data(Role::DotColorRole).value<QColor>(), rows[row].dot);
        EXPECT_FALSE(index.data(Qt::EditRole).isValid());
        EXPECT_EQ(model.flags(index), Qt::ItemIsEnabled | Qt::ItemIsSelectable)
            << "selectable, never editable";
    }
    // A flat list: no children, nothing past the last row.
    EXPECT_EQ(model.rowCount(model.index(0)), 0);
    EXPECT_FALSE(model.index(2).data(Qt::DisplayRole).isValid());
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
}

TEST(ConnectionListModel, ANewSnapshotReplacesTheRowsInOneReset) {
    ConnectionListModel model;
    model.setProfiles({makeProfile("A"), makeProfile("B")});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const ConnectionConfig only = makeProfile("C");
    model.setProfiles({only});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.profiles().first(), only);
    EXPECT_EQ(model.index(0).data(Role::ProfileIDRole).toUuid(), only.id);
}

}  // namespace
}  // namespace tarnwick
