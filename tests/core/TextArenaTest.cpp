// Strings carved out of shared blocks must be indistinguishable from QString::fromUtf8's:
// same text, same null-ness, a terminating zero, and their own lives once handed out.

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "core/TextArena.h"

namespace tarnwick {
namespace {

void expectSameAsFromUtf8(const QString& got, const std::string& utf8) {
    const QString want = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    EXPECT_EQ(got, want) << utf8;
    EXPECT_EQ(got.isNull(), want.isNull()) << utf8;
    ASSERT_EQ(got.size(), want.size()) << utf8;
    EXPECT_EQ(got.utf16()[got.size()], u'\0') << utf8;
}

TEST(TextArena, GivesWhatFromUtf8Gives) {
    const std::vector<std::string> cases = {
        "",
        "a",
        "seven77",
        "eight888",
        "nine99999",
        "exactly sixteen!",
        "ASCII for a while, then \xc3\xa9t\xc3\xa9",  // non-ASCII after the first 8-byte words
        "\xc3\xa9",
        "bl\xc3\xa5 \xe2\x80\x94 \xe5\xb1\xb1 \xf0\x9f\x98\x80",  // 2, 3 and 4 byte sequences
        "\xef\xbb\xbf"
        "leading byte order mark",
        std::string("inner\0zero", 10),
        "broken \xff sequences \xc3",  // not UTF-8: replacement characters, as fromUtf8 gives
        "tab\tnew line\nquote\"",
        std::string(512, 'x'),
        std::string(513, 'y'),
        std::string(300, 'z') + "\xf0\x9f\x98\x80" + std::string(300, 'z'),
    };
    TextArena arena;
    std::vector<QString> kept;
    for (const std::string& text : cases) {
        kept.push_back(arena.fromUtf8(text));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        expectSameAsFromUtf8(kept[i], cases[i]);
    }
}

// Thousands of texts fill many blocks; every one must stay intact after the arena is gone
// and while its neighbours are changed or dropped.
TEST(TextArena, StringsOutliveTheArenaAndDetachOnChange) {
    std::vector<std::string> texts;
    std::vector<QString> strings;
    {
        TextArena arena;
        for (int i = 0; i < 5000; ++i) {
            std::string text =
                "row " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), '.');
            if (i % 7 == 0) {
                text += " \xc3\xa5";
            }
            strings.push_back(arena.fromUtf8(text));
            texts.push_back(std::move(text));
        }
    }
    // Change every third string in place, append to every fifth, drop every eleventh.
    for (std::size_t i = 0; i < strings.size(); ++i) {
        if (i % 3 == 0) {
            strings[i].data()[0] = u'R';
            texts[i][0] = 'R';
        }
        if (i % 5 == 0) {
            strings[i].append(QStringLiteral(" and more text than the slot had room for"));
            texts[i] += " and more text than the slot had room for";
        }
        if (i % 11 == 0) {
            strings[i] = QString();
            texts[i].clear();
        }
    }
    for (std::size_t i = 0; i < strings.size(); ++i) {
        if (i % 11 == 0) {
            EXPECT_TRUE(strings[i].isNull());
            continue;
        }
        expectSameAsFromUtf8(strings[i], texts[i]);
    }
    // The last string left holding a block may grow where its neighbours were.
    QString last = strings.back();
    strings.clear();
    last.append(QString(2000, u'!'));
    expectSameAsFromUtf8(last, texts.back() + std::string(2000, '!'));
}

}  // namespace
}  // namespace tarnwick
