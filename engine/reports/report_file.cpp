/*
 * Derives a finished fight's rates and clear-time estimate, then writes the report's members in a
 * fixed order. Text gathers in one buffer, which goes to the sink once it has reached the chunk
 * size; that check runs after each hit, and the rest follows at the end. The single-string form
 * runs the same writer with a sink that appends, so both give the same text. Hits must arrive
 * oldest first, since the span is taken from the two ends of the list.
 */
#include "engine/reports/report_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "engine/json/rounding.h"

namespace vyx {
namespace {

// A trigger, not a cap: a piece overruns by the hit that crossed it, and everything ahead of the
// hit list waits in the buffer until the first hit is written.
constexpr size_t kChunkBytes = 1 << 20;

bool is_text(const json::Value* value, std::string_view text) {
    const std::string* held = value != nullptr ? value->as_string() : nullptr;
    return held != nullptr && *held == text;
}

std::optional<double> number_of(const json::Value* value) {
    return value != nullptr ? value->as_number() : std::nullopt;
}

void write_rate(json::Writer& writer, std::optional<double> rate) {
    if (rate) {
        writer.number(*rate);
    } else {
        writer.integer(int64_t{0});
    }
}

}  // namespace

ReportFigures compute_report_figures(const ReportContents& contents) {
    ReportFigures figures;
    if (contents.hits.size() >= 2) {
        // Markers and MOB hits stretch the span too. With fewer than two hits it stays 0, which
        // leaves the rates unset.
        figures.hit_span_s = contents.hits.back().elapsed - contents.hits.front().elapsed;
    }
    const double span = figures.hit_span_s;
    if (span > 0) {
        figures.hps = round_half_even(static_cast<double>(contents.fight_hit_count) / span, 2);
    }
    const double damage_rate = span > 0 ? contents.fight_total_f0 / span : 0.0;

    const json::Object& meta = contents.session;
    const json::Value* mode = meta.find("mode");
    const bool free_mode = mode == nullptr || is_text(mode, "free");
    // Written as a negated comparison so that a NaN rate leaves here as well; past this point the
    // divisor is above zero.
    if (meta.empty() || !(damage_rate > 0) || free_mode) {
        return figures;
    }
    const json::Value* multi_target = meta.find("multi_target");
    const bool is_multi = multi_target != nullptr && multi_target->as_bool() != nullptr && *multi_target->as_bool();
    std::optional<double> remaining;
    if (is_multi) {
        auto total_stage_hp = number_of(meta.find("total_stage_hp"));
        if (total_stage_hp && *total_stage_hp > 0) {
            // With total_stage_hp 1000000 and 400000 dealt over 20 s, 600000 is left at 20000 per
            // second, so ect becomes 30.0. Damage beyond the total counts as nothing left.
            remaining = std::max(0.0, *total_stage_hp - contents.fight_total_f0);
        }
    } else if (auto latest_f1 = number_of(meta.find("latest_f1"))) {
        // Taken as the amount still left, so the fight's damage is not subtracted again.
        remaining = std::max(0.0, *latest_f1);
    }
    // Non-finite HP figures give no estimate rather than an infinite one.
    if (remaining && std::isfinite(*remaining)) {
        figures.ect = round_half_even(*remaining / damage_rate, 1);
    }
    return figures;
}

bool write_report(const ReportContents& contents, const std::function<bool(std::string_view)>& sink,
                  size_t* timestamp_at) {
    const ReportFigures figures = compute_report_figures(contents);
    std::string buffer;
    buffer.reserve(kChunkBytes + 65536);
    json::WriteOptions options;
    options.indent = 2;
    options.line_end = json::LineEnd::crlf;
    json::Writer writer(buffer, options);
    auto hand_over = [&]() {
        // Flushed before measuring, so the size and the piece handed on include what the writer
        // still held.
        writer.flush();
        if (buffer.size() < kChunkBytes) {
            return true;
        }
        bool ok = sink(buffer);
        buffer.clear();
        return ok;
    };

    writer.begin_object();
    writer.key("version");
    writer.integer(int64_t{4});
    writer.key("tool");
    writer.string("vyx_main");
    writer.key("timestamp");
    if (timestamp_at != nullptr) {
        // Still in the first piece: nothing has gone to the sink yet.
        writer.flush();
        *timestamp_at = buffer.size() + 1;  // past the opening quote
    }
    writer.string(contents.timestamp);
    writer.key("duration");
    if (contents.duration_s) {
        writer.number(round_half_even(*contents.duration_s, 1));
    } else {
        writer.integer(int64_t{0});
    }
    writer.key("hit_count");
    // Counts every stored hit, while hps rests on fight_hit_count, so hit_count over the span need
    // not equal hps.
    writer.integer(static_cast<int64_t>(contents.hits.size()));
    writer.key("total_f0");
    writer.number(round_half_even(contents.fight_total_f0, 1));
    writer.key("hps");
    write_rate(writer, figures.hps);
    writer.key("ect");
    if (figures.ect) {
        writer.number(*figures.ect);
    } else {
        writer.null();
    }
    writer.key("session");
    writer.value(json::Value(contents.session));

    writer.key("char_stats");
    writer.begin_object();
    for (const auto& [name, stats] : contents.char_stats) {
        writer.key(name);
        writer.begin_object();
        writer.key("hits");
        writer.integer(stats.hits);
        writer.key("total_f0");
        writer.number(stats.total_f0);
        writer.key("char_id");
        writer.string(stats.char_id);
        writer.key("skills");
        writer.begin_object();
        for (const auto& [skill, skill_stats] : stats.skills) {
            writer.key(skill);
            writer.begin_object();
            writer.key("hits");
            writer.integer(skill_stats.hits);
            writer.key("total");
            writer.number(skill_stats.total);
            writer.end_object();
        }
        writer.end_object();
        writer.key("hps");
        std::optional<double> char_hps;
        if (figures.hit_span_s > 0) {
            // The divisor is the whole fight's span: 30 hits in a 60 s fight give 0.5, even if
            // they all fell within ten seconds.
            char_hps = round_half_even(static_cast<double>(stats.hits) / figures.hit_span_s, 2);
        }
        write_rate(writer, char_hps);
        writer.end_object();
    }
    writer.end_object();

    writer.key("hits");
    writer.begin_array();
    for (const HitRecord& hit : contents.hits) {
        write_hit_record(writer, hit);
        // The sink may already hold earlier pieces, so false means an unfinished document on its
        // side.
        if (!hand_over()) {
            return false;
        }
    }
    writer.end_array();
    writer.end_object();
    writer.flush();
    // The tail with the closing brackets; a report that never reached the chunk size goes out
    // whole in this one call.
    return buffer.empty() || sink(buffer);
}

std::string report_text(const ReportContents& contents) {
    std::string text;
    write_report(contents, [&](std::string_view piece) {
        text.append(piece);
        return true;
    });
    return text;
}

std::string report_file_name(std::string_view timestamp) { return "fields_" + std::string(timestamp) + ".json"; }

std::string timestamp_text(const std::tm& time) {
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &time);
    return text;
}

}  // namespace vyx
