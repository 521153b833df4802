// The custom-scheme transport's checks on a hostile request. The input is the method line, the
// address line, header lines "Name: value" up to an empty line, and the body.
//
// Properties: OPTIONS and non-POST methods get their fixed answers; every answer allows any origin
// and exposes the result header; a failed check is a plain-text 500; a request that passes carries
// exactly the header values it was sent (a decimal 32-bit id each, the key, a parsed Origin) and a
// body that is the raw bytes or valid JSON.

#include "bridge/scheme_validation.hpp"
#include "bridge/text_rules.hpp"
#include "fuzz_check.hpp"
#include "utf8_oracle.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace {

using brisquel::find_header;
using brisquel::bridge::HeaderList;
using brisquel::bridge::HttpAnswer;
using brisquel::bridge::PageRequest;

std::string_view take_line(std::string_view& rest) {
    const auto end = rest.find('\n');
    const auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return line;
}

bool has_header(const HttpAnswer& answer, std::string_view name, std::string_view value) {
    const auto* found = find_header(answer.headers, name);
    return found && *found == value;
}

void check_answer(std::string_view method, const HttpAnswer& answer) {
    FUZZ_CHECK(has_header(answer, "Access-Control-Allow-Origin", "*"));
    FUZZ_CHECK(has_header(answer, "Access-Control-Expose-Headers", "Brisquel-Result"));
    if (method == "OPTIONS") {
        FUZZ_CHECK(answer.status == 200 && answer.body.empty());
        FUZZ_CHECK(has_header(answer, "Access-Control-Allow-Headers", "*"));
        return;
    }
    FUZZ_CHECK(has_header(answer, "Content-Type", "text/plain"));
    FUZZ_CHECK(!answer.body.empty());
    if (method != "POST") {
        const std::string_view text = "only POST and OPTIONS are allowed";
        FUZZ_CHECK(answer.status == 405);
        FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(answer.body.data()), answer.body.size()) == text);
        return;
    }
    FUZZ_CHECK(answer.status == 500);
}

void check_request(const HeaderList& headers, std::string_view body, const PageRequest& request) {
    const auto* key = find_header(headers, "Brisquel-Invoke-Key");
    FUZZ_CHECK(key && *key == request.invoke_key);
    const auto* callback = find_header(headers, "Brisquel-Callback");
    const auto* error = find_header(headers, "Brisquel-Error");
    FUZZ_CHECK(callback && brisquel::bridge::parse_u32_decimal(*callback) == request.callback);
    FUZZ_CHECK(error && brisquel::bridge::parse_u32_decimal(*error) == request.error);
    const auto* origin = find_header(headers, "Origin");
    FUZZ_CHECK(origin);
    const auto parsed = brisquel::config::Url::parse(*origin);
    FUZZ_CHECK(parsed && *parsed == request.origin);
    // The command identifier is always valid UTF-8, whatever the path held.
    FUZZ_CHECK(valid_utf8(request.command));
    // Without a Content-Type the body is taken as raw bytes.
    if (!find_header(headers, "Content-Type"))
        FUZZ_CHECK(std::holds_alternative<brisquel::shell::RawBytes>(request.body));
    if (const auto* raw = std::get_if<brisquel::shell::RawBytes>(&request.body)) {
        FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(raw->bytes.data()), raw->bytes.size()) == body);
    } else {
        FUZZ_CHECK(nlohmann::json::accept(body));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const auto method = take_line(rest);
    const auto uri = take_line(rest);
    HeaderList headers;
    while (!rest.empty()) {
        const auto line = take_line(rest);
        if (line.empty())
            break;
        const auto colon = line.find(':');
        auto value = colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
        if (value.starts_with(' '))
            value.remove_prefix(1);
        headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    const std::string_view body = rest;
    const brisquel::bridge::SchemeInput input{
        method, uri, headers,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(body.data()), body.size())};

    const auto outcome = brisquel::bridge::validate_scheme_request(input);
    if (const auto* answer = std::get_if<HttpAnswer>(&outcome)) {
        check_answer(method, *answer);
        return 0;
    }
    FUZZ_CHECK(method == "POST");
    check_request(headers, body, std::get<PageRequest>(outcome));
    return 0;
}
