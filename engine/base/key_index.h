#pragma once
// A hash index over string keys that live in their owner's ordered storage
// (a vector of key/value pairs). It holds positions, never copies of the
// keys, so the storage stays the one record of order and the index adds 16
// bytes a slot. Keys come from outside (files, packets), so slots are
// placed by a hash mixed with a seed chosen once per process: a crafted set
// of keys cannot pile onto one run of slots.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vyx {

// Key comparisons made by lookups on this thread (the indexed and the short
// linear ones). Only for tests that compare the cost of n and 4n keys.
uint64_t& key_compare_count();

// Seeded 64-bit hash of a key; the same for the same key within one process.
uint64_t seeded_key_hash(std::string_view key);
// Seeded mix of a 64-bit value (for index keys that are numbers).
uint64_t seeded_mix(uint64_t value);

class KeyIndex {
public:
    KeyIndex() = default;
    KeyIndex(const KeyIndex& other) : table_(other.table_ ? std::make_unique<Table>(*other.table_) : nullptr) {}
    KeyIndex& operator=(const KeyIndex& other) {
        if (this != &other) {
            table_ = other.table_ ? std::make_unique<Table>(*other.table_) : nullptr;
        }
        return *this;
    }
    KeyIndex(KeyIndex&&) noexcept = default;
    KeyIndex& operator=(KeyIndex&&) noexcept = default;

    bool active() const { return table_ != nullptr; }
    void clear() { table_.reset(); }

    // The position whose key equals key; key_at(position) gives the stored key.
    template <typename KeyAt>
    std::optional<size_t> find(std::string_view key, const KeyAt& key_at) const {
        if (!table_) {
            return std::nullopt;
        }
        const uint64_t hash = seeded_key_hash(key);
        const size_t mask = table_->cells.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = table_->cells[i];
            if (slot.position == 0) {
                return std::nullopt;
            }
            if (slot.hash == hash) {
                ++key_compare_count();
                if (key_at(slot.position - 1) == key) {
                    return slot.position - 1;
                }
            }
        }
    }

    // Records the key now stored at position (not yet in the index).
    void add(std::string_view key, size_t position) {
        if (!table_) {
            table_ = std::make_unique<Table>();
            table_->cells.resize(16);
        }
        if ((table_->used + 1) * 2 > table_->cells.size()) {
            grow();
        }
        place(Slot{seeded_key_hash(key), position + 1});
        ++table_->used;
    }

    // Indexes positions 0 .. count-1 afresh.
    template <typename KeyAt>
    void rebuild(size_t count, const KeyAt& key_at) {
        table_.reset();
        for (size_t i = 0; i < count; ++i) {
            add(key_at(i), i);
        }
    }

private:
    struct Slot {
        uint64_t hash = 0;
        size_t position = 0;  // position + 1; 0 marks an empty slot
    };
    struct Table {
        std::vector<Slot> cells;  // a power of two, at most half full
        size_t used = 0;
    };

    void place(const Slot& slot) {
        const size_t mask = table_->cells.size() - 1;
        size_t i = slot.hash & mask;
        while (table_->cells[i].position != 0) {
            i = (i + 1) & mask;
        }
        table_->cells[i] = slot;
    }
    void grow() {
        std::vector<Slot> old = std::move(table_->cells);
        table_->cells.assign(old.size() * 2, Slot{});
        for (const Slot& slot : old) {
            if (slot.position != 0) {
                place(slot);
            }
        }
    }

    std::unique_ptr<Table> table_;
};

}  // namespace vyx
