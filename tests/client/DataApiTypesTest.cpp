// Field values keep value semantics in every order of copy, move and assignment, including
// boxes that were moved from (run under the sanitizers to catch null reads and leaks).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/DataApiTypes.h"

using namespace tarnwick::client;

namespace {

ArrayValue sampleArray() {
    ArrayValue inner;
    inner.kind = ArrayValue::Kind::Strings;
    inner.stringValues = {std::string("x"), std::nullopt};
    ArrayValue array;
    array.kind = ArrayValue::Kind::Arrays;
    array.arrayValues = {inner, inner};
    return array;
}

// A readable picture of a Field, enough to tell every state below apart.
std::string describe(const Field& field) {
    if (const auto* box = std::get_if<ArrayBox>(&field.value)) {
        const ArrayValue& array = **box;
        std::string out = "array kind " + std::to_string(static_cast<int>(array.kind)) + " [";
        for (const ArrayValue& item : array.arrayValues) {
            out += "(";
            for (const auto& text : item.stringValues) {
                out += text ? *text : "null";
                out += ",";
            }
            out += ")";
        }
        out += "] longs " + std::to_string(array.longValues.size());
        return out;
    }
    if (const auto* number = std::get_if<std::int64_t>(&field.value)) {
        return "long " + std::to_string(*number);
    }
    return "other " + std::to_string(field.value.index());
}

struct State {
    const char* name;
    std::function<Field()> make;  // a fresh Field in this state
    std::string picture;          // what it reads as
};

std::vector<State> states() {
    const std::string empty = "array kind 1 [] longs 0";
    return {
        {"filled array", [] { return Field{ArrayBox(sampleArray())}; },
         describe(Field{ArrayBox(sampleArray())})},
        {"default box", [] { return Field{ArrayBox()}; }, empty},
        {"moved-from box",
         [] {
             Field source{ArrayBox(sampleArray())};
             Field taken = std::move(source);
             (void)taken;
             return source;  // NOLINT(bugprone-use-after-move): the moved-from state is the case
         },
         empty},
        {"scalar", [] { return Field{std::int64_t{7}}; }, "long 7"},
    };
}

}  // namespace

TEST(ArrayBox, CopyMoveAndAssignInEveryOrder) {
    ASSERT_EQ(describe(Field{ArrayBox(sampleArray())}),
              "array kind 4 [(x,null,)(x,null,)] longs 0");
    for (const State& from : states()) {
        SCOPED_TRACE(std::string("from ") + from.name);
        {
            const Field source = from.make();
            const Field copy(source);
            EXPECT_EQ(describe(copy), from.picture);
            EXPECT_EQ(describe(source), from.picture) << "the copy changed its source";
        }
        {
            Field source = from.make();
            const Field moved(std::move(source));
            EXPECT_EQ(describe(moved), from.picture);
            source = Field{std::int64_t{1}};  // a moved-from Field takes a new value
            EXPECT_EQ(describe(source), "long 1");
        }
        {
            Field self = from.make();
            const Field& alias = self;
            self = alias;
            EXPECT_EQ(describe(self), from.picture) << "self-assignment";
        }
        for (const State& into : states()) {
            SCOPED_TRACE(std::string("into ") + into.name);
            {
                const Field source = from.make();
                Field target = into.make();
                target = source;
                EXPECT_EQ(describe(target), from.picture) << "copy assignment";
                EXPECT_EQ(describe(source), from.picture);
            }
            {
                Field source = from.make();
                Field target = into.make();
                target = std::move(source);
                EXPECT_EQ(describe(target), from.picture) << "move assignment";
                source = into.make();  // reusing the moved-from Field
                EXPECT_EQ(describe(source), into.picture);
            }
            {
                // Copying from and into a box whose array was moved out of.
                Field source = from.make();
                Field target = into.make();
                Field taken = std::move(target);
                target = source;
                Field again(target);
                EXPECT_EQ(describe(target), from.picture);
                EXPECT_EQ(describe(again), from.picture);
                EXPECT_EQ(describe(taken), into.picture);
            }
        }
    }
}

TEST(ArrayBox, WritingThroughAnEmptyBoxGivesItItsOwnArray) {
    Field source{ArrayBox(sampleArray())};
    Field taken = std::move(source);
    ArrayBox& box = std::get<ArrayBox>(source.value);  // NOLINT(bugprone-use-after-move)
    box->longValues.push_back(5);
    const Field copy = source;
    EXPECT_EQ(describe(copy), "array kind 1 [] longs 1");
    EXPECT_EQ(describe(taken), "array kind 4 [(x,null,)(x,null,)] longs 0");
    // An untouched empty box still reads as empty after the other one was written to.
    EXPECT_EQ(describe(Field{ArrayBox()}), "array kind 1 [] longs 0");
}
