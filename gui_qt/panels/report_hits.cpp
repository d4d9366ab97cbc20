#include "gui_qt/panels/report_hits.h"

#include <bit>
#include <cmath>

namespace vyx {

namespace {

HitEvent event_of(const json::Value* event) {
    const std::string* text = event != nullptr ? event->as_string() : nullptr;
    if (text == nullptr) return event != nullptr ? HitEvent::mob_dead : HitEvent::none;
    return *text == "boss_dead" ? HitEvent::boss_dead : HitEvent::mob_dead;
}

}  // namespace

HitList report_hit_records(const json::Value& data) {
    HitList records;
    const json::Value* hits = data.find("hits");
    const json::Array* list = hits != nullptr ? hits->as_array() : nullptr;
    if (list == nullptr) return records;
    records.reserve(list->size());
    for (const json::Value& item : *list) {
        if (!item.is_object()) continue;
        auto hit = std::make_shared<HitRecord>();
        hit->has_core_fields = true;
        if (const json::Value* name = item.find("char_name"); name != nullptr && name->is_string()) {
            hit->char_name = *name->as_string();
        }
        if (const json::Value* id = item.find("char_id"); id != nullptr && id->is_string()) {
            hit->set_char_id(*id->as_string());
        }
        if (const json::Value* elapsed = item.find("elapsed")) hit->elapsed = elapsed->as_number().value_or(0.0);
        const json::Value* f0 = item.find("F0");
        const json::Value* damage = f0 != nullptr ? f0->find("int") : nullptr;
        const double value = damage != nullptr ? damage->as_number().value_or(0.0) : 0.0;
        hit->f0_bits = std::bit_cast<uint32_t>(static_cast<float>(std::isfinite(value) ? value : 0.0));
        if (const json::Value* handle = item.find("ge_handle"); handle != nullptr) {
            const std::optional<int64_t> number = handle->as_int64();
            if (number && *number >= 0 && *number <= 65535) hit->ge_handle = static_cast<int32_t>(*number);
        }
        hit->event = event_of(item.find("_event"));
        records.push_back(std::move(hit));
    }
    return records;
}

}  // namespace vyx
