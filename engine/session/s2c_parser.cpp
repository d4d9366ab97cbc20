// Session markers in server-to-client payloads.
//
// The server sends its markers as engine strings (a u32 length counting the
// NUL, the characters, a NUL) inside bit-packed replication data, so a marker
// may stand byte-aligned anywhere in the packet or begin at any bit of the
// payload behind the 32-byte packet header. We search the packet as received
// (shift 0) and the payload realigned by 1 to 7 bits.
//
//   spawn marker     [text: prefix + bytes 33..126][NUL][stage byte]
//   abyss spawn      [text][NUL][u32 wave index]  (stage byte = its low byte)
//   clone property   "CurCloneSaveData" [NUL]? [4 bytes] [u32 block size] [block]
//                    a 24-byte block holds no clone; a longer one begins with
//                    the clone id as an engine string
//   AdvVision exit   "AdvVisionExitLoading" anywhere in a realigned payload
//
// Every integer is a little-endian u32. Fixtures: the payload table of
// tests/engine/session/s2c_parser_test.cpp.
#include "engine/session/s2c_parser.h"

#include "engine/base/multi_search.h"
#include "engine/session/s2c_decoder_internal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace vyx {
namespace {

constexpr size_t MAX_MARKER_CHARS = 80;
constexpr size_t MAX_FSTRING_CHARS = 200;
constexpr uint32_t EMPTY_CLONE_BLOCK = 24;
constexpr uint32_t CLONE_BLOCK_LIMIT = 512;
constexpr uint32_t MAX_WAVE_INDEX = 10;

constexpr std::string_view CLONE_SAVE_DATA = S2C_NEEDLES[clone_save_data];
constexpr std::string_view ABYSS_LEAVE = "Abyss_Station_LeaveClone";
constexpr std::string_view WORLD_BOSS_PREFIX = "WorldBoss_";
constexpr std::string_view WORLD_BOSS_EXIT = "_Exit";
constexpr std::string_view ADVISION_EXIT = S2C_NEEDLES[advvision_exit];

// Hand-written forms of the markers' patterns (no regex on the capture
// thread). Each receives the text after its prefix.
//   AdvVision_    [A-Za-z]\w*
//   WeeklyClone_  Boss\d+(_Lv\d+)?
//   WorldBoss_    \d+_(Entrance|Exit) | Boss\d+
//   Boss0         \d{2}_IntoBattle
//   Abyss_        (Common|\d+)_\d+_[01] | Station_LeaveClone
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_word(char c) { return is_alpha(c) || is_digit(c) || c == '_'; }

// The position after one or more digits at pos, or npos when there is none.
size_t skip_digits(std::string_view text, size_t pos) {
    size_t end = pos;
    while (end < text.size() && is_digit(text[end])) {
        ++end;
    }
    return end == pos ? std::string_view::npos : end;
}

bool valid_advvision(std::string_view rest) {
    if (rest.empty() || !is_alpha(rest[0])) {
        return false;
    }
    for (char c : rest) {
        if (!is_word(c)) {
            return false;
        }
    }
    return true;
}

bool valid_weekly(std::string_view rest) {
    if (!rest.starts_with("Boss")) {
        return false;
    }
    size_t end = skip_digits(rest, 4);
    if (end == std::string_view::npos) {
        return false;
    }
    rest.remove_prefix(end);
    if (rest.empty()) {
        return true;
    }
    if (!rest.starts_with("_Lv")) {
        return false;
    }
    return skip_digits(rest, 3) == rest.size();
}

bool valid_world_boss(std::string_view rest) {
    if (rest.starts_with("Boss")) {
        return skip_digits(rest, 4) == rest.size();
    }
    size_t end = skip_digits(rest, 0);
    if (end == std::string_view::npos) {
        return false;
    }
    rest.remove_prefix(end);
    return rest == "_Entrance" || rest == "_Exit";
}

bool valid_boss0(std::string_view rest) {
    return rest.size() == 13 && is_digit(rest[0]) && is_digit(rest[1]) && rest.substr(2) == "_IntoBattle";
}

bool valid_abyss(std::string_view rest) {
    if (rest == "Station_LeaveClone") {
        return true;
    }
    size_t pos = 0;
    if (rest.starts_with("Common")) {
        pos = 6;
    } else {
        pos = skip_digits(rest, 0);
        if (pos == std::string_view::npos) {
            return false;
        }
    }
    if (pos >= rest.size() || rest[pos] != '_') {
        return false;
    }
    pos = skip_digits(rest, pos + 1);
    if (pos == std::string_view::npos) {
        return false;
    }
    return pos + 2 == rest.size() && rest[pos] == '_' && (rest[pos + 1] == '0' || rest[pos + 1] == '1');
}

// Where a needle can stand, read from the payload as received: at shift 0
// the needle itself; at shift s the bytes that a needle in the payload
// realigned by s bits leaves in the packet. A needle at realigned position
// i covers packet bits 256 + s + 8i on, so packet bytes 33 + i .. 32 + i +
// n - 1 hold only needle bits: byte k of them is (needle[k] >> (8 - s)) |
// (needle[k + 1] << s). The two packet bytes at its ends also hold other
// bits and are left out. A shift whose forms are all absent cannot hold the
// needle, and its realignment and search are skipped.
unsigned needle_tag(int shift, S2cNeedle needle) { return static_cast<unsigned>(shift) * 8 + needle; }

// What the pass looks for, per needle: a text that every event made from
// the needle holds. An accepted Boss0 marker is "Boss0", two digits and
// "_IntoBattle", and a weekly one begins "WeeklyClone_Boss"; the longer text
// lets the pass take longer steps. A needle occurrence without it makes no
// event and changes nothing, so skipping it is exact.
constexpr std::array<std::string_view, 7> FORM_TEXTS{
    "AdvVision_", "WeeklyClone_Boss", "WorldBoss_", "_IntoBattle", "Abyss_", CLONE_SAVE_DATA, ADVISION_EXIT,
};

const MultiPatternSearch& needle_forms() {
    static const MultiPatternSearch search = [] {
        std::vector<MultiPatternSearch::Pattern> forms;
        for (uint8_t needle = 0; needle < S2C_NEEDLES.size(); ++needle) {
            const std::string_view text = FORM_TEXTS[needle];
            // The packet as received is never searched for the AdvVision exit.
            if (needle != advvision_exit) {
                forms.push_back({std::vector<uint8_t>(text.begin(), text.end()),
                                 needle_tag(0, static_cast<S2cNeedle>(needle))});
            }
            for (int shift = 1; shift <= 7; ++shift) {
                std::vector<uint8_t> form(text.size() - 1);
                for (size_t k = 0; k + 1 < text.size(); ++k) {
                    const auto low = static_cast<uint8_t>(text[k]);
                    const auto high = static_cast<uint8_t>(text[k + 1]);
                    form[k] = static_cast<uint8_t>((low >> (8 - shift)) | (high << shift));
                }
                forms.push_back({std::move(form), needle_tag(shift, static_cast<S2cNeedle>(needle))});
            }
        }
        return MultiPatternSearch(std::move(forms));
    }();
    return search;
}

// The needles whose form for this shift occurs in the packet.
unsigned needles_at(uint64_t present, int shift) {
    return static_cast<unsigned>((present >> (8 * shift)) & 0xff);
}

using Validator = bool (*)(std::string_view rest);
constexpr std::array<Validator, 5> VALIDATORS{valid_advvision, valid_weekly, valid_world_boss, valid_boss0, valid_abyss};

// Bounded access to one buffer: every read checks its bounds here.
class BufferView {
public:
    explicit BufferView(ByteView bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }

    // The byte at pos; pos < size().
    uint8_t at(size_t pos) const { return bytes_[pos]; }

    std::optional<uint32_t> u32_at(size_t pos) const {
        if (pos > bytes_.size() || bytes_.size() - pos < 4) {
            return std::nullopt;
        }
        return static_cast<uint32_t>(bytes_[pos]) | (static_cast<uint32_t>(bytes_[pos + 1]) << 8) |
               (static_cast<uint32_t>(bytes_[pos + 2]) << 16) | (static_cast<uint32_t>(bytes_[pos + 3]) << 24);
    }

    // Every occurrence of the needles in `wanted`, in buffer order, found in
    // one pass over the buffer rather than one search per needle. None of
    // the needles overlaps itself, so this visits the same occurrences as
    // searching each needle again right after its previous occurrence.
    void find_occurrences(unsigned wanted, std::vector<S2cOccurrence>& out) const {
        out.clear();
        const size_t size = bytes_.size();
        const uint8_t* bytes = bytes_.data();
        size_t pos = 0;
        // Sixteen bytes at a time: most blocks of a payload hold none of the
        // needles' first letters and are passed over whole.
        for (; pos + sizeof(Block) <= size; pos += sizeof(Block)) {
            Block block;
            std::memcpy(&block, bytes + pos, sizeof block);
            auto firsts = (block == 'A') | (block == 'W') | (block == 'B') | (block == 'C');
            uint64_t halves[2];
            std::memcpy(halves, &firsts, sizeof halves);
            if ((halves[0] | halves[1]) == 0) {
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) {
                // Each candidate lane is 0xff; visit just those bytes.
                for (size_t half = 0; half < 2; ++half) {
                    uint64_t lanes = halves[half];
                    while (lanes != 0) {
                        const int low_bit = std::countr_zero(lanes);
                        check_at(wanted, pos + 8 * half + static_cast<size_t>(low_bit / 8), out);
                        lanes &= ~(uint64_t{0xff} << low_bit);
                    }
                }
            } else {
                for (size_t at = pos; at < pos + sizeof(Block); ++at) {
                    check_at(wanted, at, out);
                }
            }
        }
        for (; pos < size; ++pos) {
            check_at(wanted, pos, out);
        }
    }

    // count bytes from pos as text; the range must lie inside the buffer.
    std::string_view text(size_t pos, size_t count) const {
        return {reinterpret_cast<const char*>(bytes_.data() + pos), count};
    }

private:
    using Block = uint8_t __attribute__((vector_size(16)));

    void check_at(unsigned wanted, size_t pos, std::vector<S2cOccurrence>& out) const {
        switch (bytes_[pos]) {
            case 'A':
                if (matches(pos, "AdvVision")) {
                    add_if(wanted, pos, advvision_prefix, out);
                    add_if(wanted, pos, advvision_exit, out);
                } else {
                    add_if(wanted, pos, abyss_prefix, out);
                }
                break;
            case 'W':
                add_if(wanted, pos, weekly_prefix, out);
                add_if(wanted, pos, world_boss_prefix, out);
                break;
            case 'B':
                add_if(wanted, pos, boss0_prefix, out);
                break;
            case 'C':
                add_if(wanted, pos, clone_save_data, out);
                break;
            default:
                break;
        }
    }

    bool matches(size_t pos, std::string_view needle) const {
        return bytes_.size() - pos >= needle.size() && std::memcmp(bytes_.data() + pos, needle.data(), needle.size()) == 0;
    }

    void add_if(unsigned wanted, size_t pos, S2cNeedle needle, std::vector<S2cOccurrence>& out) const {
        if ((wanted & needle_bit(needle)) != 0 && matches(pos, S2C_NEEDLES[needle])) {
            out.push_back({pos, needle});
        }
    }

    ByteView bytes_;
};

// The printable run (33..126, at most 80 bytes) from start.
std::string_view extract_ascii_tail(const BufferView& buf, size_t start) {
    size_t limit = std::min(start + MAX_MARKER_CHARS, buf.size());
    size_t end = start;
    while (end < limit) {
        uint8_t byte = buf.at(end);
        if (byte < 33 || byte > 126) {
            break;
        }
        ++end;
    }
    return buf.text(start, end - start);
}

std::optional<int> extract_wave_index(const BufferView& buf, size_t prefix_pos, std::string_view marker) {
    auto wave = buf.u32_at(prefix_pos + marker.size() + 1);
    if (wave && *wave >= 1 && *wave <= MAX_WAVE_INDEX) {
        return static_cast<int>(*wave);
    }
    return std::nullopt;
}

// An engine string at pos: u32 length (1..200, counting the NUL), then the
// characters; trailing NULs dropped; none when out of bounds or not ASCII.
std::optional<std::string> read_fstring(const BufferView& buf, size_t pos) {
    auto length = buf.u32_at(pos);
    if (!length || *length == 0 || *length > MAX_FSTRING_CHARS) {
        return std::nullopt;
    }
    size_t start = pos + 4;
    if (buf.size() - start < *length) {
        return std::nullopt;
    }
    std::string_view chars = buf.text(start, *length);
    while (!chars.empty() && chars.back() == '\0') {
        chars.remove_suffix(1);
    }
    for (char c : chars) {
        if (static_cast<unsigned char>(c) >= 128) {
            return std::nullopt;
        }
    }
    return std::string(chars);
}

MarkerEvent make_marker_event(const BufferView& buf, size_t occurrence, std::string_view text, int shift) {
    MarkerEvent event;
    event.value = std::string(text);
    event.shift = shift;
    if (text == ABYSS_LEAVE) {
        event.type = MarkerType::abyss_leave;
        return event;
    }
    if (text.starts_with(WORLD_BOSS_PREFIX) && text.ends_with(WORLD_BOSS_EXIT)) {
        event.type = MarkerType::world_boss_exit;
        return event;
    }
    event.type = MarkerType::spawn_marker;
    size_t null_pos = occurrence + text.size();
    if (null_pos < buf.size() && buf.at(null_pos) == 0 && null_pos + 1 < buf.size()) {
        event.stage_byte = buf.at(null_pos + 1);
    }
    if (text.starts_with("Abyss_")) {
        event.wave_index = extract_wave_index(buf, occurrence, text);
    }
    return event;
}

bool has_positive_stage(const std::vector<MarkerEvent>& results) {
    for (const auto& event : results) {
        if (event.type == MarkerType::spawn_marker && event.stage_byte && *event.stage_byte > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

unsigned S2cDecoder::wanted(int shift) const {
    unsigned wanted = prefixes_pending_ ? S2C_PREFIX_NEEDLES : 0u;
    if (!has_clone_event_) wanted |= needle_bit(clone_save_data);
    // The packet as received is never searched for the AdvVision exit.
    if (!exit_event_ && shift > 0) wanted |= needle_bit(advvision_exit);
    return wanted;
}

void S2cDecoder::decode(ByteView buffer, int shift, const std::vector<S2cOccurrence>& occurrences) {
    // Prefixes until a spawn with a positive stage byte exists, then the
    // clone property alone, and the AdvVision exit: three searches over the
    // shifts in turn, which share each buffer. A clone search repeated on a
    // shift already searched would find nothing new, so the events come out
    // as if each search ran over the shifts by itself.
    const unsigned wanted_here = wanted(shift);
    if ((wanted_here & S2C_PREFIX_NEEDLES) != 0) {
        decode_prefixes(buffer, shift, occurrences);
        prefixes_pending_ = !has_positive_stage(events_);
    }
    if ((wanted_here & needle_bit(clone_save_data)) != 0) {
        decode_clone(buffer, shift, occurrences);
    }
    if ((wanted_here & needle_bit(advvision_exit)) != 0 &&
        std::any_of(occurrences.begin(), occurrences.end(),
                    [](const S2cOccurrence& o) { return o.needle == advvision_exit; })) {
        exit_event_.emplace();
        exit_event_->type = MarkerType::advvision_exit;
        exit_event_->value = std::string(ADVISION_EXIT);
        exit_event_->shift = shift;
    }
}

std::vector<MarkerEvent> S2cDecoder::take_events() {
    if (exit_event_) {
        events_.push_back(std::move(*exit_event_));
        exit_event_.reset();
    }
    return std::move(events_);
}

bool S2cDecoder::was_seen(std::string_view text) const {
    for (const auto& seen : seen_) {
        if (seen == text) {
            return true;
        }
    }
    return false;
}

void S2cDecoder::decode_prefixes(ByteView buffer, int shift, const std::vector<S2cOccurrence>& occurrences) {
    const BufferView buf(buffer);
    for (size_t prefix = 0; prefix < VALIDATORS.size(); ++prefix) {
        const std::string_view prefix_text = S2C_NEEDLES[prefix];
        for (const auto& occurrence : occurrences) {
            if (occurrence.needle != prefix) {
                continue;
            }
            // Bytes in front of the prefix are not looked at. A rejected text
            // is not remembered: it is examined again wherever it stands.
            std::string_view text = extract_ascii_tail(buf, occurrence.pos);
            if (was_seen(text) || !VALIDATORS[prefix](text.substr(prefix_text.size()))) {
                continue;
            }
            seen_.emplace_back(text);
            events_.push_back(make_marker_event(buf, occurrence.pos, text, shift));
        }
    }
}

void S2cDecoder::decode_clone(ByteView buffer, int shift, const std::vector<S2cOccurrence>& occurrences) {
    const BufferView buf(buffer);
    // Only the first occurrence counts; a later one in the same buffer is
    // never examined.
    auto occurrence = std::find_if(occurrences.begin(), occurrences.end(),
                                   [](const S2cOccurrence& o) { return o.needle == clone_save_data; });
    if (occurrence == occurrences.end()) {
        return;
    }
    size_t prop_end = occurrence->pos + CLONE_SAVE_DATA.size();
    if (prop_end >= buf.size()) {
        return;
    }
    if (buf.at(prop_end) == 0) {
        ++prop_end;
    }
    size_t padding_end = prop_end + 4;
    auto block_size = buf.u32_at(padding_end);
    if (!block_size) {
        return;
    }
    size_t block_start = padding_end + 4;
    if (*block_size == EMPTY_CLONE_BLOCK && buf.size() - block_start >= EMPTY_CLONE_BLOCK) {
        has_clone_event_ = true;
        MarkerEvent event;
        event.type = MarkerType::clone_exit;
        event.value = "None";
        event.shift = shift;
        event.block_size = EMPTY_CLONE_BLOCK;
        events_.push_back(std::move(event));
        return;
    }
    if (*block_size > EMPTY_CLONE_BLOCK && *block_size < CLONE_BLOCK_LIMIT && block_start + 4 < buf.size()) {
        auto clone_id = read_fstring(buf, block_start);
        if (clone_id && !clone_id->empty() && *clone_id != "None") {
            has_clone_event_ = true;
            MarkerEvent event;
            event.type = MarkerType::clone_entry;
            event.value = std::move(*clone_id);
            event.shift = shift;
            event.block_size = *block_size;
            events_.push_back(std::move(event));
        }
    }
}

std::string_view marker_type_name(MarkerType type) {
    switch (type) {
        case MarkerType::spawn_marker:
            return "spawn_marker";
        case MarkerType::abyss_leave:
            return "abyss_leave";
        case MarkerType::world_boss_exit:
            return "world_boss_exit";
        case MarkerType::clone_exit:
            return "clone_exit";
        case MarkerType::clone_entry:
            return "clone_entry";
        case MarkerType::advvision_exit:
            return "advvision_exit";
    }
    return "";
}

json::Value MarkerEvent::to_value() const {
    json::Object object;
    object.set("type", marker_type_name(type));
    object.set("value", value);
    object.set("shift", shift);
    if (stage_byte) {
        object.set("stage_byte", *stage_byte);
    }
    if (wave_index) {
        object.set("wave_index", *wave_index);
    }
    if (block_size) {
        object.set("block_size", *block_size);
    }
    if (_is_clone_spawn) {
        object.set("_is_clone_spawn", *_is_clone_spawn);
    }
    return object;
}

std::vector<MarkerEvent> scan_s2c(ByteView data) {
    if (data.size() < S2C_MIN_PAYLOAD) {
        return {};
    }
    // Reused by every call on this thread: no allocation per payload once
    // the largest payload has been seen.
    thread_local std::vector<S2cOccurrence> occurrences;
    thread_local Bytes realigned;

    // Most payloads hold none of the needles in any form: one pass over the
    // packet says so, and no buffer is realigned.
    const uint64_t present = needle_forms().present_tags(data);
    if (present == 0) {
        return {};
    }

    // A shift that cannot hold a wanted needle would add nothing and changes
    // nothing the decoder keeps, so it is passed over.
    S2cDecoder decoder;
    const unsigned raw_wanted = decoder.wanted(0) & needles_at(present, 0);
    if (raw_wanted != 0) {
        const BufferView packet(data);
        packet.find_occurrences(raw_wanted, occurrences);
        decoder.decode(data, 0, occurrences);
    }
    realigned.resize(data.size() - S2C_HEADER_SIZE);
    for (int shift = 1; shift <= 7; ++shift) {
        unsigned wanted = decoder.wanted(shift);
        if (wanted == 0) {
            break;
        }
        wanted &= needles_at(present, shift);
        if (wanted == 0) {
            continue;
        }
        decode_shifted_into(data, S2C_HEADER_SIZE * 8 + static_cast<size_t>(shift), realigned);
        const BufferView buf{ByteView(realigned)};
        buf.find_occurrences(wanted, occurrences);
        decoder.decode(realigned, shift, occurrences);
    }
    return decoder.take_events();
}

}  // namespace vyx
