/*
 * Implements the exact integer, the ordered object and the variant value that make up a JSON tree.
 * An object's members stay in one vector in insertion order, and a hash index of positions joins
 * them only once the vector outgrows the linear limit. Lookups go through the const find, which
 * picks the index or a plain scan, and both set and operator[] build on it. Since the index stores
 * positions, whatever appends, removes or compacts members has to bring it up to date before the
 * next lookup.
 */
#include "engine/json/json.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace vyx::json {

namespace {

// 2^63, the magnitude of INT64_MIN and one more than INT64_MAX, so the two signs are checked
// against it differently in to_int64.
constexpr unsigned __int128 kInt64Limit = static_cast<unsigned __int128>(1) << 63;

// Objects with more members than this find duplicate keys through a hash
// table instead of comparing every pair.
constexpr size_t kLinearDuplicateScan = 32;

}  // namespace

// ---- Integer ----

Integer Integer::from_int64(int64_t value) {
    Integer result;
    // Zero takes the other branch, which keeps the rule that zero is never negative.
    if (value < 0) {
        result.negative = true;
        // -(value + 1) + 1 avoids overflowing on INT64_MIN.
        result.magnitude = static_cast<unsigned __int128>(static_cast<uint64_t>(-(value + 1))) + 1;
    } else {
        result.magnitude = static_cast<uint64_t>(value);
    }
    return result;
}

Integer Integer::from_uint64(uint64_t value) {
    Integer result;
    result.magnitude = value;
    return result;
}

std::optional<int64_t> Integer::to_int64() const {
    if (negative) {
        if (magnitude > kInt64Limit) {
            return std::nullopt;
        }
        // 2^63 has no positive int64_t counterpart to negate, so this one value is returned
        // directly.
        if (magnitude == kInt64Limit) {
            return INT64_MIN;
        }
        return -static_cast<int64_t>(magnitude);
    }
    if (magnitude >= kInt64Limit) {
        return std::nullopt;
    }
    return static_cast<int64_t>(magnitude);
}

double Integer::to_double() const {
    // The 128-bit conversion rounds to nearest, so this is the nearest double.
    double value = static_cast<double>(magnitude);
    return negative ? -value : value;
}

std::string Integer::to_string() const {
    std::string out;
    append_integer(out, *this);
    return out;
}

// ---- Object ----

Object::Object(std::initializer_list<Member> members) {
    // Going through set means a repeated key overwrites the earlier value instead of adding a
    // second member.
    members_.reserve(members.size());
    for (const Member& member : members) {
        set(member.first, member.second);
    }
}

// For example, a:1, b:2, a:3 becomes a:3, b:2. Positions stay fixed while duplicates are sought;
// dropped members are removed in one pass afterwards.
Object Object::from_members(std::vector<Member> members) {
    Object object;
    object.members_ = std::move(members);
    std::vector<Member>& list = object.members_;
    const size_t count = list.size();
    if (count < 2) {
        return object;
    }
    // The later value replaces the earlier one at the earlier position;
    // keep[i] is false for members whose value moved forward.
    std::vector<bool> keep;
    bool any_duplicate = false;
    auto merge = [&](size_t first, size_t later) {
        if (!any_duplicate) {
            // Filled at the first duplicate only, so keep must not be read while any_duplicate is
            // false.
            keep.assign(count, true);
            any_duplicate = true;
        }
        // Only the value moves; the key at the later position stays intact, as the scans still
        // compare against it.
        list[first].second = std::move(list[later].second);
        keep[later] = false;
    };
    if (count <= kLinearDuplicateScan) {
        // Our keys mostly differ in length or in their last byte ("F1",
        // "F2"), so those are compared before the whole key.
        const auto same_key = [](const std::string& a, const std::string& b) {
            return a.size() == b.size() && (a.empty() || (a.back() == b.back() && a == b));
        };
        // A 64-bit filter on (length, last byte) skips the pairwise scan
        // for a key that cannot match any earlier one, so an object without
        // duplicates costs one pass.
        const auto filter_bit = [](const std::string& key) {
            const unsigned last = key.empty() ? 0u : static_cast<unsigned char>(key.back());
            // "F1" gives 2 * 7 + 49 = 63 and "F2" gives 64, which wraps to bit 0. Different keys
            // can share a bit, so a set bit only calls for the full comparison.
            return uint64_t{1} << ((key.size() * 7 + last) & 63);
        };
        uint64_t seen = filter_bit(list[0].first);
        for (size_t i = 1; i < count; ++i) {
            const uint64_t bit = filter_bit(list[i].first);
            const bool maybe_duplicate = (seen & bit) != 0;
            seen |= bit;
            if (!maybe_duplicate) {
                continue;
            }
            for (size_t j = 0; j < i; ++j) {
                if ((!any_duplicate || keep[j]) && same_key(list[j].first, list[i].first)) {
                    merge(j, i);
                    break;
                }
            }
        }
    } else {
        // Seeded, like the object's own index: the keys come from files.
        KeyIndex first_index;
        const auto key_at = [&list](size_t i) -> std::string_view { return list[i].first; };
        for (size_t i = 0; i < count; ++i) {
            if (const auto first = first_index.find(list[i].first, key_at)) {
                // A repeated key is not added to the index, so a third copy also merges into the
                // first position.
                merge(*first, i);
            } else {
                first_index.add(list[i].first, i);
            }
        }
    }
    if (any_duplicate) {
        // out never passes i, so each kept member moves down into a slot already dealt with; the
        // test avoids moving a member onto itself.
        size_t out = 0;
        for (size_t i = 0; i < count; ++i) {
            if (keep[i]) {
                if (out != i) {
                    list[out] = std::move(list[i]);
                }
                ++out;
            }
        }
        list.resize(out);
    }
    object.reindex();
    return object;
}

// Call after each single append: it reads the new member from the back. The 33rd member makes the
// index start, covering all members at once.
void Object::index_appended() {
    if (index_.active()) {
        index_.add(members_.back().first, members_.size() - 1);
    } else if (members_.size() > kLinearMembers) {
        reindex();
    }
}

// Also drops the index when an erase brings the object back to 32 members.
void Object::reindex() {
    if (members_.size() <= kLinearMembers) {
        index_.clear();
        return;
    }
    index_.rebuild(members_.size(), [this](size_t i) -> std::string_view { return members_[i].first; });
}

const Value* Object::find(std::string_view key) const {
    if (index_.active()) {
        const auto at = index_.find(key, [this](size_t i) -> std::string_view { return members_[i].first; });
        return at ? &members_[*at].second : nullptr;
    }
    uint64_t& compares = key_compare_count();
    for (const Member& member : members_) {
        ++compares;
        if (member.first == key) {
            return &member.second;
        }
    }
    return nullptr;
}

// as_const selects the const overload; without it this function would call itself endlessly.
Value* Object::find(std::string_view key) { return const_cast<Value*>(std::as_const(*this).find(key)); }

// The returned reference lasts only until a later append or erase, which may move the members.
Value& Object::set(std::string_view key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    members_.emplace_back(std::string(key), std::move(value));
    index_appended();
    return members_.back().second;
}

Value& Object::operator[](std::string_view key) {
    if (Value* existing = find(key)) {
        return *existing;
    }
    members_.emplace_back(std::string(key), Value());
    index_appended();
    return members_.back().second;
}

// Scans linearly even when an index exists, as closing the gap is linear anyway and keeps the
// order.
bool Object::erase(std::string_view key) {
    for (auto it = members_.begin(); it != members_.end(); ++it) {
        if (it->first == key) {
            members_.erase(it);
            // Every later member moved down one place.
            reindex();
            return true;
        }
    }
    return false;
}

// The index takes no part, being derived from the members.
bool operator==(const Object& a, const Object& b) {
    return a.members_ == b.members_;
}

// ---- Value ----

std::optional<int64_t> Value::as_int64() const {
    if (const Integer* integer = as_integer()) {
        return integer->to_int64();
    }
    return std::nullopt;
}

std::optional<double> Value::as_number() const {
    if (const Integer* integer = as_integer()) {
        return integer->to_double();
    }
    if (const double* number = as_double()) {
        return *number;
    }
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
    if (const Object* object = as_object()) {
        return object->find(key);
    }
    return nullptr;
}

// A missing key is appended as null, and null turns into an object here, so chained access such as
// v["a"]["b"] builds the nested levels.
Value& Value::operator[](std::string_view key) {
    if (is_null()) {
        data_ = Object();
    }
    Object* object = as_object();
    if (object == nullptr) {
        throw std::logic_error("json: member access on a value that is not an object");
    }
    return (*object)[key];
}

bool operator==(const Value& a, const Value& b) {
    // Types must match first: integer 1 and floating 1.0 are unequal. This also makes the
    // dereference of b's double below valid.
    if (a.data_.index() != b.data_.index()) {
        return false;
    }
    if (const double* x = a.as_double()) {
        const double y = *b.as_double();
        return *x == y || (std::isnan(*x) && std::isnan(y));
    }
    // Arrays and objects compare their elements through this same operator, so the NaN rule holds
    // at every depth.
    return a.data_ == b.data_;
}

}  // namespace vyx::json
