#pragma once
// Posts report payloads and the gacha store to the statistics service and
// turns every outcome into an upload result. One attempt per call, no
// retry, no state kept between calls.
//
// Requests carry only "x-api-key" (the analytics_api_key setting) and the
// JSON content type; redirects are not followed (a 3xx is "HTTP 3xx"). The
// key, the token and the address are never printed.
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/json.h"
#include "engine/online/http_client.h"
#include "engine/online/upload_payload.h"

namespace vyx {

class GachaStore;

// Making the connection, and then each wait on the reply.
inline constexpr long _REQUEST_TIMEOUT_MS = 15000;
// The whole exchange: a reply that drips a byte now and then never trips
// the idle limit, so the busy button and a batch still end. Room for a
// large report on a slow line.
inline constexpr long _REQUEST_TOTAL_MS = 120000;

inline constexpr std::string_view REPORT_UPLOAD_PATH = "/api/upload";
inline constexpr std::string_view GACHA_UPLOAD_PATH = "/api/gacha-upload";

// Where a failed upload failed, which is what its words to the player tell:
// a service's error text alone cannot say whether the service broke or
// refused the data.
enum class UploadFailure {
    none,          // a success, or a result that does not say
    here,          // never left this machine (the payload, the settings)
    network,       // no answer: a time-out, no connection, a broken exchange
    rate_limited,  // too many uploads: an error text about a rate
    server_error,  // the service failed: 5xx, a reply it should not give
    refused,       // the service refused the data: any other status
};

// Where a failure failed, told by its message alone, for a result that
// names no place: "timeout" and "network_error" the network, a text about a
// rate (in any letter case) the rate limit, "HTTP 5" and "reply_too_large"
// the service failing, any other the service's refusal.
UploadFailure failure_named_by(std::string_view message);

// Success flag and message. Report uploads succeed with the service's
// report id (or "ok"), or "duplicate"; gacha uploads with the whole reply
// (reply, its compact JSON text in message). Failures carry the service's
// error text, "HTTP " and the status, "timeout", "network_error",
// "reply_too_large" (a reply past http::Limits::max_body_bytes) or the
// failure's own text, and where they failed. The message may come from the
// service: show it as plain text, never as markup.
struct UploadResult {
    bool success = false;
    std::string message;
    std::optional<json::Value> reply;  // gacha success only
    UploadFailure failure = UploadFailure::none;
};

// Where and how a request goes.
struct UploadEndpoint {
    std::string base_url;  // an origin without a trailing "/"
    std::string api_key;
    http::Limits limits{_REQUEST_TIMEOUT_MS, _REQUEST_TIMEOUT_MS, _REQUEST_TOTAL_MS};
};
// From the analytics_url and analytics_api_key settings; error set (and
// nothing sent by the uploads) when one of them is unusable.
struct EndpointSetting {
    UploadEndpoint endpoint;
    std::string error;
};
EndpointSetting upload_endpoint_from_settings();

// The mapping of one exchange (exposed for tests): report uploads take 409
// as "duplicate" and want report_id; gacha uploads want the whole reply.
enum class UploadKind { report, gacha };
UploadResult map_upload_response(const http::Response& response, UploadKind kind);

// Blocking; never on the GUI thread. Without an endpoint, the settings'.
UploadResult upload_one(const json::Value& payload);
UploadResult upload_one(const json::Value& payload, const UploadEndpoint& endpoint);

// version, device_id, records (as given), then the identity fields.
json::Value build_gacha_payload(const std::vector<json::Value>& records, const UploadIdentity& identity);
json::Value build_gacha_payload(const std::vector<json::Value>& records, const std::string& device_id,
                                const std::optional<std::string>& discord_id = std::nullopt,
                                const std::optional<std::string>& analytics_token = std::nullopt,
                                bool show_discord_name = false,
                                const std::optional<std::string>& discord_name = std::nullopt);

UploadResult upload_gacha(const json::Value& payload);
UploadResult upload_gacha(const json::Value& payload, const UploadEndpoint& endpoint);

// The store's snapshot as the records' JSON objects, sorted by ticks.
std::vector<json::Value> gacha_record_values(const GachaStore& gacha_store);

// Takes the store's snapshot on the calling thread; with no records it does
// nothing and returns nullopt. Otherwise a detached worker (never waited
// for at the program's end) builds the payload, posts it and prints
// "[gacha-upload] failed: " with the message on a failure; the future gets
// the result (callers may drop it).
std::optional<std::shared_future<UploadResult>> upload_gacha_background(const GachaStore& gacha_store,
                                                                        const UploadIdentity& identity);
// The same over records already taken; endpoint nullopt: the settings',
// read on the worker.
std::optional<std::shared_future<UploadResult>> upload_gacha_records_background(
    std::vector<json::Value> records, const UploadIdentity& identity,
    std::optional<UploadEndpoint> endpoint = std::nullopt);

}  // namespace vyx
