#pragma once
// The skill ranking dialog's cell and breakdown texts (fixed Traditional
// Chinese, not translation keys). Numbers are fixed-point decimals rounded
// half to even, without thousands separators. Pure; any thread.
#include "engine/skill_ranking/skill_ranking.h"

#include <string>
#include <string_view>

namespace vyx {

// "3.50× (2)", then a blank and the tag text when there is one; "—" for a
// dimension without hits.
std::string dimension_cell_text(double sum, int64_t hits, std::string_view tag);
// "12.34×".
std::string total_cell_text(double total);
// The element table's label of an id, else the id itself.
std::string element_label(std::string_view element);
// The element table's colour of an id, else "#ccc".
std::string element_colour(std::string_view element);

// text padded with blanks to width characters (code points, so a Chinese
// name fills as many places as a Latin one); a longer text is kept whole.
std::string pad_right(std::string_view text, size_t width);

// The per-skill breakdown of one character at a level index (shown as
// index + 1), lines joined by line feeds: a title, then per dimension its
// skills, multipliers and sum.
std::string skill_breakdown_text(const SkillRanking& ranking, int level_idx);

}  // namespace vyx
