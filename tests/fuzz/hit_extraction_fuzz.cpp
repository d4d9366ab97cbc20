// Hit extraction over arbitrary bytes: never crashes, keeps its invariants
// (at most 8 hits, distinct shifts and damage integers, in search order) and
// agrees with the literal search of the test helpers.
#include <cstdlib>
#include <string>

#include "engine/combat/hit_extraction.h"
#include "engine/json/json.h"

#include "../support/hit_fixture_helpers.cpp"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vyx::ByteView payload(data, size);
    const std::vector<vyx::HitRecord> hits = vyx::extract_full_hit(payload);
    check(hits.size() <= 8);
    check(size >= 260 || hits.empty());
    for (size_t i = 0; i < hits.size(); ++i) {
        const vyx::HitRecord& hit = hits[i];
        check(hit.f0_byte_off >= 200 && hit.f0_byte_off <= 699 && hit.bit_shift < 8);
        check(hit.pkt_size == size);
        for (size_t j = 0; j < i; ++j) {
            check(hits[j].bit_shift != hit.bit_shift);
            check(!(hits[j].f0_int() == hit.f0_int()));
            check(hits[j].f0_byte_off < hit.f0_byte_off ||
                  (hits[j].f0_byte_off == hit.f0_byte_off && hits[j].bit_shift < hit.bit_shift));
        }
        std::string text;
        vyx::json::Writer writer(text);
        vyx::write_hit_record(writer, hit);
        check(!text.empty());
    }
    check(vyx::test::describe_all(hits) == vyx::test::reference_extract(payload));
    return 0;
}
