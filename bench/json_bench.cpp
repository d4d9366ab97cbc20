// A report-sized document (50000 hit records of 20 keys with nested field
// maps, two-space indentation, CR LF) written and read back, plus the
// per-field helpers the report writer calls for every hit.
#include "engine/json/json.h"
#include "engine/json/rounding.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace {

using namespace vyx;
using namespace vyx::json;

constexpr int kHits = 50000;
// Shared by the streaming and the tree benchmark, so both pay for the same indentation and line
// ends.
const WriteOptions kReportLayout{.indent = 2, .line_end = LineEnd::crlf};

// Writes the lowest byte first, as the value lies in little-endian memory: 0x12345678 with bytes =
// 4 gives "78563412". bytes must not exceed 8, or the shift would reach the width of the type.
std::string hex_of(uint64_t bits, int bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        const auto byte = static_cast<unsigned>((bits >> (8 * i)) & 0xFF);
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    return text;
}

// Builds one hit as a value tree. Every call to random() advances the shared generator, so adding,
// removing or reordering a draw changes this record and all later ones.
Value hit_record(std::mt19937_64& random, int index) {
    Object hit;
    hit.reserve(20);
    hit.set("f0_byte_off", static_cast<int>(random() % 500));
    hit.set("bit_shift", static_cast<int>(random() % 8));
    hit.set("pkt_size", 500 + static_cast<int>(random() % 900));
    const uint64_t damage_bits = random();
    // All values of F0 derive from one draw, but by different reductions: hex shows its low four
    // bytes and is not the encoding of f32 or int.
    hit.set("F0", Object{{"sep", 1},
                         {"len", 4},
                         {"f32", static_cast<double>(static_cast<float>(damage_bits % 1000000) * 1.37f)},
                         {"int", Integer::from_uint64(damage_bits % 100000000)},
                         {"hex", hex_of(damage_bits, 4)}});
    for (int field = 1; field <= 9; ++field) {
        const uint64_t bits = random();
        // F3, F6 and F9 are eight bytes long and carry f64; the other fields in this loop are four
        // bytes long and carry f32 and i32.
        Object map{{"sep", 1}, {"len", field % 3 == 0 ? 8 : 4}, {"hex", hex_of(bits, field % 3 == 0 ? 8 : 4)}};
        if (field % 3 == 0) {
            // Dropping 11 bits leaves 53, which a double holds exactly, and scaling by a power of
            // two loses nothing. The results lie below 2^13 = 8192 and mostly have long fractions,
            // which makes number formatting work hard.
            map.set("f64", static_cast<double>(bits >> 11) * 0x1p-40);
        } else {
            map.set("f32", static_cast<double>(static_cast<float>(bits % 100000) / 7.0f));
            // The mask clears the sign bit, so the value fits a non-negative int.
            map.set("i32", static_cast<int>(bits & 0x7FFFFFFF));
        }
        hit.set(std::string("F").append(std::to_string(field)), std::move(map));
    }
    hit.set("char_id", std::to_string(1000 + random() % 40));
    hit.set("raw_header_10_20", hex_of(random(), 5));
    hit.set("ge_handle", static_cast<int>(random() % 65536));
    // Index 3 gives 0.0369, stored as 0.037; the last index, 49999, gives 614.988, just under the
    // report's duration.
    hit.set("elapsed", round_half_even(index * 0.0123, 3));
    hit.set("direction", "C2S");
    hit.set("char_name", "角色名");
    return hit;
}

// Built once, on the first call, and then shared by reference. Callers fetch it before their timed
// loop so that building the tree is not measured.
const Value& report() {
    static const Value document = [] {
        std::mt19937_64 random(42);
        Array hits;
        hits.reserve(kHits);
        for (int i = 0; i < kHits; ++i) {
            hits.push_back(hit_record(random, i));
        }
        Object doc{{"version", 4},          {"tool", "vyx_main"}, {"timestamp", "20250612_213015"},
                   {"duration", 615.2},      {"hit_count", kHits}, {"total_f0", 123456789.5},
                   {"hps", 81.27},           {"ect", nullptr},     {"session", Object{{"mode", "free"}}},
                   {"char_stats", Object{}}, {"hits", std::move(hits)}};
        return Value(std::move(doc));
    }();
    return document;
}

// Made from the shared tree on first use, so the parser reads the layout that the writers produce.
const std::string& report_text() {
    static const std::string text = dump(report(), kReportLayout);
    return text;
}

// A kept hit as the core holds it: field bytes compactly, texts made while
// writing.
struct CompactField {
    // len selects how bits is written out: 8 gives hex and f64, 4 gives hex and f32 with int or
    // i32. No text is stored.
    uint8_t sep = 1;
    uint8_t len = 4;
    uint64_t bits = 0;
};
struct CompactHit {
    uint16_t f0_byte_off = 0;
    uint8_t bit_shift = 0;
    uint16_t pkt_size = 0;
    uint16_t ge_handle = 0;
    uint32_t char_id = 0;
    uint64_t header_bits = 0;
    double elapsed = 0.0;
    CompactField fields[10];
};

// Uses the same seed and the same 16 draws per hit as hit_record, but in another order after the
// first three. The two sets therefore agree in shape and in those three values, not in the rest.
std::vector<CompactHit> compact_hits() {
    std::mt19937_64 random(42);
    std::vector<CompactHit> hits(kHits);
    for (int i = 0; i < kHits; ++i) {
        CompactHit& hit = hits[static_cast<size_t>(i)];
        hit.f0_byte_off = static_cast<uint16_t>(random() % 500);
        hit.bit_shift = static_cast<uint8_t>(random() % 8);
        hit.pkt_size = static_cast<uint16_t>(500 + random() % 900);
        hit.ge_handle = static_cast<uint16_t>(random() % 65536);
        hit.char_id = static_cast<uint32_t>(1000 + random() % 40);
        hit.header_bits = random();
        hit.elapsed = round_half_even(i * 0.0123, 3);
        for (int field = 0; field < 10; ++field) {
            // Zero is divisible by 3 as well, so field > 0 is needed to keep F0 at four bytes.
            hit.fields[field].len = field % 3 == 0 && field > 0 ? 8 : 4;
            hit.fields[field].bits = random();
        }
    }
    return hits;
}

// Same byte order as hex_of, but written into the caller's buffer without a heap allocation. out
// needs room for 2 * bytes characters and gets no terminator; the returned view holds only until
// the buffer is written again.
std::string_view hex_into(char* out, uint64_t bits, int bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < bytes; ++i) {
        const auto byte = static_cast<unsigned>((bits >> (8 * i)) & 0xFF);
        out[2 * i] = kHex[byte >> 4];
        out[2 * i + 1] = kHex[byte & 0xF];
    }
    return {out, static_cast<size_t>(2 * bytes)};
}

// Streams one hit with the keys in the order hit_record sets them. Each key must be followed by
// exactly one value or one begin/end pair, or the output stops being valid JSON.
void write_hit(Writer& writer, const CompactHit& hit) {
    static constexpr const char* kFieldNames[10] = {"F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"};
    // Eight bytes need 16 characters, so 20 suffice. All fields reuse this buffer, so
    // writer.string must have taken the text before the next hex_into call.
    char hex[20];
    writer.begin_object();
    writer.key("f0_byte_off");
    writer.integer(int64_t{hit.f0_byte_off});
    writer.key("bit_shift");
    writer.integer(int64_t{hit.bit_shift});
    writer.key("pkt_size");
    writer.integer(int64_t{hit.pkt_size});
    for (int index = 0; index < 10; ++index) {
        const CompactField& field = hit.fields[index];
        writer.key(kFieldNames[index]);
        writer.begin_object();
        writer.key("sep");
        writer.integer(int64_t{field.sep});
        writer.key("len");
        writer.integer(int64_t{field.len});
        // F0 is picked by position, since its length of 4 would otherwise send it to the last
        // branch.
        if (index == 0) {
            writer.key("f32");
            writer.number(static_cast<double>(static_cast<float>(field.bits % 1000000) * 1.37f));
            writer.key("int");
            writer.integer(Integer::from_uint64(field.bits % 100000000));
            writer.key("hex");
            writer.string(hex_into(hex, field.bits, 4));
        } else if (field.len == 8) {
            writer.key("hex");
            writer.string(hex_into(hex, field.bits, 8));
            writer.key("f64");
            writer.number(static_cast<double>(field.bits >> 11) * 0x1p-40);
        } else {
            writer.key("hex");
            writer.string(hex_into(hex, field.bits, 4));
            writer.key("f32");
            writer.number(static_cast<double>(static_cast<float>(field.bits % 100000) / 7.0f));
            writer.key("i32");
            // With the top bit masked off, the cast to int32_t keeps the value, which lies between
            // 0 and 2147483647.
            writer.integer(int64_t{static_cast<int32_t>(field.bits & 0x7FFFFFFF)});
        }
        writer.end_object();
    }
    writer.key("char_id");
    char id[16];
    // to_chars adds no terminator, so the length comes from the end pointer it returns. A uint32_t
    // has at most ten digits and fits in 16 characters.
    writer.string(std::string_view(id, static_cast<size_t>(std::to_chars(id, id + sizeof id, hit.char_id).ptr - id)));
    writer.key("raw_header_10_20");
    writer.string(hex_into(hex, hit.header_bits, 5));
    writer.key("ge_handle");
    writer.integer(int64_t{hit.ge_handle});
    writer.key("elapsed");
    writer.number(hit.elapsed);
    writer.key("direction");
    writer.string("C2S");
    writer.key("char_name");
    writer.string("角色名");
    writer.end_object();
}

// What the report writer does: stream compact records, no value tree.
void BM_WriteReportStreaming(benchmark::State& state) {
    // Prepared outside the loop, so the timing covers formatting and not the making of records.
    const std::vector<CompactHit> hits = compact_hits();
    std::string out;
    for (auto _ : state) {
        // Emptying the string normally keeps its capacity, so passes after the first hardly pay
        // for growing the buffer. The Writer is made anew each time, so no nesting state carries
        // over.
        out.clear();
        Writer writer(out, kReportLayout);
        writer.begin_object();
        writer.key("version");
        writer.integer(int64_t{4});
        writer.key("session");
        writer.begin_object();
        writer.key("mode");
        writer.string("free");
        writer.end_object();
        writer.key("hits");
        writer.begin_array();
        for (const CompactHit& hit : hits) {
            write_hit(writer, hit);
        }
        writer.end_array();
        writer.end_object();
        benchmark::DoNotOptimize(out.data());
    }
    // out still holds the last pass, and each pass writes the same text, so its size stands for
    // all of them.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kHits);
    state.counters["bytes_per_report"] = static_cast<double>(out.size());
}
BENCHMARK(BM_WriteReportStreaming)->Unit(benchmark::kMillisecond);

// The same size of document written from a value tree (dump).
void BM_WriteReportTree(benchmark::State& state) {
    // The tree exists before the loop starts, so this measures walking and formatting it, not the
    // cost of building it.
    const Value& document = report();
    std::string out;
    for (auto _ : state) {
        out.clear();
        Writer writer(out, kReportLayout);
        writer.value(document);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kHits);
    state.counters["bytes_per_report"] = static_cast<double>(out.size());
}
BENCHMARK(BM_WriteReportTree)->Unit(benchmark::kMillisecond);

void BM_ParseReport(benchmark::State& state) {
    const std::string& text = report_text();
    for (auto _ : state) {
        ParseResult result = parse(text);
        if (!result) {
            // SkipWithError marks the run as failed but does not leave the loop, so the break is
            // needed.
            state.SkipWithError(result.error.c_str());
            break;
        }
        // The parsed tree is destroyed at the end of each pass, so the time includes freeing it.
        benchmark::DoNotOptimize(result.value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kHits);
}
BENCHMARK(BM_ParseReport)->Unit(benchmark::kMillisecond);

// Whole numbers below 10^8 divided by a power of ten from 1 to 10^6, giving up to six decimals:
// 12345678 over 10^3 is 12345.678. The count of 4096 is a power of two so that callers can wrap
// their index with a mask.
std::vector<double> sample_doubles() {
    std::mt19937_64 random(3);
    std::vector<double> values;
    for (int i = 0; i < 4096; ++i) {
        values.push_back(static_cast<double>(random() % 100000000) / std::pow(10.0, static_cast<double>(random() % 7)));
    }
    return values;
}

void BM_AppendDouble(benchmark::State& state) {
    const std::vector<double> values = sample_doubles();
    std::string out;
    size_t i = 0;
    for (auto _ : state) {
        out.clear();
        // The mask wraps the index without a division: 4095 is followed by 0. Cycling through many
        // values keeps one number's digit count from deciding the result.
        append_double(out, values[i++ & 4095]);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_AppendDouble);

void BM_RoundHalfEven(benchmark::State& state) {
    const std::vector<double> values = sample_doubles();
    const int decimals = static_cast<int>(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(round_half_even(values[i++ & 4095], decimals));
    }
}
// The argument is the number of decimals. 3 is what elapsed uses; 30 goes far beyond the six
// decimals the samples are made with.
BENCHMARK(BM_RoundHalfEven)->Arg(1)->Arg(3)->Arg(30);

}  // namespace
