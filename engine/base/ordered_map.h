#pragma once
// The ordered text-key map of the combat and gacha statistics (one
// definition, so both may be used in one file).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/key_index.h"

namespace vyx {

// A map with string keys in order of first insertion. A handful of keys
// (a fight's characters, a character's skills) are searched one by one;
// past that a hash index beside the entries finds a key at once, so keys
// from outside (character ids in packets, names in a report) cost time in
// proportion to their number. Keys are never changed through the iterators.
template <typename V>
class OrderedMap {
public:
    using Entry = std::pair<std::string, V>;
    static constexpr size_t linear_entries = 8;

    const V* find(std::string_view key) const {
        if (index_.active()) {
            const auto at = index_.find(key, [this](size_t i) -> std::string_view { return entries_[i].first; });
            return at ? &entries_[*at].second : nullptr;
        }
        uint64_t& compares = key_compare_count();
        for (const auto& entry : entries_) {
            ++compares;
            if (entry.first == key) {
                return &entry.second;
            }
        }
        return nullptr;
    }
    V* find(std::string_view key) { return const_cast<V*>(std::as_const(*this).find(key)); }
    // The value of key, appended default-constructed when absent.
    V& operator[](std::string_view key) {
        if (V* found = find(key)) {
            return *found;
        }
        Entry& added = entries_.emplace_back(std::string(key), V{});
        if (index_.active()) {
            index_.add(added.first, entries_.size() - 1);
        } else if (entries_.size() > linear_entries) {
            index_.rebuild(entries_.size(), [this](size_t i) -> std::string_view { return entries_[i].first; });
        }
        return entries_.back().second;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }

    friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.entries_ == b.entries_; }

private:
    std::vector<Entry> entries_;
    KeyIndex index_;  // active while entries_ holds more than linear_entries
};

}  // namespace vyx
