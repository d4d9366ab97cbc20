/*
 * Turns ranking numbers into the strings shown on screen. The cell functions format one value
 * each, while skill_breakdown_text walks a fixed section table, asks the ranking for each
 * dimension's details and sum, and collects lines that are joined at the end. Element labels and
 * colours come from find_element, with a fallback for an id it does not know. No state is kept
 * between calls.
 */
#include "gui_qt/skill_ranking/skill_ranking_texts.h"

#include "engine/base/format.h"

#include <vector>

namespace vyx {

namespace {

struct Section {
    Dimension dimension;
    std::string_view title;
};
constexpr Section kSections[] = {
    {Dimension::normal, "普攻鏈 (Normal Chain)"}, {Dimension::shift, "變軌技能 (Shift Skill)"},
    {Dimension::ultra, "極軌技能 (Ultra Skill)"}, {Dimension::qte, "援護技能 (QTE/Support)"},
    {Dimension::extra, "附加 (伴戰/被動/特殊)"},
};

// Counted in code points; a longer name is not cut, so its multiplier starts further right.
constexpr size_t kNameWidth = 30;

size_t code_points(std::string_view text) {
    size_t count = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
        // characters: "合計" is six bytes but gives 2.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace

std::string dimension_cell_text(double sum, int64_t hits, std::string_view tag) {
    // The hit count decides, not the sum: a sum of 0 with 2 hits still shows "0.00× (2)".
    if (hits <= 0) return "—";
    std::string text = format_fixed(sum, 2) + "× (" + std::to_string(hits) + ")";
    if (!tag.empty()) text.append(" ").append(tag);
    return text;
}

std::string total_cell_text(double total) { return format_fixed(total, 2) + "×"; }

std::string element_label(std::string_view element) {
    const ElementInfo* info = find_element(element);
    return std::string(info != nullptr ? info->label_zh : element);
}

std::string element_colour(std::string_view element) {
    const ElementInfo* info = find_element(element);
    return info != nullptr ? std::string(info->colour) : std::string("#ccc");
}

std::string pad_right(std::string_view text, size_t width) {
    std::string padded(text);
    const size_t length = code_points(text);
    // The guard also keeps the unsigned subtraction from wrapping round to a huge blank count.
    if (length < width) padded.append(width - length, ' ');
    return padded;
}

std::string skill_breakdown_text(const SkillRanking& ranking, int level_idx) {
    std::vector<std::string> lines;
    // The index is widened before 1 is added, so even the largest int cannot overflow.
    lines.push_back("═══ " + ranking.name_zh + " / " + ranking.name_en + "  [" + element_label(ranking.element) +
                    "]  Lv." + std::to_string(static_cast<int64_t>(level_idx) + 1) + " ═══");
    lines.emplace_back();
    for (const Section& section : kSections) {
        const std::vector<SkillDetail>& details = ranking.details(section.dimension);
        if (details.empty()) {
            lines.push_back(std::string("  ").append(section.title).append(": —"));
        } else {
            lines.push_back(std::string("  ").append(section.title).append(":"));
            for (const SkillDetail& detail : details) {
                std::string line = "    ";
                line.append(pad_right(detail.name, kNameWidth)).append(" ").append(format_fixed(detail.multiplier, 3));
                line.append("×");
                if (detail.scale != SCALE_ATK) line += "  [" + detail.scale + "]";
                lines.push_back(std::move(line));
            }
            std::string rule = "    ";
            for (int i = 0; i < 40; ++i) rule += "─";
            lines.push_back(std::move(rule));
            std::string sum_line = "    ";
            sum_line.append(pad_right("合計", kNameWidth)).append(" ");
            // Asked of the ranking rather than added up from the lines above, which are already
            // rounded to three decimals.
            sum_line.append(format_fixed(ranking.sum(section.dimension), 3));
            sum_line.append("× (").append(std::to_string(details.size())).append(" hits)");
            lines.push_back(std::move(sum_line));
        }
        // The last section gets this blank line too, so the joined text ends with a line feed.
        lines.emplace_back();
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace vyx
