// The hash index beside an object's members: order, replacement, erasure,
// copies and the reader's duplicate rule are the same on both sides of the
// size where it starts, and the number of key comparisons grows in
// proportion to the number of keys.
#include "engine/json/json.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/key_index.h"

namespace vyx::json {
namespace {

// prefix + decimal i (GCC 12 warns falsely on a literal + std::to_string).
std::string numbered_text(const char* prefix, size_t i) {
    std::string text(prefix);
    text += std::to_string(i);
    return text;
}

std::string key(size_t i) { return numbered_text("k", i); }

Object numbered(size_t count) {
    Object object;
    for (size_t i = 0; i < count; ++i) object.set(key(i), static_cast<int64_t>(i));
    return object;
}

// Every key i < count is at position i (after a leading offset) with value i.
void expect_numbered(const Object& object, size_t count) {
    ASSERT_EQ(object.size(), count);
    for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(object.at(i).first, key(i));
        const Value* found = object.find(key(i));
        ASSERT_NE(found, nullptr) << key(i);
        EXPECT_EQ(*found, Value(static_cast<int64_t>(i)));
    }
}

TEST(ObjectIndex, SameRulesBelowAndAboveTheIndexedSize) {
    const size_t limit = Object::kLinearMembers;
    for (const size_t count : {size_t{3}, limit, limit + 1, size_t{500}}) {
        SCOPED_TRACE(numbered_text("members: ", count));
        Object object = numbered(count);
        expect_numbered(object, count);
        EXPECT_EQ(object.find("absent"), nullptr);

        // Replacing keeps the position; a new key goes last.
        object.set(key(0), "first again");
        object[key(count - 1)] = "last again";
        object["new"];
        ASSERT_EQ(object.size(), count + 1);
        EXPECT_EQ(object.at(0).second, Value("first again"));
        EXPECT_EQ(object.at(count - 1).second, Value("last again"));
        EXPECT_EQ(object.at(count).first, "new");
        EXPECT_TRUE(object.find("new")->is_null());

        // Erasing moves the later members down; each is still found.
        ASSERT_TRUE(object.erase(key(1 % count)));
        EXPECT_EQ(object.find(key(1 % count)), nullptr);
        for (const auto& [name, value] : object) {
            ASSERT_EQ(object.find(name), &value) << name;
        }

        // A copy has an index of its own.
        Object copy = object;
        copy.set("only in the copy", 1);
        EXPECT_EQ(object.find("only in the copy"), nullptr);
        EXPECT_EQ(*copy.find("only in the copy"), Value(1));
        for (const auto& [name, value] : copy) {
            ASSERT_EQ(copy.find(name), &value) << name;
        }
        Object moved = std::move(copy);
        EXPECT_NE(moved.find("new"), nullptr);
    }
}

TEST(ObjectIndex, ReadDuplicatesKeepTheFirstPositionAndTheLastValue) {
    for (const size_t count : {size_t{4}, Object::kLinearMembers + 1, size_t{300}}) {
        SCOPED_TRACE(numbered_text("members: ", count));
        std::string text = "{";
        for (size_t i = 0; i < count; ++i) text += '"' + key(i) + "\": 0, ";
        // Every key once more, in reverse order, with its number.
        for (size_t i = count; i-- > 0;) text += '"' + key(i) + "\": " + std::to_string(i) + (i ? ", " : "");
        text += "}";
        const ParseResult parsed = parse(text);
        ASSERT_TRUE(parsed) << parsed.error;
        expect_numbered(*parsed.value->as_object(), count);
    }
}

// Key comparisons of building an object of n keys and finding each of them
// and one absent key per member.
uint64_t compares_for(size_t count) {
    const uint64_t before = key_compare_count();
    Object object;
    for (size_t i = 0; i < count; ++i) object.set(key(i), 1);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_NE(object.find(key(i)), nullptr);
        EXPECT_EQ(object.find(numbered_text("x", i)), nullptr);
    }
    object.set(key(0), 2);  // a replacement
    return key_compare_count() - before;
}

TEST(ObjectIndex, KeyComparisonsGrowInProportionToTheKeys) {
    const uint64_t small = compares_for(10000);
    const uint64_t large = compares_for(40000);
    ASSERT_GT(small, 0u);
    // A search through every member would make large about 16 times small.
    EXPECT_LE(large, 5 * small) << small << " then " << large;
    EXPECT_LE(small, 3u * 10000u);
}

}  // namespace
}  // namespace vyx::json
