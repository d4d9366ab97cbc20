// The server marker scanner on arbitrary payloads: it must never fail, and
// what it reports must keep the scanner's own promises.
#include "engine/session/s2c_parser.h"

#include <cstddef>
#include <cstdint>

namespace {

// The trap ends the process on the spot, so a broken promise counts as a crash for the fuzzer and
// for the corpus replay, and unlike assert it stays active when NDEBUG is defined.
void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto events = vyx::scan_s2c(vyx::ByteView(data, size));
    // A payload of 47 bytes must give no events; from 48 bytes on, none is still a valid answer.
    if (size < 48) {
        check(events.empty());
    }
    int clone_events = 0;
    int exit_events = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const auto& event = events[i];
        check(event.shift >= 0 && event.shift <= 7);
        check(!event.value.empty());
        check(!event._is_clone_spawn);
        switch (event.type) {
            case vyx::MarkerType::spawn_marker:
            case vyx::MarkerType::abyss_leave:
            case vyx::MarkerType::world_boss_exit:
                check(event.value.size() <= 80);
                for (char c : event.value) {
                    // Printable ASCII without the space. Bytes from 0x80 up fail whether char is
                    // signed (negative) or unsigned (above 126).
                    check(c >= 33 && c <= 126);
                }
                for (size_t j = 0; j < i; ++j) {
                    // The same value may come back under another type; only a repeat of both value
                    // and type fails.
                    check(events[j].value != event.value || events[j].type != event.type);
                }
                break;
            case vyx::MarkerType::clone_exit:
                // Comparing the optional with 24u is false when it is empty, so this also demands
                // that a size was reported.
                check(event.value == "None" && event.block_size == 24u);
                ++clone_events;
                break;
            case vyx::MarkerType::clone_entry:
                check(event.block_size && *event.block_size > 24 && *event.block_size < 512);
                check(event.value.size() <= 200 && event.value != "None");
                ++clone_events;
                break;
            case vyx::MarkerType::advvision_exit:
                check(event.shift >= 1 && i + 1 == events.size());
                ++exit_events;
                break;
        }
        if (event.type != vyx::MarkerType::spawn_marker) {
            check(!event.stage_byte && !event.wave_index);
        }
        if (event.wave_index) {
            check(*event.wave_index >= 1 && *event.wave_index <= 10);
        }
        (void)event.to_value();
    }
    // Entry and exit share one counter, so a payload may report one clone event of either type,
    // not one of each.
    check(clone_events <= 1 && exit_events <= 1);
    return 0;
}
