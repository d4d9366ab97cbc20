#pragma once
// The translation table: every user-visible text of the windows in the three
// locales, under short keys. Built once, on first use (init_locale forces it
// at start); read-only afterwards, so any thread may read it without a lock.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/json/json.h"

namespace vyx {

// One locale's texts, keys in table order.
class LocaleTexts {
public:
    LocaleTexts() = default;
    // Every value must be a text; other values are left out.
    explicit LocaleTexts(const json::Object& texts);

    // nullptr when the key is absent. The text lives as long as the table.
    const std::string* find(std::string_view key) const;
    size_t size() const { return entries_.size(); }
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::map<std::string, size_t, std::less<>> index_;
};

// Locale code to its texts: "zh_TW" and "en" are fixed; "zh_CN" is made from
// "zh_TW" through t2s, then its lang_toggle is "Switch to English".
class Locales {
public:
    Locales();
    // nullptr for a code other than the three.
    const LocaleTexts* find(std::string_view code) const;
    bool contains(std::string_view code) const { return find(code) != nullptr; }
    // The codes in cycle order: "zh_TW", "zh_CN", "en".
    const std::vector<std::string>& codes() const { return codes_; }

private:
    std::vector<std::string> codes_;
    std::vector<LocaleTexts> tables_;
};

const Locales& LOCALES();

// The fixed Traditional Chinese and English tables as members in order
// (the input of the "zh_CN" conversion).
json::Object fixed_texts_zh_tw();
json::Object fixed_texts_en();

}  // namespace vyx
