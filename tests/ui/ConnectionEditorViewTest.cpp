// The profile form on its own: fields and bindings, enablement, colours, the status row and
// the button row, on real widgets.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "ConnectionScreenTestSupport.h"
#include "ui/ConnectionEditorView.h"
#include "ui/platform/ColorSwatch.h"
#include "ui/platform/ProfileColors.h"

namespace tarnwick {
namespace {

using testing::child;
using testing::makeProfile;

// The form is sized and shown so that geometry, visibility and focus come from a real layout.
class ConnectionEditorViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        editor.resize(640, 560);
        editor.show();
    }

    // Both helpers look up a child widget by object name; a wrong name gives null, which the tests
    // assert against.
    QPushButton* button(const char* name) { return child<QPushButton>(&editor, name); }
    QLineEdit* field(const char* name) { return child<QLineEdit>(&editor, name); }
    // Each swatch is named "swatch-" followed by its colour's raw text, for example "swatch-teal".
    platform::ColorSwatch* swatch(const QString& raw) {
        return editor.findChild<platform::ColorSwatch*>(QStringLiteral("swatch-") + raw);
    }

    ConnectionEditorView editor;
};

TEST_F(ConnectionEditorViewTest, RowsHaveTheirTitlesPlaceholdersAndHiddenSecrets) {
    struct Row {
        const char* field;
        QString title;
        QString placeholder;
    };
    // Each row pairs a field's object name with the text of its title label and its placeholder.
    const std::vector<Row> rows = {
        {"nicknameField", "Nickname", "Elm Hollow DB (prod)"},
        {"regionField", "Region", "eu-west-1"},
        {"clusterArnField", "Cluster ARN", "arn:aws:rds:…:cluster:…"},
        {"secretArnField", "Secret ARN", "arn:aws:secretsmanager:…:secret:…"},
        {"databaseField", "Database", "postgres"},
        {"accessKeyIdField", "Access Key ID", "AKIA…"},
        {"secretAccessKeyField", "Secret Access Key", "stored in the system keyring"},
        {"sessionTokenField", "Session Token", "optional"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        QLineEdit* f = field(row.field);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->placeholderText(), row.placeholder);
        EXPECT_TRUE(f->text().isEmpty()) << "a placeholder is never a value";
        // The two secret fields are picked out by title, and only they must use Password echo.
        const bool secure = row.title == "Secret Access Key" || row.title == "Session Token";
        EXPECT_EQ(f->echoMode(), secure ? QLineEdit::Password : QLineEdit::Normal);
        // The title beside the field is the label whose buddy it is.
        QLabel* title = nullptr;
        // If several labels share one buddy, the last match wins; the assert then requires at
        // least one.
        for (QLabel* label : editor.findChildren<QLabel*>()) {
            if (label->buddy() == f)
                title = label;
        }
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), row.title);
        // The label's right edge must lie left of the field's left edge, so each title sits before
        // its field on the same row.
        EXPECT_LT(title->geometry().right(), f->geometry().left()) << "titles stand left";
    }
    // The secure fields never show their characters.
    ConnectionConfig draft = makeProfile("Prod");
    // The secret is set apart from the draft; displayText is the masked form and must not contain
    // the secret or any part of it, while text() still holds it.
    editor.setDraft(draft);
    const QString secret = QStringLiteral("example-secret-access-key");
    editor.setSecretAccessKey(secret);
    EXPECT_TRUE(field("secretAccessKeyField")->displayText() != secret);
    EXPECT_FALSE(field("secretAccessKeyField")->displayText().contains(QStringLiteral("example")));
    EXPECT_TRUE(testing::sameSecret(field("secretAccessKeyField")->text(), secret));
}

TEST_F(ConnectionEditorViewTest, EveryEditGoesOutAtOnceAndNeverTouchesTheId) {
    const ConnectionConfig original = makeProfile("Prod");
    editor.setDraft(original);
    QSignalSpy drafts(&editor, &ConnectionEditorView::draftEdited);
    QSignalSpy secrets(&editor, &ConnectionEditorView::secretAccessKeyEdited);
    QSignalSpy tokens(&editor, &ConnectionEditorView::sessionTokenEdited);

    // selectAll makes the first keystroke replace the whole old region, so the field ends up as
    // exactly the typed text.
    QLineEdit* region = field("regionField");
    region->selectAll();
    QTest::keyClicks(region, " us-east-2 ");
    // " us-east-2 " is 11 characters, each sent as one key click, which gives 11 draftEdited
    // signals.
    ASSERT_EQ(drafts.count(), 11) << "one signal per keystroke";
    // The draft travels as the signal's first argument, wrapped in a QVariant.
    const auto last = drafts.last().at(0).value<ConnectionConfig>();
    EXPECT_EQ(last.region, " us-east-2 ") << "nothing is trimmed";
    EXPECT_EQ(last.id, original.id);
    EXPECT_EQ(last.name, original.name);
    EXPECT_EQ(editor.draft().region, " us-east-2 ");

    // "k1" is two keystrokes and "t" is one, so the secret and token signals count 2 and 1, while
    // the draft count stays at 11.
    QTest::keyClicks(field("secretAccessKeyField"), "k1");
    QTest::keyClicks(field("sessionTokenField"), "t");
    EXPECT_EQ(secrets.count(), 2);
    EXPECT_EQ(tokens.count(), 1);
    EXPECT_EQ(drafts.count(), 11) << "secrets are not part of the draft";

    // Return has no action of its own.
    QSignalSpy saves(&editor, &ConnectionEditorView::saveRequested);
    QSignalSpy connects(&editor, &ConnectionEditorView::connectRequested);
    // Return is sent to the region field; no save or connect may follow, because no button is the
    // default.
    QTest::keyClick(region, Qt::Key_Return);
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(connects.count(), 0);

    // Pushing back the state the editor already shows leaves the cursor where it is.
    region->setCursorPosition(3);
    editor.setDraft(editor.draft());
    EXPECT_EQ(region->cursorPosition(), 3);
}

TEST_F(ConnectionEditorViewTest, EnablementFollowsCompletenessTheSecretAndTheTest) {
    struct Case {
        const char* what;
        // The edit is a plain function pointer; each captureless lambda in the table converts to
        // one.
        void (*edit)(ConnectionConfig&);
        QString secret;
        ConnectionTestStatus status;
        bool test, connect;
    };
    const auto none = [](ConnectionConfig&) {};
    // From the table, Test needs region, cluster ARN, secret ARN, database and access key id to be
    // non-empty and no test running; Connect needs the same fields plus a non-empty secret, and
    // may stay enabled during a test. The nickname is not required, and whitespace counts as
    // filled.
    const std::vector<Case> cases = {
        {"complete, no secret", none, "", ConnectionTestStatus::idle(), true, false},
        {"empty database", [](ConnectionConfig& p) { p.database.clear(); }, "s",
         ConnectionTestStatus::idle(), false, false},
        {"empty region", [](ConnectionConfig& p) { p.region.clear(); }, "s",
         ConnectionTestStatus::idle(), false, false},
        {"empty cluster ARN", [](ConnectionConfig& p) { p.clusterArn.clear(); }, "s",
         ConnectionTestStatus::idle(), false, false},
        {"empty secret ARN", [](ConnectionConfig& p) { p.secretArn.clear(); }, "s",
         ConnectionTestStatus::idle(), false, false},
        {"empty access key id", [](ConnectionConfig& p) { p.accessKeyId.clear(); }, "s",
         ConnectionTestStatus::idle(), false, false},
        {"blank fields and a blank secret count as filled",
         [](ConnectionConfig& p) {
             p.region = " ";
             p.clusterArn = " ";
             p.secretArn = "  ";
             p.database = "\t";
             p.accessKeyId = " ";
         },
         " ", ConnectionTestStatus::idle(), true, true},
        {"no nickname", [](ConnectionConfig& p) { p.name.clear(); }, "s",
         ConnectionTestStatus::idle(), true, true},
        {"during a test", none, "s", ConnectionTestStatus::testing(), false, true},
        {"during a test, incomplete", [](ConnectionConfig& p) { p.database.clear(); }, "s",
         ConnectionTestStatus::testing(), false, false},
        {"after a failure", none, "s", ConnectionTestStatus::failure("x"), true, true},
    };
    // Every case resets the draft, secret, status and delete action, so nothing carries over from
    // the case before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectionConfig draft = makeProfile("Prod");
        c.edit(draft);
        editor.setDraft(draft);
        editor.setSecretAccessKey(c.secret);
        editor.setTestStatus(c.status);
        editor.setHasDeleteAction(true);
        EXPECT_EQ(button("testButton")->isEnabled(), c.test);
        // Save and Delete are enabled in every case, whatever the fields or the status.
        EXPECT_TRUE(button("saveButton")->isEnabled());
        EXPECT_EQ(button("connectButton")->isEnabled(), c.connect);
        EXPECT_TRUE(button("deleteButton")->isEnabled());
    }

    // Typing re-evaluates at once: filling the database enables Test and Connect.
    ConnectionConfig draft = makeProfile("Prod");
    draft.database.clear();
    editor.setDraft(draft);
    editor.setSecretAccessKey("");
    editor.setTestStatus(ConnectionTestStatus::idle());
    ASSERT_FALSE(button("testButton")->isEnabled());
    QTest::keyClicks(field("databaseField"), "d");
    EXPECT_TRUE(button("testButton")->isEnabled());
    EXPECT_FALSE(button("connectButton")->isEnabled());
    QTest::keyClicks(field("secretAccessKeyField"), " ");
    EXPECT_TRUE(button("connectButton")->isEnabled());
    QTest::keyClick(field("secretAccessKeyField"), Qt::Key_Backspace);
    EXPECT_FALSE(button("connectButton")->isEnabled());
}

// Each of the four buttons emits its own signal exactly once per click.
TEST_F(ConnectionEditorViewTest, ButtonsRunTheirActionsAndNoneIsTheDefault) {
    editor.setDraft(makeProfile("Prod"));
    editor.setSecretAccessKey("s");
    editor.setHasDeleteAction(true);
    QSignalSpy tests(&editor, &ConnectionEditorView::testRequested);
    QSignalSpy saves(&editor, &ConnectionEditorView::saveRequested);
    QSignalSpy connects(&editor, &ConnectionEditorView::connectRequested);
    QSignalSpy deletes(&editor, &ConnectionEditorView::deleteRequested);
    QTest::mouseClick(button("testButton"), Qt::LeftButton);
    QTest::mouseClick(button("saveButton"), Qt::LeftButton);
    QTest::mouseClick(button("connectButton"), Qt::LeftButton);
    QTest::mouseClick(button("deleteButton"), Qt::LeftButton);
    EXPECT_EQ(tests.count(), 1);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(connects.count(), 1);
    EXPECT_EQ(deletes.count(), 1);
    // No button is default or auto-default and none has a shortcut, which matches Return having no
    // action.
    for (const char* name : {"testButton", "saveButton", "connectButton", "deleteButton"}) {
        EXPECT_FALSE(button(name)->isDefault()) << name;
        EXPECT_FALSE(button(name)->autoDefault()) << name;
        EXPECT_TRUE(button(name)->shortcut().isEmpty()) << name;
    }
    EXPECT_EQ(button("deleteButton")->toolTip(), "Delete connection");
    // The delete button carries only its symbol, so the tooltip is its only text.
    EXPECT_TRUE(button("deleteButton")->text().isEmpty()) << "the symbol alone";
}

// processEvents lets the layout settle before geometry is read; the gap from the row's right edge
// to Connect is measured with the delete button shown.
TEST_F(ConnectionEditorViewTest, TheThreeButtonsStayAtTheTrailingEdgeWithOrWithoutTrash) {
    editor.setDraft(makeProfile("Prod"));
    editor.setHasDeleteAction(true);
    QApplication::processEvents();
    QPushButton* connect = button("connectButton");
    QWidget* row = connect->parentWidget();
    const int trailingGap = row->width() - connect->geometry().right();
    const QRect testWithTrash = button("testButton")->geometry();
    EXPECT_TRUE(button("deleteButton")->isVisible());
    EXPECT_LT(button("deleteButton")->geometry().right(), testWithTrash.left());

    // Hiding the delete button must not move Connect or Test; the gap and Test's rectangle must be
    // exactly as before.
    editor.setHasDeleteAction(false);
    QApplication::processEvents();
    EXPECT_FALSE(button("deleteButton")->isVisible());
    EXPECT_EQ(row->width() - connect->geometry().right(), trailingGap);
    EXPECT_EQ(button("testButton")->geometry(), testWithTrash);
    // Test, Save, Connect from left to right.
    EXPECT_LT(button("testButton")->geometry().left(), button("saveButton")->geometry().left());
    EXPECT_LT(button("saveButton")->geometry().left(), connect->geometry().left());
}

TEST_F(ConnectionEditorViewTest, TintAndRingFollowTheColorName) {
    struct Case {
        QString colorName;
        QString tinted;  // the tag whose colour tints the form
        QString ringed;  // the swatch with the ring, or empty for none
    };
    // A name matches a tag only when it is exact: "Teal", "grey", " red" and the empty text all
    // fall back to the gray tint with no swatch ringed.
    const std::vector<Case> cases = {
        {"teal", "teal", "teal"}, {"gray", "gray", "gray"}, {"purple", "purple", "purple"},
        {"Teal", "gray", ""},     {"", "gray", ""},         {"grey", "gray", ""},
        {" red", "gray", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colorName.toStdString());
        ConnectionConfig draft = makeProfile("Prod", c.colorName);
        editor.setDraft(draft);
        // The expected tint is the tag's display colour at alpha 0.06, taken from the same palette
        // the editor uses.
        QColor expected = platform::profileDisplayColor(c.tinted, editor.palette());
        expected.setAlphaF(0.06);
        EXPECT_EQ(editor.tintColor(), expected);
        int ringCount = 0;
        // Exactly the matching swatch has a ring of width 2, and every other one has width 0.
        for (ConnectionColor tag : connection_color::all) {
            const QString raw = connection_color::rawValue(tag);
            platform::ColorSwatch* s = swatch(raw);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->ringWidth(), raw == c.ringed ? 2 : 0) << raw.toStdString();
            ringCount += s->isRinged() ? 1 : 0;
        }
        EXPECT_EQ(ringCount, c.ringed.isEmpty() ? 0 : 1);
        // The fallback to gray affects only what is drawn; the draft keeps the colour text exactly
        // as given.
        EXPECT_EQ(editor.draft().colorName, c.colorName) << "the lookup never writes back";
    }
}

TEST_F(ConnectionEditorViewTest, TheTintIsPaintedBehindTheWholeForm) {
    // A strong colour makes the 6 % visible in the pixels of an empty corner of the form.
    editor.resize(640, 900);
    for (const QString& colorName : {QStringLiteral("red"), QStringLiteral("Unknown")}) {
        SCOPED_TRACE(colorName.toStdString());
        editor.setDraft(makeProfile("Prod", colorName));
        const QImage image = editor.grab().toImage();
        const QColor window = editor.palette().color(QPalette::Window);
        const QColor tag = platform::profileDisplayColor(colorName, editor.palette());
        // The pixel is taken 4 pixels in from the bottom-right corner of the grabbed image.
        const QColor pixel = image.pixelColor(image.width() - 4, image.height() - 4);
        // This is source-over blending per channel at 6 %: a window channel of 255 under a tag
        // channel of 0 gives 255 − 15.3 = 239.7; the tolerance of 1.5 absorbs rounding.
        const auto blend = [](int under, int over) { return under + (over - under) * 0.06; };
        EXPECT_NEAR(pixel.red(), blend(window.red(), tag.red()), 1.5);
        EXPECT_NEAR(pixel.green(), blend(window.green(), tag.green()), 1.5);
        EXPECT_NEAR(pixel.blue(), blend(window.blue(), tag.blue()), 1.5);
    }
}

TEST_F(ConnectionEditorViewTest, ClickingASwatchWritesItsRawTextAndMovesTheRing) {
    // "Red" names no tag, so no swatch is ringed when the test starts.
    editor.setDraft(makeProfile("Prod", "Red"));
    QSignalSpy drafts(&editor, &ConnectionEditorView::draftEdited);
    // The click lands at (8, 8), the middle of a 16 × 16 swatch, and yields exactly one
    // draftEdited carrying "gray".
    QTest::mouseClick(swatch("gray"), Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_EQ(drafts.count(), 1);
    EXPECT_EQ(drafts.last().at(0).value<ConnectionConfig>().colorName, "gray");
    EXPECT_EQ(swatch("gray")->ringWidth(), 2);
    QTest::mouseClick(swatch("pink"), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(editor.draft().colorName, "pink");
    EXPECT_EQ(swatch("gray")->ringWidth(), 0);
    EXPECT_EQ(swatch("pink")->ringWidth(), 2);
    // The nine swatches in their fixed order, 16 wide, 6 apart, at the leading edge.
    int previousRight = -1;
    for (ConnectionColor tag : connection_color::all) {
        const QRect g = swatch(connection_color::rawValue(tag))->geometry();
        EXPECT_EQ(g.size(), QSize(16, 16));
        if (previousRight >= 0)
            EXPECT_EQ(g.left() - previousRight - 1, 6);
        else
            EXPECT_EQ(g.left(), 0);
        previousRight = g.right();
    }
}

TEST_F(ConnectionEditorViewTest, TheSwatchesAreOneTabStopWalkedWithTheArrowKeys) {
    ConnectionConfig draft = makeProfile("Prod", "teal");
    editor.setDraft(draft);
    // The window must be active for key clicks to reach the focus widget.
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    QSignalSpy edits(&editor, &ConnectionEditorView::draftEdited);
    field("nicknameField")->setFocus(Qt::TabFocusReason);

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* focused;  // object name of the focus widget after the key
        const char* color;    // draft.colorName after the key
    } steps[] = {
        {Qt::Key_Tab, {}, "swatch-teal", "teal"},    // Tab reaches the chosen colour
        {Qt::Key_Right, {}, "swatch-blue", "teal"},  // moving does not pick
        {Qt::Key_Space, {}, "swatch-blue", "blue"},   {Qt::Key_End, {}, "swatch-purple", "blue"},
        {Qt::Key_Right, {}, "swatch-purple", "blue"},  // nothing after the last
        {Qt::Key_Home, {}, "swatch-gray", "blue"},    {Qt::Key_Left, {}, "swatch-gray", "blue"},
        {Qt::Key_Down, {}, "swatch-red", "blue"},     {Qt::Key_Return, {}, "swatch-red", "red"},
        {Qt::Key_Tab, {}, "regionField", "red"},  // one stop for all nine
        {Qt::Key_Backtab, {}, "swatch-red", "red"},   {Qt::Key_Backtab, {}, "nicknameField", "red"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.focused);
        // QApplication::focusWidget is re-read every step, so a focus change is carried into the
        // next key.
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1StringView(step.focused));
        EXPECT_EQ(editor.draft().colorName, QLatin1StringView(step.color));
    }
    // Only Space on blue and Return on red pick a colour; the moves and Tabs emit nothing.
    EXPECT_EQ(edits.size(), 2);
    EXPECT_TRUE(swatch("red")->isRinged());

    // A colour text that names no tag: Tab reaches the first swatch.
    draft.colorName = QStringLiteral("Teal");
    editor.setDraft(draft);
    field("nicknameField")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field("nicknameField"), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), swatch("gray"));
}

// While idle the row itself stays visible with all three parts hidden, so it keeps its space in
// the form.
TEST_F(ConnectionEditorViewTest, TheStatusRowShowsEachCase) {
    QWidget* row = child<QWidget>(&editor, "testStatusRow");
    QWidget* testing = child<QWidget>(&editor, "testingIndicator");
    QWidget* success = child<QWidget>(&editor, "testSuccess");
    QWidget* failure = child<QWidget>(&editor, "testFailure");
    QLabel* failureText = child<QLabel>(&editor, "testFailureText");

    const auto showsNothing = [&] {
        return row->isVisible() && !testing->isVisible() && !success->isVisible() &&
               !failure->isVisible();
    };
    EXPECT_TRUE(showsNothing()) << "idle shows nothing";

    editor.setTestStatus(ConnectionTestStatus::testing());
    EXPECT_TRUE(testing->isVisible());
    EXPECT_FALSE(success->isVisible());
    EXPECT_FALSE(failure->isVisible());
    EXPECT_TRUE(child<QWidget>(&editor, "testingSpinner")->isVisible());
    EXPECT_EQ(child<QLabel>(&editor, "testingText")->text(), "Testing…");

    editor.setTestStatus(ConnectionTestStatus::success());
    EXPECT_TRUE(success->isVisible());
    EXPECT_FALSE(testing->isVisible());
    QLabel* successText = child<QLabel>(&editor, "testSuccessText");
    EXPECT_EQ(successText->text(), "Connection succeeded");
    EXPECT_EQ(successText->textInteractionFlags(), Qt::NoTextInteraction);

    // The error text is over 400 characters, followed by tags that must show as literal text,
    // because the label uses PlainText.
    const QString longError =
        QStringLiteral("Database unavailable — the cluster may be paused or resuming. ") +
        QString(400, QLatin1Char('x')) + QStringLiteral(" <b>not markup</b>");
    editor.setTestStatus(ConnectionTestStatus::failure(longError));
    EXPECT_TRUE(failure->isVisible());
    EXPECT_FALSE(success->isVisible());
    EXPECT_EQ(failureText->text(), longError);
    EXPECT_EQ(failureText->textFormat(), Qt::PlainText);
    EXPECT_TRUE(failureText->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(failureText->wordWrap()) << "a long text is shown whole";
    QApplication::processEvents();
    // After layout the label fits within the failure widget, and its height of at least three font
    // lines shows that the text wrapped rather than being cut.
    EXPECT_LE(failureText->geometry().right(), failure->width());
    EXPECT_GE(failureText->height(), 3 * failureText->fontMetrics().height()) << "it wraps";

    editor.setTestStatus(ConnectionTestStatus::idle());
    EXPECT_TRUE(showsNothing());
}

TEST_F(ConnectionEditorViewTest, TheButtonsKeepTheirPlaceWhileTheStatusComesAndGoes) {
    editor.setDraft(makeProfile("Prod"));
    editor.setHasDeleteAction(true);
    // Each button's rectangle is mapped into editor coordinates, so a shift anywhere above the
    // button row counts as a move.
    const auto places = [&] {
        QApplication::processEvents();
        std::vector<QRect> rects;
        for (const char* name : {"deleteButton", "testButton", "saveButton", "connectButton"}) {
            QPushButton* b = button(name);
            rects.emplace_back(b->mapTo(&editor, QPoint(0, 0)), b->size());
        }
        return rects;
    };
    const std::vector<QRect> idle = places();
    const struct {
        const char* label;
        ConnectionTestStatus status;
    } statuses[] = {
        {"testing", ConnectionTestStatus::testing()},
        {"success", ConnectionTestStatus::success()},
        {"one-line failure", ConnectionTestStatus::failure(QStringLiteral("Access denied"))},
        {"idle again", ConnectionTestStatus::idle()},
    };
    // After every status change, including the return to idle, all four rectangles must equal the
    // idle ones.
    for (const auto& s : statuses) {
        SCOPED_TRACE(s.label);
        editor.setTestStatus(s.status);
        EXPECT_EQ(places(), idle);
    }
}

TEST_F(ConnectionEditorViewTest, TheKeyringNoteTellsWhereSecretsLive) {
    // The note and the empty secret field's placeholder both name the system keyring as the place
    // where secrets are stored.
    EXPECT_EQ(child<QLabel>(&editor, "keyringNoteText")->text(),
              "Stored in the system keyring, never on disk.");
    // The empty secret field names the same place.
    EXPECT_EQ(field("secretAccessKeyField")->placeholderText(), "stored in the system keyring");
}

}  // namespace
}  // namespace tarnwick
