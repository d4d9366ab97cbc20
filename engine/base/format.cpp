#include "engine/base/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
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

std::string format_compact(double value, int small_decimals) {
    if (!std::isfinite(value)) return format_fixed(value, 0);
    const std::string sign = value < 0 ? "-" : "";
    const double magnitude = std::abs(value);
    struct Step {
        double scale;
        const char* suffix;
        int decimals;
    };
    const Step steps[] = {{1, "", small_decimals}, {1e3, "K", 1}, {1e6, "M", 2}, {1e9, "B", 2}, {1e12, "T", 2}};
    for (const Step& step : steps) {
        const std::string mantissa = format_fixed(magnitude / step.scale, step.decimals);
        // Below 1000 once rounded: at most three digits before the point.
        if (std::min(mantissa.find('.'), mantissa.size()) <= 3) return sign + mantissa + step.suffix;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 2);
    std::string text(buffer, result.ptr);
    // "9.22e+18" -> "9.22e18"
    if (const size_t plus = text.find("e+"); plus != std::string::npos) text.erase(plus + 1, 1);
    return sign + text;
}

std::string format_short(double value, int small_decimals) {
    if (!std::isfinite(value)) return format_fixed(value, 0);
    const std::string sign = value < 0 ? "-" : "";
    const double magnitude = std::abs(value);
    if (const std::string small = format_fixed(magnitude, small_decimals); small.size() <= 4) return sign + small;
    const struct {
        double scale;
        const char* suffix;
    } steps[] = {{1, ""}, {1e3, "K"}, {1e6, "M"}, {1e9, "B"}, {1e12, "T"}};
    for (const auto& step : steps) {
        const double scaled = magnitude / step.scale;
        // One decimal while that keeps the mantissa below 10 once rounded.
        std::string mantissa = format_fixed(scaled, 1);
        if (mantissa.size() > 3 || step.scale == 1) mantissa = format_fixed(scaled, 0);
        if (mantissa.size() + std::strlen(step.suffix) <= 4) return sign + mantissa + step.suffix;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 0);
    std::string text(buffer, result.ptr);
    // "9e+18" -> "9e18"
    if (const size_t plus = text.find("e+"); plus != std::string::npos) text.erase(plus + 1, 1);
    return sign + text;
}

std::span<const std::string_view> format_short_shapes() {
    // Four digits, or with one decimal; a step with a digit and a decimal
    // or three digits; a digit and a two-digit power of ten.
    static constexpr std::string_view shapes[] = {"0000", "00.0", "0.0K", "000K", "0.0M", "000M",
                                                  "0.0B", "000B", "0.0T", "000T", "0e00"};
    return shapes;
}

std::string format_m_ss(int64_t seconds) { return minutes_and_seconds(seconds, 1); }

std::string format_mm_ss(int64_t seconds) { return minutes_and_seconds(seconds, 2); }

std::string format_offset_ms(double seconds) {
    if (!std::isfinite(seconds)) seconds = 0.0;
    // The offset is a difference of two times stored to the millisecond, so
    // it lies a binary rounding error off an exact value (7.456 - 2.333 is
    // 5.12299999999999978...). Rounding to the microsecond first lands on the
    // exact decimal; the milliseconds are then cut from that.
    constexpr double kLimit = 9.2e18;
    const double scaled = std::nearbyint(seconds * 1e6);
    const auto micros = static_cast<int64_t>(std::clamp(scaled, -kLimit, kLimit));
    const int64_t whole = micros / 1'000'000;  // truncated toward zero
    int64_t fraction = micros % 1'000'000;     // the part above the floor
    if (fraction < 0) fraction += 1'000'000;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "+%s.%03lld", minutes_and_seconds(whole, 2).c_str(),
                  static_cast<long long>(fraction / 1000));
    return buffer;
}

}  // namespace vyx
