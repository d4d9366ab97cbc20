#include "engine/capture/capture_engine.h"

namespace vyx {

json::Value CaptureStatus::to_value() const {
    json::Object map;
    map.set("state", state);
    map.set("detection", detection.is_null() ? json::Value(json::Object{}) : detection);
    map.set("health", health.is_null() ? json::Value(json::Object{}) : health);
    map.set("error", error ? json::Value(*error) : json::Value());
    if (probed_interfaces) {
        map.set("probed_interfaces", *probed_interfaces);
    }
    return map;
}

}  // namespace vyx
