#pragma once
// What the report benchmarks write: a hit record with F1..F9 of 4 and 8
// bytes, a handle, one character of three and every seventh without one; and
// a whole report of such hits.
#include <cstring>
#include <random>
#include <span>
#include <string>

#include "engine/hits/hit_record.h"
#include "engine/reports/report_file.h"

namespace vyx::bench {

inline HitRecord sample_record(uint32_t seed) {
    HitRecord hit;
    hit.f0_byte_off = 250;
    hit.bit_shift = static_cast<uint8_t>(seed % 8);
    hit.pkt_size = 500;
    std::mt19937 random(seed);
    float damage = static_cast<float>(random() % 100000) + 0.375f;
    std::memcpy(&hit.f0_bits, &damage, 4);
    for (int i = 0; i < HitRecord::field_count; ++i) {
        uint8_t bytes[8];
        for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
        HitField& field = hit.fields[static_cast<size_t>(i)];
        field.sep = static_cast<uint8_t>(12 + 16 * i);
        field.len = i == 4 || i == 7 ? 8 : 4;
        field.data_size = static_cast<uint8_t>(field.len);
        field.data_offset = hit.store_bytes(std::span<const uint8_t>(bytes, field.len));
    }
    hit.set_char_id(seed % 7 == 0 ? "None" : (seed % 3 == 0 ? "1002" : "1001"));
    hit.ge_handle = static_cast<int32_t>(random() % 64);
    hit.has_core_fields = true;
    hit.elapsed = seed * 0.013;
    hit.char_name = "雲霄";
    return hit;
}

// A report of that many sample hits with the given session, as the core writes it.
inline std::string report_of(uint32_t hits, const json::Object& session) {
    ReportContents contents;
    contents.timestamp = "20250612_213015";
    contents.duration_s = hits * 0.013;
    for (uint32_t i = 0; i < hits; ++i) contents.hits.push_back(sample_record(i));
    contents.fight_hit_count = hits;
    contents.fight_total_f0 = 1.0e6;
    contents.session = session;
    std::string text;
    write_report(contents, [&](std::string_view piece) {
        text.append(piece);
        return true;
    });
    return text;
}

}  // namespace vyx::bench
