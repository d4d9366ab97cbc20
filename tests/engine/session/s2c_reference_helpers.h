#pragma once
// The marker scanner's former algorithm (every shift realigned and searched),
// the oracle of the faster one.
#include "engine/session/s2c_parser.h"

namespace vyx::reference {

std::vector<MarkerEvent> scan_s2c(ByteView data);

}  // namespace vyx::reference
