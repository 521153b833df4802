/*
 * Tests validate_scheme_request and answer_response. validate_scheme_request checks an ipc scheme
 * HTTP request and either answers it at once with an HttpAnswer or yields a PageRequest.
 * answer_response renders a command answer as a 200 reply. Each test starts from a Request whose
 * defaults pass every check and changes one part, usually through with_header. Every answer
 * carries the CORS headers checked by expect_cors, failures are 500 with a plain-text reason, and
 * the checks run in a fixed order, so the first failing check decides the text.
 */
#include "bridge/scheme_validation.hpp"
#include "bridge/text_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brisquel::bridge {
namespace {

// The path holds the command percent-encoded: %3A is ':' and %7C is '|'.
constexpr auto minimize_uri = "ipc://localhost/plugin%3Awindow%7Cminimize";

// Headers that pass every check, so a test can break exactly one.
HeaderList valid_headers() {
    return {{"Content-Type", "application/json"},
            {"Brisquel-Callback", "1"},
            {"Brisquel-Error", "2"},
            {"Brisquel-Invoke-Key", "k"},
            {"Origin", "https://www.varnolux.com"}};
}

struct Request {
    std::string method = "POST";
    std::string uri = minimize_uri;
    HeaderList headers = valid_headers();
    std::string body = "{}";
    bool webview_present = true;
};

SchemeValidation run(const Request& r) {
    // The span views r.body without copying it; r outlives the call.
    const std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(r.body.data()), r.body.size());
    return validate_scheme_request({r.method, r.uri, r.headers, body, r.webview_present});
}

// Removes every header of that name, ignoring case, and then adds the value if one is given;
// nullopt leaves the header missing.
Request with_header(std::string name, std::optional<std::string> value) {
    Request r;
    std::erase_if(r.headers, [&](const auto& h) { return ascii_iequals(h.first, name); });
    if (value)
        r.headers.emplace_back(std::move(name), std::move(*value));
    return r;
}

std::string text_of(const HttpAnswer& answer) { return {answer.body.begin(), answer.body.end()}; }

void expect_cors(const HttpAnswer& answer) {
    EXPECT_EQ(*find_header(answer.headers, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(*find_header(answer.headers, "Access-Control-Expose-Headers"), "Brisquel-Result");
}

// OPTIONS gets a 200 even with no web view, so the method is checked before anything else.
TEST(SchemeValidationTest, OptionsAndOtherMethodsAnswerAtOnce) {
    Request options;
    options.method = "OPTIONS";
    options.webview_present = false; // answered before the web view matters
    const auto answer = std::get<HttpAnswer>(run(options));
    EXPECT_EQ(answer.status, 200u);
    EXPECT_TRUE(answer.body.empty());
    EXPECT_EQ(*find_header(answer.headers, "Access-Control-Allow-Headers"), "*");
    expect_cors(answer);

    // Method names match with case: lower-case post is refused, and so is an empty method.
    for (const char* method : {"GET", "PUT", "post", ""}) {
        Request r;
        r.method = method;
        const auto refused = std::get<HttpAnswer>(run(r));
        EXPECT_EQ(refused.status, 405u) << method;
        EXPECT_EQ(text_of(refused), "only POST and OPTIONS are allowed");
        EXPECT_EQ(*find_header(refused.headers, "Content-Type"), "text/plain");
        expect_cors(refused);
    }
}

TEST(SchemeValidationTest, FailedChecksAnswer500WithTheirText) {
    struct Case {
        const char* name;
        Request request;
        std::string text;
    };
    Request no_webview;
    no_webview.webview_present = false;
    Request bad_json;
    bad_json.body = "{\"a\":";
    Request empty_json;
    empty_json.body = "";
    // Header values must be tab or visible ASCII, so a control byte or an é fails as "must be a
    // string". An opaque null origin is not a URL. Numbers must be plain decimal within 32 bits,
    // so leading spaces, signs other than + and hex fail.
    std::vector<Case> cases{
        {"web view gone", no_webview, "failed to acquire webview reference"},
        {"media type without subtype", with_header("Content-Type", "application"), "unknown content type"},
        {"media type with a bad parameter", with_header("Content-Type", "application/json; charset"),
         "unknown content type"},
        {"key missing", with_header("Brisquel-Invoke-Key", std::nullopt), "missing Brisquel-Invoke-Key header"},
        {"key not text", with_header("Brisquel-Invoke-Key", "k\x01"),
         "Brisquel-Invoke-Key header value must be a string"},
        {"origin missing", with_header("Origin", std::nullopt), "missing Origin header"},
        {"origin not text", with_header("Origin", "https://www.varnolux.com/\x7f"),
         "Origin header value must be a string"},
        {"opaque origin", with_header("Origin", "null"), "Origin header is not a valid URL"},
        {"callback missing", with_header("Brisquel-Callback", std::nullopt), "missing Brisquel-Callback header"},
        {"callback not text", with_header("Brisquel-Callback", "1\xc3\xa9"),
         "Brisquel-Callback header value must be a string"},
        {"callback empty", with_header("Brisquel-Callback", ""),
         "Brisquel-Callback header value must be a numeric string"},
        {"callback negative", with_header("Brisquel-Callback", "-1"),
         "Brisquel-Callback header value must be a numeric string"},
        {"callback too large", with_header("Brisquel-Callback", "4294967296"),
         "Brisquel-Callback header value must be a numeric string"},
        {"callback with space", with_header("Brisquel-Callback", " 1"),
         "Brisquel-Callback header value must be a numeric string"},
        {"error missing", with_header("Brisquel-Error", std::nullopt), "missing Brisquel-Error header"},
        {"error not numeric", with_header("Brisquel-Error", "0x10"),
         "Brisquel-Error header value must be a numeric string"},
        {"json with charset", with_header("Content-Type", "application/json; charset=utf-8"),
         "content type application/json; charset=utf-8 is not implemented"},
        {"other type", with_header("Content-Type", "text/plain"), "content type text/plain is not implemented"},
    };
    for (const auto& c : cases) {
        const auto result = run(c.request);
        ASSERT_TRUE(std::holds_alternative<HttpAnswer>(result)) << c.name;
        const auto& answer = std::get<HttpAnswer>(result);
        EXPECT_EQ(answer.status, 500u) << c.name;
        EXPECT_EQ(text_of(answer), c.text) << c.name;
        EXPECT_EQ(*find_header(answer.headers, "Content-Type"), "text/plain") << c.name;
        expect_cors(answer);
    }

    // The parser's own description, whatever its wording.
    for (const auto& request : {bad_json, empty_json}) {
        const auto answer = std::get<HttpAnswer>(run(request));
        EXPECT_EQ(answer.status, 500u);
        EXPECT_NE(text_of(answer).find("parse error"), std::string::npos) << text_of(answer);
    }
}

TEST(SchemeValidationTest, ChecksRunInTheirOrder) {
    // Everything is wrong at once: the earliest check answers.
    Request r;
    // With only a malformed Content-Type, its syntax is reported before the missing key, so the
    // media type is checked first.
    r.headers = {{"Content-Type", "a"}};
    EXPECT_EQ(text_of(std::get<HttpAnswer>(run(r))), "unknown content type");
    // A bad callback is not reported while the invoke key is missing.
    r.headers = {{"Brisquel-Callback", "x"}};
    EXPECT_EQ(text_of(std::get<HttpAnswer>(run(r))), "missing Brisquel-Invoke-Key header");
    // Origin follows the key in the order.
    r.headers = {{"Brisquel-Invoke-Key", "k"}, {"Brisquel-Callback", "x"}};
    EXPECT_EQ(text_of(std::get<HttpAnswer>(run(r))), "missing Origin header");
    // With every header present, the bad callback is reported before the bad error header and the
    // non-JSON body.
    r = with_header("Brisquel-Callback", "x");
    r.headers.emplace_back("Brisquel-Error", "y");
    r.body = "not json";
    EXPECT_EQ(text_of(std::get<HttpAnswer>(run(r))), "Brisquel-Callback header value must be a numeric string");
}

TEST(SchemeValidationTest, AcceptedRequestBecomesPageRequest) {
    // A leading + is accepted, and 4294967295 is the largest callback value.
    Request r = with_header("Brisquel-Callback", "+4294967295");
    r.headers.emplace_back("X-Custom", "v");
    r.body = R"({"label":"main"})";
    const auto result = run(r);
    ASSERT_TRUE(std::holds_alternative<PageRequest>(result)) << text_of(std::get<HttpAnswer>(result));
    const auto& request = std::get<PageRequest>(result);
    EXPECT_EQ(request.command, "plugin:window|minimize");
    EXPECT_EQ(request.callback, 4294967295u);
    EXPECT_EQ(request.error, 2u);
    EXPECT_EQ(request.invoke_key, "k");
    EXPECT_EQ(request.origin.host, "www.varnolux.com");
    EXPECT_EQ(std::get<nlohmann::json>(request.body), nlohmann::json({{"label", "main"}}));
    // Extra headers are passed on and found regardless of case.
    EXPECT_EQ(*find_header(request.headers, "x-custom"), "v");
}

TEST(SchemeValidationTest, HeaderNamesAndMediaTypesIgnoreCase) {
    Request r;
    // Both header names and the media type itself are compared ignoring case.
    r.headers = {{"content-type", "Application/JSON"},
                 {"BRISQUEL-CALLBACK", "7"},
                 {"brisquel-error", "8"},
                 {"brisquel-invoke-key", "k"},
                 {"origin", "https://www.varnolux.com"}};
    r.body = "[1]";
    const auto result = run(r);
    ASSERT_TRUE(std::holds_alternative<PageRequest>(result)) << text_of(std::get<HttpAnswer>(result));
    EXPECT_EQ(std::get<nlohmann::json>(std::get<PageRequest>(result).body), nlohmann::json::array({1}));
}

TEST(SchemeValidationTest, BodyIsRawBytesWithoutUsableContentType) {
    // Absent, or holding characters outside tab and visible ASCII: raw bytes, whatever it says.
    for (const auto& content_type : {std::optional<std::string>{}, std::optional<std::string>{"application/json\n"},
                                     std::optional<std::string>{"application/octet-stream"}}) {
        Request r = with_header("Content-Type", content_type);
        // The explicit length keeps the leading NUL byte.
        r.body = std::string("\x00\xff{", 3);
        const auto result = run(r);
        ASSERT_TRUE(std::holds_alternative<PageRequest>(result)) << text_of(std::get<HttpAnswer>(result));
        EXPECT_EQ(std::get<shell::RawBytes>(std::get<PageRequest>(result).body).bytes,
                  (std::vector<std::uint8_t>{0x00, 0xff, '{'}));
    }
}

// Hex digits may be in either case, and query and fragment are dropped. Invalid UTF-8 becomes
// U+FFFD, escapes that are incomplete or not hex stay as they are, and an empty path gives an
// empty command.
TEST(SchemeValidationTest, CommandIdentifierIsDecodedFromThePath) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"ipc://localhost/plugin%3Awindow%7Cclose", "plugin:window|close"},
        {"ipc://localhost/plugin%3awindow%7cclose?x=1#f", "plugin:window|close"},
        {"ipc://localhost/caf%C3%A9", "caf\xc3\xa9"},
        {"ipc://localhost/bad%FFbyte", "bad\xef\xbf\xbd" "byte"},
        {"ipc://localhost/trunc%E2%82", "trunc\xef\xbf\xbd"},
        {"ipc://localhost/50%", "50%"},
        {"ipc://localhost/%zz", "%zz"},
        {"ipc://localhost/", ""},
    };
    for (const auto& [uri, command] : cases) {
        Request r;
        r.uri = uri;
        const auto result = run(r);
        ASSERT_TRUE(std::holds_alternative<PageRequest>(result)) << uri;
        EXPECT_EQ(std::get<PageRequest>(result).command, command) << uri;
    }
}

// A truncated but valid prefix is replaced once as a whole, while bytes that cannot begin or
// continue a valid sequence are replaced one by one.
TEST(TextRulesTest, LossyUtf8ReplacesEachMaximalIllFormedPart) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain", "plain"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},          // four-byte sequence kept
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},            // overlong lead: each byte replaced
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // surrogate
        {"\xe2\x82x", "\xef\xbf\xbdx"},                      // truncated sequence: one replacement
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // above U+10FFFF
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(utf8_lossy(in), out);
}

TEST(SchemeValidationTest, ProcessedAnswersCarryResultAndContentType) {
    struct Case {
        shell::PageAnswer answer;
        std::string result;
        std::string content_type;
        std::string body;
    };
    // Success is marked ok and failure error in Brisquel-Result. Bytes are sent as octet-stream,
    // and an error message is sent as a JSON string.
    const std::vector<Case> cases{
        {shell::PageAnswer::ok_json("null"), "ok", "application/json", "null"},
        {shell::PageAnswer::ok_bytes({1, 2}), "ok", "application/octet-stream", "\x01\x02"},
        {shell::PageAnswer::error_message("nope"), "error", "application/json", "\"nope\""},
    };
    for (const auto& c : cases) {
        const auto response = answer_response(c.answer);
        EXPECT_EQ(response.status, 200u);
        EXPECT_EQ(*find_header(response.headers, "Brisquel-Result"), c.result);
        EXPECT_EQ(*find_header(response.headers, "Content-Type"), c.content_type);
        EXPECT_EQ(text_of(response), c.body);
        expect_cors(response);
    }
}

} // namespace
} // namespace brisquel::bridge
