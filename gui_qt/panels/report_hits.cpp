/*
 * Copies each loaded hit into its own shared record, looking up name and id text through the
 * report.
 */
#include "gui_qt/panels/report_hits.h"

#include <bit>
#include <cmath>

namespace vyx {

HitList report_hit_records(const ReportHits& hits) {
    HitList records;
    records.reserve(hits.size());
    for (const ReportHits::Hit& row : hits) {
        auto hit = std::make_shared<HitRecord>();
        hit->has_core_fields = true;
        if (const std::optional<std::string_view> name = hits.text(row.char_name)) hit->char_name = *name;
        if (const std::optional<std::string_view> id = hits.text(row.char_id)) hit->set_char_id(*id);
        hit->elapsed = row.elapsed;
        const double value = row.damage;
        // NaN or infinity becomes 0; the float's bits are stored, so 1.0 gives 0x3f800000.
        hit->f0_bits = std::bit_cast<uint32_t>(static_cast<float>(std::isfinite(value) ? value : 0.0));
        // Handle 0 is copied; a negative one leaves the record's default.
        if (row.ge_handle >= 0) hit->ge_handle = row.ge_handle;
        hit->event = row.event;
        records.push_back(std::move(hit));
    }
    return records;
}

}  // namespace vyx
