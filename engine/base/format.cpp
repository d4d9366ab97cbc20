#include "engine/base/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vyx {
namespace {

// Python-style divmod of whole seconds by 60: the remainder is 0..59.
struct MinutesSeconds {
    int64_t minutes = 0;
    int64_t seconds = 0;
};

MinutesSeconds split_minutes(int64_t total) {
    int64_t minutes = total / 60;
    int64_t seconds = total % 60;
    if (seconds < 0) {
        seconds += 60;
        minutes -= 1;
    }
    return {minutes, seconds};
}

// Seconds of a double truncated toward zero, saturated to int64.
int64_t truncate_seconds(double value) {
    if (!std::isfinite(value)) return 0;
    constexpr double limit = 9.2e18;
    if (value >= limit) return static_cast<int64_t>(limit);
    if (value <= -limit) return -static_cast<int64_t>(limit);
    return static_cast<int64_t>(value);
}

std::string minutes_and_seconds(int64_t total, int minute_width) {
    const MinutesSeconds parts = split_minutes(total);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%0*lld:%02lld", minute_width, static_cast<long long>(parts.minutes),
                  static_cast<long long>(parts.seconds));
    return buffer;
}

}  // namespace

std::string format_fixed(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The largest finite double has 309 integer digits.
    std::string text(static_cast<size_t>(std::numeric_limits<double>::max_exponent10) + 8 + static_cast<size_t>(decimals),
                     '\0');
    // to_chars with a precision converts the exact binary value and breaks
    // exact ties to the even digit.
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    text.resize(static_cast<size_t>(result.ptr - text.data()));
    return text;
}

std::string group_thousands(std::string_view number_text) {
    size_t start = 0;
    if (!number_text.empty() && (number_text[0] == '-' || number_text[0] == '+')) start = 1;
    size_t end = start;
    while (end < number_text.size() && number_text[end] >= '0' && number_text[end] <= '9') ++end;
    const size_t digits = end - start;
    if (digits <= 3) return std::string(number_text);
    std::string grouped;
    grouped.reserve(number_text.size() + digits / 3);
    grouped.append(number_text.substr(0, start));
    for (size_t i = 0; i < digits; ++i) {
        if (i > 0 && (digits - i) % 3 == 0) grouped.push_back(',');
        grouped.push_back(number_text[start + i]);
    }
    grouped.append(number_text.substr(end));
    return grouped;
}

std::string format_grouped(double value, int decimals) { return group_thousands(format_fixed(value, decimals)); }

std::string format_grouped(int64_t value) { return group_thousands(std::to_string(value)); }

std::string format_m_ss(int64_t seconds) { return minutes_and_seconds(seconds, 1); }

std::string format_mm_ss(int64_t seconds) { return minutes_and_seconds(seconds, 2); }

std::string format_offset_ms(double seconds) {
    if (!std::isfinite(seconds)) seconds = 0.0;
    const int64_t whole = truncate_seconds(seconds);
    const double fraction = seconds - std::floor(seconds);
    int64_t millis = static_cast<int64_t>(fraction * 1000.0);
    if (millis > 999) millis = 999;  // a fraction just below 1 times 1000 may round up to 1000
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "+%s.%03lld", minutes_and_seconds(whole, 2).c_str(),
                  static_cast<long long>(millis));
    return buffer;
}

}  // namespace vyx
