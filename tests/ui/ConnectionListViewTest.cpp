// The connection screen's list on its own: which keys ask to open the current row or for its
// context menu, and where that menu goes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>

#include "ConnectionScreenTestSupport.h"
#include "ui/ConnectionListModel.h"
#include "ui/ConnectionListView.h"

namespace tarnwick {
namespace {

using testing::makeProfile;

// Each test starts with three profiles in the model and row 1, "Beta", as the current row, so
// every index a test expects is model.index(1). The list is sized and shown before any key or
// event reaches it.
class ConnectionListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.setProfiles({makeProfile("Alpha"), makeProfile("Beta"), makeProfile("Gamma")});
        list.setModel(&model);
        list.resize(300, 400);
        list.show();
        list.setCurrentIndex(model.index(1));
    }

    ConnectionListModel model;
    // Declared after model, so it is destroyed first and never outlives the model given to it in
    // SetUp.
    ConnectionListView list{300};
};

TEST_F(ConnectionListViewTest, ReturnOpensAndTheMenuKeysAskForTheCurrentRowsMenu) {
    // Each entry gives a key, its modifiers and how many open and menu signals it must raise. Only
    // Return and Enter without Ctrl or Shift (the keypad Enter too) open the row. Menu and
    // Shift+F10 ask for the menu, while F10 alone and Down raise nothing.
    const struct {
        const char* label;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int opens, menus;
    } keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"Enter", Qt::Key_Enter, Qt::NoModifier, 1, 0},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 0, 0},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, 0, 0},
        {"Menu", Qt::Key_Menu, Qt::NoModifier, 0, 1},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, 0, 1},
        {"F10", Qt::Key_F10, Qt::NoModifier, 0, 0},
        {"Down", Qt::Key_Down, Qt::NoModifier, 0, 0},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.label);
        // The current row is reset before each key, so a key that moves it, such as Down, cannot
        // change the row that later entries expect.
        list.setCurrentIndex(model.index(1));
        // The spies are made anew for each key, so each count covers that key alone.
        QSignalSpy opens(&list, &ConnectionListView::openCurrentRowRequested);
        QSignalSpy menus(&list, &ConnectionListView::rowMenuRequested);
        QTest::keyClick(&list, k.key, k.modifiers);
        EXPECT_EQ(opens.count(), k.opens);
        // ASSERT, so that menus.first() below is read only when exactly the expected number of
        // menu signals arrived.
        ASSERT_EQ(menus.count(), k.menus);
        if (k.menus == 1) {
            // The current row's menu, below that row.
            const QRect row = list.visualRect(model.index(1));
            EXPECT_EQ(menus.first().at(0).toModelIndex(), model.index(1));
            // visualRect is in viewport coordinates, so the row's bottom-left corner is mapped to
            // global coordinates through the viewport before it is compared.
            EXPECT_EQ(menus.first().at(1).toPoint(),
                      list.viewport()->mapToGlobal(row.bottomLeft()));
        }
    }
}

TEST_F(ConnectionListViewTest, AKeyboardContextMenuEventAsksForTheCurrentRowsMenu) {
    QSignalSpy menus(&list, &ConnectionListView::rowMenuRequested);
    // With the Keyboard reason, the menu must be for the current row, row 1, whatever position the
    // event carries.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1),
                            list.viewport()->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&list, &event);
    ASSERT_EQ(menus.count(), 1);
    EXPECT_EQ(menus.first().at(0).toModelIndex(), model.index(1));
}

}  // namespace
}  // namespace tarnwick
