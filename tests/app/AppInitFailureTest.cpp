// Opening a profile whose service client cannot be built, through the real window. The fault is
// injected at the bottom: this test program replaces libcurl's curl_share_init with one that
// fails, so every client built here fails at construction the way it would when libcurl cannot
// set up its shared state. Nothing is sent anywhere.

#include <curl/curl.h>

#include "AppTestSupport.h"
#include "ui/platform/LineLimitedLabel.h"

extern "C" CURLSH* curl_share_init(void) {
    return nullptr;
}

namespace tarnwick {
namespace {

using testing::settle;
using testing::spinUntil;
using testing::typeInto;
using Screen = ContentView::Screen;

class AppInitFailure : public testing::AppTest {
protected:
    bool wantsEndpoint() const override { return false; }
};

TEST_F(AppInitFailure, TheErrorShowsUnderTheListAndNoWorkspaceIsKept) {
    TarnwickWindow* w = openWindow();
    ContentView* content = w->contentView();
    settle();
    ASSERT_EQ(content->screen(), Screen::Connections);

    typeInto(field(w, "nicknameField"), QStringLiteral("Broken"));
    typeInto(field(w, "clusterArnField"),
             QStringLiteral("arn:aws:rds:eu-west-1:123456789012:cluster:broken"));
    typeInto(field(w, "secretArnField"),
             QStringLiteral("arn:aws:secretsmanager:eu-west-1:123456789012:secret:broken"));
    typeInto(field(w, "databaseField"), QStringLiteral("postgres"));
    typeInto(field(w, "accessKeyIdField"), QStringLiteral("AKIDEXAMPLE"));
    typeInto(field(w, "secretAccessKeyField"), QStringLiteral("not-a-real-secret"));

    // Every attempt fails the same way, and a second Connect clears the text before it tries.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        std::vector<Screen> screens;
        const auto recording = QObject::connect(content, &ContentView::screenChanged, content,
                                                [&](Screen s) { screens.push_back(s); });
        QTest::mouseClick(editorButton(w, "connectButton"), Qt::LeftButton);
        EXPECT_EQ(content->screen(), Screen::Connecting);
        ASSERT_TRUE(spinUntil([&] { return content->screen() == Screen::Connections; }));
        QObject::disconnect(recording);
        settle();
        EXPECT_EQ(screens, (std::vector<Screen>{Screen::Connecting, Screen::Connections}));

        EXPECT_FALSE(content->workspace());
        EXPECT_FALSE(content->store()->activeConnectionID());
        ASSERT_TRUE(content->connectError());
        EXPECT_TRUE(content->connectError()->startsWith("Couldn't initialise AWS client: "))
            << content->connectError()->toStdString();
        // The new connection screen shows it in red under the list, and keeps the profile.
        ConnectionsView* screen = connections(w);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->connectError(), content->connectError());
        platform::LineLimitedLabel* label = screen->connectErrorLabel();
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), *content->connectError());
        ASSERT_EQ(content->store()->connections().size(), 1);
        EXPECT_EQ(screen->selectedID(), content->store()->connections().first().id);
        EXPECT_EQ(screen->draft().name, "Broken");
    }
}

}  // namespace
}  // namespace tarnwick
