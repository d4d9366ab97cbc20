// The marker scanner's slow search: every buffer realigned, every needle
// looked for at every position, and what it finds handed to the scanner's
// own decoder, whose decoding the payload table of s2c_parser_test.cpp
// holds. Only the pass that picks the shifts worth searching, and the
// search itself, are left to be checked against it.
#include "s2c_reference_helpers.h"

#include "engine/session/s2c_decoder_internal.h"

#include <cstring>

namespace vyx::reference {
namespace {

std::vector<S2cOccurrence> every_occurrence(ByteView buffer) {
    std::vector<S2cOccurrence> occurrences;
    for (size_t pos = 0; pos < buffer.size(); ++pos) {
        for (uint8_t needle = 0; needle < S2C_NEEDLES.size(); ++needle) {
            const std::string_view text = S2C_NEEDLES[needle];
            if (buffer.size() - pos >= text.size() && std::memcmp(buffer.data() + pos, text.data(), text.size()) == 0) {
                occurrences.push_back({pos, static_cast<S2cNeedle>(needle)});
            }
        }
    }
    return occurrences;
}

}  // namespace

std::vector<MarkerEvent> scan_s2c(ByteView data) {
    if (data.size() < S2C_MIN_PAYLOAD) {
        return {};
    }
    S2cDecoder decoder;
    decoder.decode(data, 0, every_occurrence(data));
    Bytes realigned(data.size() - S2C_HEADER_SIZE);
    for (int shift = 1; shift <= 7; ++shift) {
        decode_shifted_into(data, S2C_HEADER_SIZE * 8 + static_cast<size_t>(shift), realigned);
        decoder.decode(realigned, shift, every_occurrence(realigned));
    }
    return decoder.take_events();
}

}  // namespace vyx::reference
