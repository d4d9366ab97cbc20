/*
 * Sends JSON payloads by POST and folds settings errors, transport failures and service replies
 * into one UploadResult. The upload functions choose a path and a kind, take the endpoint from the
 * caller or from the settings, and meet in post, whose response goes through map_upload_response.
 * That function alone decides what counts as success. The background variant runs the same
 * blocking path on a detached thread and hands the result over through a shared future, so that
 * thread must own all its data and let no exception out.
 */
#include "engine/online/upload_client.h"

#include <cctype>
#include <thread>

#include "engine/base/console.h"
#include "engine/gacha/gacha_store.h"
#include "engine/online/service_settings.h"

namespace vyx {

namespace {

// A member given as a non-empty text, or a number, as text; nullopt else.
std::optional<std::string> member_text(const json::Value& reply, std::string_view key, bool numbers_too) {
    const json::Value* value = reply.find(key);
    if (value == nullptr) return std::nullopt;
    if (const std::string* text = value->as_string()) {
        if (text->empty()) return std::nullopt;
        return *text;
    }
    // A report_id of 42 thus becomes the text "42". The error member is read without this, so a
    // numeric error gives way to the "HTTP " text.
    if (numbers_too && value->is_number()) return json::dump(*value);
    return std::nullopt;
}

UploadResult failure(std::string message, UploadFailure where) {
    return {false, std::move(message), std::nullopt, where};
}

bool names_a_rate(std::string_view text) {
    std::string lower(text);
    // The cast is needed because std::tolower is undefined for negative values, which bytes of
    // non-ASCII text can be.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("rate") != std::string::npos;
}

// A reply's status that is no success: where the exchange failed. Only an
// error text about a rate names a rate limit; a bare 429 stays a refusal.
UploadFailure status_failure(long status, std::string_view error_text) {
    // The text goes before the status: a 503 whose error mentions a rate counts as rate_limited,
    // one without as server_error, and a 404 as refused.
    if (names_a_rate(error_text)) return UploadFailure::rate_limited;
    if (status >= 500 && status <= 599) return UploadFailure::server_error;
    return UploadFailure::refused;
}

UploadResult post(std::string_view path, const json::Value& payload, const UploadEndpoint& endpoint, UploadKind kind) {
    http::Request request;
    request.method = http::Request::Method::post;
    // Plain concatenation: base_url must have no trailing slash, since the path brings its own. An
    // endpoint passed in by a caller is not checked here.
    request.url = endpoint.base_url + std::string(path);
    request.headers = {"Content-Type: application/json", "x-api-key: " + endpoint.api_key};
    request.body = json::dump(payload);
    request.limits = endpoint.limits;
    return map_upload_response(http::perform(request), kind);
}

UploadResult post_with_settings(std::string_view path, const json::Value& payload, UploadKind kind) {
    // Read anew for each upload, so a changed setting applies from the next call. An unusable one
    // returns here, before any request is made.
    const EndpointSetting setting = upload_endpoint_from_settings();
    if (!setting.error.empty()) return failure(setting.error, UploadFailure::here);
    return post(path, payload, setting.endpoint, kind);
}

}  // namespace

EndpointSetting upload_endpoint_from_settings() {
    EndpointSetting result;
    // The address is checked before the key, so when both are unusable only the address is
    // reported. The limits keep their defaults, as no setting feeds them.
    const ServiceSetting url = analytics_url_setting();
    if (!url.ok()) {
        result.error = url.error;
        return result;
    }
    const ServiceSetting key = analytics_api_key_setting();
    if (!key.ok()) {
        result.error = key.error;
        return result;
    }
    result.endpoint.base_url = url.value;
    result.endpoint.api_key = key.value;
    return result;
}

UploadFailure failure_named_by(std::string_view message) {
    // These literals are the messages map_upload_response produces, so the two functions must
    // change together. "HTTP 503" gives server_error, "HTTP 404" refused.
    if (message == "timeout" || message == "network_error") return UploadFailure::network;
    if (names_a_rate(message)) return UploadFailure::rate_limited;
    if (message.starts_with("HTTP 5") || message == "reply_too_large") return UploadFailure::server_error;
    return UploadFailure::refused;
}

UploadResult map_upload_response(const http::Response& response, UploadKind kind) {
    // Transport failures are settled first; the status and the body are looked at only for
    // Failure::none.
    switch (response.failure) {
        case http::Failure::timeout:
            return failure("timeout", UploadFailure::network);
        case http::Failure::network:
            return failure("network_error", UploadFailure::network);
        case http::Failure::too_large:
            return failure("reply_too_large", UploadFailure::server_error);
        case http::Failure::other:
            return failure(response.error, UploadFailure::network);
        case http::Failure::none:
            break;
    }
    if (response.status == 200) {
        json::ParseResult parsed = json::parse(response.body);
        // A 200 whose body is not JSON is still a failure, for report uploads as well, and it is
        // put down to the service.
        if (!parsed) return failure(parsed.error, UploadFailure::server_error);
        if (kind == UploadKind::gacha) {
            // Dumped before the value is moved out on the next line; in the other order the text
            // would come from a moved-from value.
            std::string text = json::dump(*parsed.value);
            return {true, std::move(text), std::move(*parsed.value)};
        }
        return {true, member_text(*parsed.value, "report_id", true).value_or("ok"), std::nullopt};
    }
    // For a gacha upload a 409 goes on to the code below and ends as a failure.
    if (response.status == 409 && kind == UploadKind::report) return {true, "duplicate", std::nullopt};
    // Starts as an empty object, so a reply of another type, such as an HTML error page with
    // status 502, yields no error text and the message becomes "HTTP 502".
    json::Value reply = json::Object{};
    // A prefix test, so "application/json; charset=utf-8" counts too.
    if (response.content_type.rfind("application/json", 0) == 0) {
        json::ParseResult parsed = json::parse(response.body);
        // The message is the parser's, while the kind of failure comes from the status alone, as
        // there is no error text to judge.
        if (!parsed) return failure(parsed.error, status_failure(response.status, {}));
        reply = std::move(*parsed.value);
    }
    const std::optional<std::string> error_text = member_text(reply, "error", false);
    return failure(error_text.value_or("HTTP " + std::to_string(response.status)),
                   status_failure(response.status, error_text.value_or("")));
}

UploadResult upload_one(const json::Value& payload) {
    return post_with_settings(REPORT_UPLOAD_PATH, payload, UploadKind::report);
}

UploadResult upload_one(const json::Value& payload, const UploadEndpoint& endpoint) {
    return post(REPORT_UPLOAD_PATH, payload, endpoint, UploadKind::report);
}

json::Value build_gacha_payload(const std::vector<json::Value>& records, const UploadIdentity& identity) {
    json::Object payload{{"version", 1},
                         {"device_id", identity.device_id},
                         {"records", json::Array(records.begin(), records.end())}};
    append_identity_fields(payload, identity);
    return payload;
}

json::Value build_gacha_payload(const std::vector<json::Value>& records, const std::string& device_id,
                                const std::optional<std::string>& discord_id,
                                const std::optional<std::string>& analytics_token, bool show_discord_name,
                                const std::optional<std::string>& discord_name) {
    // UploadIdentity takes the token before the Discord id, the reverse of this parameter list.
    // Both are optional texts, so a swap would compile unnoticed.
    return build_gacha_payload(records,
                               UploadIdentity{device_id, analytics_token, discord_id, discord_name, show_discord_name});
}

UploadResult upload_gacha(const json::Value& payload) {
    return post_with_settings(GACHA_UPLOAD_PATH, payload, UploadKind::gacha);
}

UploadResult upload_gacha(const json::Value& payload, const UploadEndpoint& endpoint) {
    return post(GACHA_UPLOAD_PATH, payload, endpoint, UploadKind::gacha);
}

std::vector<json::Value> gacha_record_values(const GachaStore& gacha_store) {
    const std::vector<GachaRecord> records = gacha_store.snapshot();
    std::vector<json::Value> values;
    values.reserve(records.size());
    for (const GachaRecord& record : records) values.push_back(record.to_value());
    return values;
}

std::optional<std::shared_future<UploadResult>> upload_gacha_background(const GachaStore& gacha_store,
                                                                        const UploadIdentity& identity) {
    // The worker is given the record values and no reference to the store, so it never touches the
    // store from its own thread.
    return upload_gacha_records_background(gacha_record_values(gacha_store), identity);
}

std::optional<std::shared_future<UploadResult>> upload_gacha_records_background(
    std::vector<json::Value> records, const UploadIdentity& identity, std::optional<UploadEndpoint> endpoint) {
    if (records.empty()) return std::nullopt;
    std::promise<UploadResult> promise;
    // The future has to be taken before the promise moves into the lambda; afterwards the local
    // promise has no shared state and get_future would throw.
    std::shared_future<UploadResult> future = promise.get_future().share();
    // Everything is captured by value or by move because the detached thread outlives this call.
    // The lambda is mutable since set_value changes the promise.
    std::thread([promise = std::move(promise), records = std::move(records), identity,
                 endpoint = std::move(endpoint)]() mutable {
        UploadResult result;
        // An exception leaving a thread's function ends the whole program through std::terminate,
        // so both handlers turn it into an ordinary failed result.
        try {
            const json::Value payload = build_gacha_payload(records, identity);
            result = endpoint ? upload_gacha(payload, *endpoint) : upload_gacha(payload);
        } catch (const std::exception& error) {
            result = failure(error.what(), UploadFailure::here);
        } catch (...) {
            result = failure("unknown error", UploadFailure::here);
        }
        // Printed before set_value because the next line moves the result away.
        if (!result.success) console_line("[gacha-upload] failed: " + result.message);
        promise.set_value(std::move(result));
    }).detach();
    return future;
}

}  // namespace vyx
