// The Edit menu of a real window: which items are enabled for the focused text field, editor or
// results grid, and what they do to it. Offscreen platform, the real clipboard.

#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <functional>

#include "AppTestSupport.h"
#include "app/TarnwickWindow.h"
#include "core/Uuid.h"
#include "ui/CopyableTableView.h"

namespace tarnwick {
namespace {

using testing::settle;
using Command = TarnwickWindow::EditCommand;

constexpr Command kAll[] = {Command::Undo,  Command::Redo,   Command::Cut,      Command::Copy,
                            Command::Paste, Command::Delete, Command::SelectAll};

const char* nameOf(Command c) {
    switch (c) {
        case Command::Undo:
            return "Undo";
        case Command::Redo:
            return "Redo";
        case Command::Cut:
            return "Cut";
        case Command::Copy:
            return "Copy";
        case Command::Paste:
            return "Paste";
        case Command::Delete:
            return "Delete";
        case Command::SelectAll:
            return "Select All";
    }
    return "?";
}

class EditMenu : public testing::AppTest {
protected:
    bool wantsEndpoint() const override { return false; }

    void SetUp() override {
        testing::AppTest::SetUp();
        w = openWindow();
        QApplication::clipboard()->clear();
    }

    // A widget added to the window's contents, shown and focused.
    template <typename T>
    T* focused(T* widget) {
        widget->setParent(w->contentView());
        widget->setGeometry(10, 10, 300, 120);
        widget->show();
        widget->raise();
        widget->setFocus();
        settle();
        EXPECT_EQ(QApplication::focusWidget(), widget);
        return widget;
    }

    // The names of the enabled Edit items, as the user sees them when the menu opens.
    QStringList enabledItems() {
        Q_EMIT w->editMenu()->aboutToShow();
        QStringList out;
        for (Command c : kAll) {
            if (w->editAction(c)->isEnabled())
                out.append(QString::fromLatin1(nameOf(c)));
        }
        return out;
    }

    void choose(Command c) {
        ASSERT_TRUE(w->editAction(c)->isEnabled()) << nameOf(c) << " is disabled";
        w->editAction(c)->trigger();
    }

    TarnwickWindow* w = nullptr;
};

// One case: a fresh field brought into a state, and the items that must then be enabled.
struct FieldCase {
    const char* name;
    std::function<void(QLineEdit*)> prepare;
    QStringList enabled;
};

TEST_F(EditMenu, ItemsFollowWhatTheFocusedFieldAllows) {
    const FieldCase cases[] = {
        {"empty field, empty clipboard", [](QLineEdit*) {}, {}},
        {"empty field, text on the clipboard",
         [](QLineEdit*) { QApplication::clipboard()->setText(QStringLiteral("x")); },
         {"Paste"}},
        {"typed, caret at the end",
         [](QLineEdit* f) { QTest::keyClicks(f, QStringLiteral("abc")); },
         {"Undo", "Select All"}},
        {"typed and undone",
         [](QLineEdit* f) {
             QTest::keyClicks(f, QStringLiteral("abc"));
             f->undo();
         },
         {"Redo"}},
        {"text selected",
         [](QLineEdit* f) {
             f->setText(QStringLiteral("abc"));
             f->setSelection(0, 2);
         },
         {"Cut", "Copy", "Delete", "Select All"}},
        {"read-only with a selection and text on the clipboard",
         [](QLineEdit* f) {
             QApplication::clipboard()->setText(QStringLiteral("x"));
             f->setText(QStringLiteral("abc"));
             f->setReadOnly(true);
             f->selectAll();
         },
         {"Copy", "Select All"}},
        {"password field with a selection",
         [](QLineEdit* f) {
             f->setEchoMode(QLineEdit::Password);
             f->setText(QStringLiteral("secret"));
             f->selectAll();
         },
         {"Delete", "Select All"}},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::clipboard()->clear();
        auto* field = focused(new QLineEdit);
        c.prepare(field);
        EXPECT_EQ(enabledItems(), c.enabled);
        delete field;
    }
    // A spin box (the console's page size) is focused as a whole; its number can be copied.
    auto* spin = focused(new QSpinBox);
    spin->setValue(42);
    spin->selectAll();
    EXPECT_EQ(enabledItems(), (QStringList{"Cut", "Copy", "Delete", "Select All"}));
    choose(Command::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), "42");
    delete spin;

    // Nothing focused that edits text: everything is off.
    connections(w)->newConnectionButton()->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("x"));
    EXPECT_EQ(enabledItems(), QStringList());
}

// The same editing session through the menu on a text field and on a multi-line editor.
TEST_F(EditMenu, ItemsActOnTheFocusedFieldOrEditor) {
    using Text = std::function<QString()>;
    struct Target {
        const char* name;
        QWidget* widget;
        Text text;
    };
    auto* line = new QLineEdit;
    auto* editor = new QPlainTextEdit;
    auto* combo = new QComboBox;
    combo->setEditable(true);
    const Target targets[] = {
        {"text field", line, [line] { return line->text(); }},
        {"editor", editor, [editor] { return editor->toPlainText(); }},
        // Focused as a whole, edited through the field inside.
        {"editable combo box", combo, [combo] { return combo->currentText(); }},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        focused(t.widget);
        QTest::keyClicks(t.widget, QStringLiteral("hello world"));

        choose(Command::SelectAll);
        choose(Command::Copy);
        EXPECT_EQ(QApplication::clipboard()->text(), "hello world");
        choose(Command::Delete);
        EXPECT_EQ(t.text(), "");
        EXPECT_FALSE(w->editAction(Command::Copy)->isEnabled());
        choose(Command::Undo);
        EXPECT_EQ(t.text(), "hello world");
        choose(Command::Redo);
        EXPECT_EQ(t.text(), "");
        choose(Command::Paste);
        choose(Command::Paste);
        EXPECT_EQ(t.text(), "hello worldhello world");
        choose(Command::SelectAll);
        QApplication::clipboard()->clear();
        choose(Command::Cut);
        EXPECT_EQ(t.text(), "");
        EXPECT_EQ(QApplication::clipboard()->text(), "hello worldhello world");

        // The standard keys reach the focused widget, not the window's items twice or never.
        QTest::keyClicks(t.widget, QStringLiteral("abc"));
        QTest::keySequence(t.widget, QKeySequence::SelectAll);
        QTest::keySequence(t.widget, QKeySequence::Cut);
        EXPECT_EQ(t.text(), "");
        EXPECT_EQ(QApplication::clipboard()->text(), "abc");
        QTest::keySequence(t.widget, QKeySequence::Undo);
        EXPECT_EQ(t.text(), "abc");
        t.widget->hide();
    }
}

// The results grid: Copy copies the selected rows in the grid's own format, Select All selects
// every row; the text-only items stay off.
TEST_F(EditMenu, CopyAndSelectAllReachTheFocusedGrid) {
    auto* grid = new CopyableTableView;
    QueryResult shown;
    for (const char* name : {"id", "name"})
        shown.columns.append(
            QueryColumn{newUuid(), QString::fromLatin1(name), QStringLiteral("text")});
    shown.rows = {QueryRow{newUuid(), {CellValue::integer(1), CellValue::string("ada")}},
                  QueryRow{newUuid(), {CellValue::integer(2), CellValue::null()}},
                  QueryRow{newUuid(), {CellValue::integer(3), CellValue::string("eve")}}};
    grid->setResult(shown);
    focused(grid);
    EXPECT_EQ(enabledItems(), QStringList{"Select All"});

    grid->selectRow(1);
    EXPECT_TRUE(w->copyAction()->isEnabled()) << "Copy did not follow the grid's selection";
    QApplication::clipboard()->setText(QStringLiteral("x"));
    EXPECT_EQ(enabledItems(), (QStringList{"Copy", "Select All"}));
    choose(Command::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), "2\tNULL");

    choose(Command::SelectAll);
    choose(Command::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), "1\tada\n2\tNULL\n3\teve");
}

}  // namespace
}  // namespace tarnwick
