#pragma once
// Builders shared by the session tests: crafted S2C payloads (byte-aligned
// and bit-shifted), marker events, hit records carrying F1/F2, and the
// fixture tables written into a temporary base directory.
#include "engine/base/bitstream.h"
#include "engine/hits/hit_record.h"
#include "engine/json/json.h"
#include "engine/session/s2c_parser.h"
#include "engine/session/session_mode.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vyx {

// Readable gtest output for events and transitions.
void PrintTo(const MarkerEvent& event, std::ostream* out);
void PrintTo(const SessionTransition& transition, std::ostream* out);

}  // namespace vyx

namespace vyx::json {

void PrintTo(const Value& value, std::ostream* out);

}  // namespace vyx::json

namespace vyx::test {

Bytes text_bytes(std::string_view text);
Bytes u32le(uint32_t value);
Bytes concat(std::initializer_list<Bytes> parts);

// A payload of `size` bytes of `fill`, with byte strings placed in the packet
// as received, or so that they stand at a position of the payload realigned
// by `shift` bits (realigned byte i = packet bits from 256 + shift + 8i).
class PayloadBuilder {
public:
    explicit PayloadBuilder(size_t size, uint8_t fill = 0);
    PayloadBuilder& raw(size_t offset, const Bytes& bytes);
    PayloadBuilder& shifted(int shift, size_t realigned_offset, const Bytes& bytes);
    const Bytes& bytes() const { return bytes_; }

private:
    void set_bit(size_t position, bool value);
    Bytes bytes_;
};

MarkerEvent spawn(std::string value, std::optional<int> stage_byte = std::nullopt,
                  std::optional<int> wave_index = std::nullopt);
MarkerEvent exit_signal(MarkerType type, std::string value = "");
MarkerEvent clone_entry(std::string clone_id);

// A hit whose F1 and F2 are 4-byte single-precision fields (absent when
// nullopt).
HitRecord hit_with(std::optional<float> f1, std::optional<float> f2);

json::Value parse_or_fail(std::string_view text);

// The fixture marker table and stage HP file used by the SessionMode tests.
extern const char* const FIXTURE_MARKERS;
extern const char* const FIXTURE_MOBS;

// The keys of a metadata map, in order.
std::vector<std::string> keys_of(const json::Object& object);

}  // namespace vyx::test
