/*
 * Turns one custom-scheme HTTP request into either an immediate answer or a PageRequest, and turns
 * a processed call back into an HTTP answer. validate_scheme_request runs its checks in a fixed
 * sequence: method, web view, content type, invoke key, Origin, callback id, error id, then body.
 * The first failure returns at once as a text answer, 405 for a wrong method and 500 for the rest.
 * Every answer, including preflight and failures, passes through with_cors.
 */
#include "bridge/scheme_validation.hpp"

#include "bridge/text_rules.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace brisquel::bridge {
namespace {

constexpr std::string_view octet_stream = "application/octet-stream";
constexpr std::string_view json_type = "application/json";

// Exposing the result header lets page script read it from a cross-origin response, which a
// browser engine would otherwise hide.
HttpAnswer with_cors(HttpAnswer answer) {
    answer.headers.emplace_back("Access-Control-Allow-Origin", "*");
    answer.headers.emplace_back("Access-Control-Expose-Headers", std::string(result_header));
    return answer;
}

HttpAnswer plain(unsigned status, std::string_view text) {
    HttpAnswer answer{status, {{"Content-Type", "text/plain"}}, {text.begin(), text.end()}};
    return with_cors(std::move(answer));
}

HttpAnswer failure(std::string_view text) { return plain(500, text); }

std::string header_text(std::string_view name) { return std::string(name) + " header"; }

// The three checks of a decimal id header; the id or the failure answer.
std::variant<HttpAnswer, std::uint32_t> read_id_header(const HeaderList& headers, std::string_view name) {
    // The lookup ignores case and the first match wins, so a header sent twice is judged by its
    // first value only.
    const auto* value = find_header(headers, name);
    if (!value)
        return failure("missing " + header_text(name));
    if (!is_header_text(*value))
        return failure(header_text(name) + " value must be a string");
    // An optional leading plus is accepted and values above 4294967295 are refused: "+17" gives
    // 17, while "4294967296" is answered as not numeric.
    const auto id = parse_u32_decimal(*value);
    if (!id)
        return failure(header_text(name) + " value must be a numeric string");
    return *id;
}

// Keys are exact names, so names that differ only by case stay separate entries; a repeated name
// gets the later value appended after a comma, e.g. two "X-A" headers "1" and "2" become "1, 2".
std::map<std::string, std::string> header_map(const HeaderList& headers) {
    std::map<std::string, std::string> map;
    for (const auto& [name, value] : headers) {
        auto [it, inserted] = map.try_emplace(name, value);
        if (!inserted)
            it->second += ", " + value;
    }
    return map;
}

} // namespace

SchemeValidation validate_scheme_request(const SchemeInput& input) {
    // A preflight answers before the web view or any header is checked, and it allows any request
    // header.
    if (input.method == "OPTIONS") {
        HttpAnswer answer{200, {{"Access-Control-Allow-Headers", "*"}}, {}};
        return with_cors(std::move(answer));
    }
    if (input.method != "POST")
        return plain(405, "only POST and OPTIONS are allowed");
    if (!input.webview_present)
        return failure("failed to acquire webview reference");

    PageRequest request;
    auto path = uri_path(input.uri);
    if (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    request.command = utf8_lossy(percent_decode(path));

    // With no Content-Type, or one that is not header text, the body is read as raw bytes; a
    // header-text value that does not parse fails.
    std::string content_type(octet_stream);
    std::string media_text(octet_stream);
    bool has_parameters = false;
    if (const auto* value = find_header(input.headers, "Content-Type"); value && is_header_text(*value)) {
        const auto media = parse_media_type(*value);
        if (!media)
            return failure("unknown content type");
        content_type = media->essence;
        has_parameters = media->has_parameters;
        // The header text is kept as sent, for the not-implemented message below.
        media_text = *value;
    }

    const auto* key = find_header(input.headers, invoke_key_header);
    if (!key)
        return failure("missing " + header_text(invoke_key_header));
    if (!is_header_text(*key))
        return failure(header_text(invoke_key_header) + " value must be a string");
    request.invoke_key = *key;

    const auto* origin = find_header(input.headers, "Origin");
    if (!origin)
        return failure("missing Origin header");
    if (!is_header_text(*origin))
        return failure("Origin header value must be a string");
    auto origin_url = config::Url::parse(*origin);
    if (!origin_url)
        return failure("Origin header is not a valid URL");
    request.origin = std::move(*origin_url);

    // The callback id is read before the error id, so when both are bad, the callback's failure is
    // the one reported.
    auto callback = read_id_header(input.headers, callback_header);
    if (auto* answer = std::get_if<HttpAnswer>(&callback))
        return std::move(*answer);
    request.callback = std::get<std::uint32_t>(callback);
    auto error = read_id_header(input.headers, error_header);
    if (auto* answer = std::get_if<HttpAnswer>(&error))
        return std::move(*answer);
    request.error = std::get<std::uint32_t>(error);

    // Only the bare essences are accepted: "application/json; charset=utf-8" has parameters and so
    // gets the not-implemented answer.
    if (!has_parameters && content_type == octet_stream) {
        request.body = shell::RawBytes{{input.body.begin(), input.body.end()}};
    } else if (!has_parameters && content_type == json_type) {
        try {
            // The JSON parser's own error text becomes the 500 body.
            request.body = nlohmann::json::parse(input.body.begin(), input.body.end());
        } catch (const nlohmann::json::exception& e) {
            return failure(e.what());
        }
    } else {
        return failure("content type " + media_text + " is not implemented");
    }

    // Headers are copied into the request only after every check has passed.
    request.headers = header_map(input.headers);
    return request;
}

HttpAnswer answer_response(const shell::PageAnswer& answer) {
    // The status is always 200; whether the call succeeded is carried by the result header as "ok"
    // or "error".
    HttpAnswer response{200, {{std::string(result_header), answer.ok ? "ok" : "error"}}, {}};
    // A raw-bytes body goes out as octet-stream; any other body is read as the string alternative
    // and sent as JSON text.
    if (const auto* bytes = std::get_if<shell::RawBytes>(&answer.body)) {
        response.headers.emplace_back("Content-Type", std::string(octet_stream));
        response.body = bytes->bytes;
    } else {
        const auto& text = std::get<std::string>(answer.body);
        response.headers.emplace_back("Content-Type", std::string(json_type));
        response.body.assign(text.begin(), text.end());
    }
    return with_cors(std::move(response));
}

} // namespace brisquel::bridge
