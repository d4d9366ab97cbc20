/*
 * Checks the in-memory document by building values and comparing what their accessors, lookups and
 * written text give back. The first tests take Integer, Object and Value one at a time:
 * conversions at the range limits, member order and merging, typed access, equality. The last one
 * sends a document of mixed kinds through dump and parse in five layouts and expects the same
 * document and the same text again. Member order matters throughout, since it decides both
 * equality and the written text.
 */
#include "engine/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace vyx::json {
namespace {

// Typed as 128 bits so that shifts such as kOne << 127 stay in range; an int or a 64-bit one
// shifted that far would be undefined.
constexpr unsigned __int128 kOne = 1;

TEST(Integer, ConversionsAtTheEdges) {
    struct Case {
        Integer value;
        std::optional<int64_t> as_int64;
        double as_double;
    };
    // to_int64 gives nothing once the value leaves the int64_t range, while to_double rounds to
    // the nearest double. INT64_MAX, 2^63 - 1, has no exact double and becomes 2^63; -(2^63 + 1)
    // lies one below INT64_MIN, so it has no int64_t but still rounds to -2^63.
    const Case cases[] = {
        {Integer::from_int64(0), 0, 0.0},
        {Integer::from_int64(-5), -5, -5.0},
        {Integer::from_int64(INT64_MIN), INT64_MIN, -9223372036854775808.0},
        {Integer::from_int64(INT64_MAX), INT64_MAX, 9223372036854775807.0},
        {Integer::from_uint64(uint64_t{1} << 63), std::nullopt, 9223372036854775808.0},
        {Integer{true, (kOne << 63) + 1}, std::nullopt, -9223372036854775808.0},
        {Integer::from_uint64(UINT64_MAX), std::nullopt, 18446744073709551616.0},
        {Integer{false, kOne << 127}, std::nullopt, 170141183460469231731687303715884105728.0},
        // 2^53 + 1 is a tie between two doubles: the even one wins.
        {Integer::from_int64((int64_t{1} << 53) + 1), (int64_t{1} << 53) + 1, 9007199254740992.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.to_int64(), c.as_int64) << c.value.to_string();
        EXPECT_EQ(c.value.to_double(), c.as_double) << c.value.to_string();
    }
    EXPECT_FALSE(Integer::from_int64(0).negative);
    EXPECT_TRUE(Integer::from_int64(-1).negative);
}

TEST(Object, InsertionOrderSetEraseAndLookup) {
    // The second b adds no member: its 3 overwrites the 1 where the first b stands, which leaves b
    // and a.
    Object object{{"b", 1}, {"a", 2}, {"b", 3}};
    ASSERT_EQ(object.size(), 2u);
    EXPECT_EQ(object.at(0).first, "b");
    EXPECT_EQ(object.at(0).second, Value(3));

    // Setting a present key keeps its place and a new key goes to the end, so the text reads b, a,
    // c.
    object.set("a", "replaced");
    object.set("c", nullptr);
    EXPECT_EQ(dump(Value(object)), R"({"b": 3, "a": "replaced", "c": null})");

    EXPECT_TRUE(object.contains("c"));
    EXPECT_EQ(object.find("missing"), nullptr);
    object["d"];  // appended as null
    EXPECT_EQ(object.size(), 4u);
    EXPECT_TRUE(object.find("d")->is_null());
    object["b"] = 9;
    EXPECT_EQ(*object.find("b"), Value(9));

    // The result tells whether a member was removed, so the second call for the same key gives
    // false. The remaining members keep their order.
    EXPECT_TRUE(object.erase("a"));
    EXPECT_FALSE(object.erase("a"));
    EXPECT_EQ(dump(Value(object)), R"({"b": 9, "c": null, "d": null})");
}

TEST(Object, FromMembersMergesDuplicatesAtTheFirstPosition) {
    for (int count : {4, 200}) {  // the linear and the hashed paths
        std::vector<Object::Member> members;
        const auto key = [](int i) { return std::string("k").append(std::to_string(i)); };
        for (int i = 0; i < count; ++i) {
            members.emplace_back(key(i), i);
        }
        // The repeats come out of order and k1 comes twice. A key must stay where it first stood
        // and take its last value, so k1 ends as uno at index 1, and 7 or 203 members shrink to 4
        // or 200.
        members.emplace_back("k1", "one");
        members.emplace_back("k0", "zero");
        members.emplace_back("k1", "uno");
        const Object object = Object::from_members(std::move(members));
        ASSERT_EQ(object.size(), static_cast<size_t>(count)) << count;
        EXPECT_EQ(object.at(0).second, Value("zero"));
        EXPECT_EQ(object.at(1).second, Value("uno"));
        EXPECT_EQ(object.at(2).first, "k2");
        EXPECT_EQ(object.at(count - 1).first, key(count - 1));
    }
}

TEST(Value, TypedAccessAndNumbers) {
    // 2^100 fits the 128-bit magnitude but not int64_t, so as_int64 is empty. As a power of two it
    // is exact as a double and can be compared by plain equality.
    const Value integer = Integer{false, kOne << 100};
    EXPECT_TRUE(integer.is_integer());
    EXPECT_TRUE(integer.is_number());
    EXPECT_EQ(integer.as_int64(), std::nullopt);
    EXPECT_EQ(integer.as_number(), std::ldexp(1.0, 100));
    EXPECT_EQ(Value(7).as_int64(), 7);
    EXPECT_EQ(Value(2.5).as_number(), 2.5);
    // 2.5 is not cut down to 2, and below it the string 7 is not read as a number, nor true as an
    // integer.
    EXPECT_EQ(Value(2.5).as_int64(), std::nullopt);
    EXPECT_EQ(Value("7").as_number(), std::nullopt);
    EXPECT_EQ(Value(true).as_integer(), nullptr);
    EXPECT_EQ(Value(std::string_view("view")), Value("view"));
    EXPECT_EQ(Value(-3L).type(), Value::Type::integer);
    EXPECT_EQ(Value(3U).type(), Value::Type::integer);
    EXPECT_EQ(Value(3ULL).type(), Value::Type::integer);
}

TEST(Value, MemberAccessBuildsObjects) {
    Value document;
    // Indexing a null value turns it into an object and a missing key starts as null, so one
    // statement builds both levels.
    document["session"]["mode"] = "free";
    document["hits"] = Array{};
    EXPECT_EQ(dump(document), R"({"session": {"mode": "free"}, "hits": []})");
    ASSERT_NE(document.find("session"), nullptr);
    EXPECT_EQ(*document.find("session")->find("mode"), Value("free"));
    // find on an array answers with null, while operator[] on a string, below, throws instead of
    // replacing the text.
    EXPECT_EQ(document.find("hits")->find("x"), nullptr);
    Value text = "not an object";
    EXPECT_THROW(text["x"], std::logic_error);
}

TEST(Value, EqualityIsDeepAndNanEqualsNan) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The built-in == says NaN differs from itself; without this rule the round trip below could
    // not compare a document that holds NaN.
    EXPECT_EQ(Value(nan), Value(nan));
    EXPECT_EQ(Value(0.0), Value(-0.0));
    // The kind counts as well as the number, so the integer 1 and the double 1.0 differ.
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value(), Value(false));
    EXPECT_EQ(Value(Array{nan, Object{{"a", Array{}}}}), Value(Array{nan, Object{{"a", Array{}}}}));
    EXPECT_NE(Value(Array{1, 2}), Value(Array{2, 1}));
    // Objects are ordered: the same members in another order differ.
    EXPECT_NE(Value(Object{{"a", 1}, {"b", 2}}), Value(Object{{"b", 2}, {"a", 1}}));
    EXPECT_NE(Value(Object{{"a", 1}}), Value(Object{{"a", 1}, {"b", 2}}));
}

// Every value kind survives dump and parse in every layout.
TEST(RoundTrip, EveryKindInEveryLayout) {
    const double inf = std::numeric_limits<double>::infinity();
    const Value document = Object{
        {"null", nullptr},
        {"true", true},
        {"false", false},
        {"zero", 0},
        {"negative", -12345},
        {"int64_min", Integer::from_int64(INT64_MIN)},
        {"past_64_bits", Integer{false, (kOne << 64) + 12345}},
        {"past_127_bits", Integer{true, ~static_cast<unsigned __int128>(0)}},
        {"doubles", Array{0.0, -0.0, 100.0, 0.67, 1e-05, 1e16, 3.4028234663852886e38, 5e-324,
                          std::numeric_limits<double>::quiet_NaN(), inf, -inf}},
        {"text", "戰報 \"quoted\" \\ \n\r\t\b\f \x01 \x1f ✅ 🔴"},
        {"", "empty key"},
        {"empty_array", Array{}},
        {"empty_object", Object{}},
        {"nested", Array{Array{Array{}}, Object{{"x", Object{{"y", Array{1, "2", 3.0}}}}}}},
    };
    // An indent of 0 still breaks lines, so it is a layout of its own beside the one-line default.
    const WriteOptions layouts[] = {
        {},
        {.item_separator = ",", .key_separator = ":"},
        {.indent = 2},
        {.indent = 2, .line_end = LineEnd::crlf},
        {.indent = 0, .line_end = LineEnd::crlf},
    };
    for (const WriteOptions& options : layouts) {
        const std::string text = dump(document, options);
        const ParseResult result = parse(text);
        ASSERT_TRUE(result) << result.error << "\n" << text;
        EXPECT_EQ(*result.value, document) << text;
        EXPECT_EQ(dump(*result.value, options), text);
        // Equality takes 0.0 and -0.0 as the same, so the sign of the element at index 1 is looked
        // at directly.
        const double negative_zero = *result.value->find("doubles")->as_array()->at(1).as_double();
        EXPECT_TRUE(std::signbit(negative_zero));
    }
}

}  // namespace
}  // namespace vyx::json
