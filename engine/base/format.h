#pragma once
// Number and time texts shown to the user. Every rounding here is half to
// even on the exact binary value (2.675 -> "2.67", 0.125 -> "0.12",
// 2.5 -> "2"), which is what saved reports and the other views show for the
// same numbers; Qt's number formatting rounds halves away from zero and is
// not used for them. Pure functions of their arguments, locale-independent;
// any thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vyx {

// value with exactly `decimals` digits after the point (decimals >= 0; a
// negative count counts as 0). NaN and the infinities read "nan", "inf" and
// "-inf". A negative value that rounds to zero keeps its sign ("-0").
std::string format_fixed(double value, int decimals);

// A number text with "," between groups of three digits of its integer part:
// "1234567.25" -> "1,234,567.25", "-1000" -> "-1,000". Texts without
// leading digits (such as "nan") come back unchanged.
std::string group_thousands(std::string_view number_text);

// format_fixed with "," grouping: 1234567.4 -> "1,234,567".
std::string format_grouped(double value, int decimals = 0);
std::string format_grouped(int64_t value);

// A short number for narrow places, in the overlays' K/M style: below 1000
// with `small_decimals` decimals, then "K" with one decimal and "M", "B", "T"
// with two (48992 -> "49.0K", 354856177 -> "354.86M"); a value that would
// round to 1000 of one step reads in the next (999960 -> "1.00M"). From 1e15
// on, two decimals and a power of ten ("9.22e18"). Never longer than seven
// characters plus the sign while small_decimals <= 2.
std::string format_compact(double value, int small_decimals = 0);

// The shortest number text, never longer than four characters plus the
// sign below 9.5e99: with `small_decimals` decimals while that fits
// ("27.2"), else whole ("123", "9999"), then "K", "M", "B", "T" with one
// decimal below 10 and none above ("12K", "355M", "1.0T"); from 1e15 on a
// digit and a power of ten ("9e18", and "1e100" past that bound).
std::string format_short(double value, int small_decimals = 0);

// Every shape of format_short's longest texts, for values of magnitude
// below 9.5e99 (a larger one has a three-digit power of ten) and
// small_decimals of at most 1: no sign, each digit written "0" ("0000",
// "0.0K", "000M", "0e00"...). A place as wide as the widest of them in its
// font holds the short text of any such value that is not negative. Static
// storage.
std::span<const std::string_view> format_short_shapes();

// Whole seconds as minutes (no leading zero) and two-digit seconds: 65 ->
// "1:05", 4500 -> "75:00". Minutes are never capped and there is no hour
// field. Negative values divide with floor: -5 -> "-1:55".
std::string format_m_ss(int64_t seconds);

// Whole seconds as minutes (at least two digits) and two-digit seconds:
// 0 -> "00:00", 70 -> "01:10", 6000 -> "100:00".
std::string format_mm_ss(int64_t seconds);

// An offset in seconds as "+MM:SS.mmm": the whole seconds truncated toward
// zero give minutes (at least two digits, not wrapping at 60) and seconds;
// the milliseconds are the fraction above the floor, first rounded to the
// microsecond (so a difference of millisecond times prints exactly:
// 7.456 - 2.333 -> "+00:05.123"), then cut to milliseconds (0.0015 ->
// "+00:00.001"). 65.25 -> "+01:05.250", 3600 -> "+60:00.000". Non-finite
// offsets read as 0.
std::string format_offset_ms(double seconds);

}  // namespace vyx
