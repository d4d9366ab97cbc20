#pragma once
// A report file's summary for the folder scans (report manager, dashboard):
// the whole file read by the JSON reader as json::parse reads it, but the
// top-level "hits" list kept only as its first and last item; the hits in
// between are checked and skipped (the last read again from its text once
// the list has ended), so the value, the verdict and the error text are
// always the reader's.
#include <cstddef>
#include <string_view>

#include "engine/json/json.h"

namespace vyx {

// json::parse(bytes), with the top object's "hits" array (when it is one)
// cut to [first, last] ([first] for one item, [] for none).
json::ParseResult parse_report_summary(std::string_view bytes);

// The same cut applied to a document read whole.
void keep_first_and_last_hit(json::Value& document);

}  // namespace vyx
