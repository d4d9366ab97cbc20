#pragma once
// The identity values the menu reads; the one place in the menu that reads
// the identity record. A missing record reads as empty values.
#include <string>

#include "engine/online/identity_store.h"

namespace vyx {

inline std::string identity_device_id(const IdentityStore* identity) {
    return identity != nullptr ? std::string(identity->device_id()) : std::string();
}

inline std::string identity_analytics_token(const IdentityStore* identity) {
    if (identity == nullptr) return {};
    return std::string(identity->analytics_token().value_or(""));
}

}  // namespace vyx
