#pragma once
// The marker scanner's search done the slow way (every shift realigned and
// searched in full), over the scanner's own decoder: the oracle of the pass
// that skips shifts and of the one-pass search.
#include "engine/session/s2c_parser.h"

namespace vyx::reference {

std::vector<MarkerEvent> scan_s2c(ByteView data);

}  // namespace vyx::reference
