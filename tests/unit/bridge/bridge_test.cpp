/*
 * Drives Bridge through custom-scheme requests and script messages and checks the key check, the
 * access check and the answers. The key check comes before the access check, which depends on the
 * request's origin and the window's label; after both, dispatch goes to a component hook. The
 * fixture builds a fresh Bridge for every call, with access rules taken from the real app context.
 * Its component lookup records each dispatched call in `seen` and collects report lines. post and
 * message each return what one call produced, and DispatchTest swaps in access rules that grant
 * exactly the commands it needs.
 */
#include "bridge/bridge.hpp"

#include "config/app_context.hpp"
#include "window_commands_fakes.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace brisquel::bridge {
namespace {

using testing::FakeWindow;

constexpr auto key = "0123456789abcdefghij";

// Percent-encodes only ':' and '|', the two separators in command names: "plugin:window|minimize"
// becomes "plugin%3Awindow%7Cminimize" in the request path.
std::string encode(std::string_view command) {
    std::string out;
    for (char c : command) {
        if (c == ':')
            out += "%3A";
        else if (c == '|')
            out += "%7C";
        else
            out += c;
    }
    return out;
}

// Callback id 11 and error id 22 let tests tell success from failure in the produced scripts.
// Marking custom-protocol IPC as blocked makes answers come back as direct callbacks.
constexpr auto message_tail = R"(,"callback":11,"error":22,"payload":{},"options":{"customProtocolIpcBlocked":true},)";

// Script-message JSON text; request_key lets a test send a key other than the bridge's.
std::string message_text(std::string_view command, std::string_view request_key = key) {
    return std::string(R"({"cmd":")") + std::string(command) + "\"" + message_tail + R"("__invokeKey":")" +
           std::string(request_key) + "\"}";
}

// A call as a component sees it.
struct Seen {
    std::string component;
    std::string command;
    std::string webview_label;
    std::shared_ptr<shell::WindowOps> window;
};

class BridgeTest : public ::testing::Test {
  protected:
    // The grants come from the real app context, so these tests check the shipped access rules.
    BridgeTest() : m_access(built_access()) {}

    static config::AccessControl built_access() {
        auto ctx = config::build_app_context(config::AssetStore{});
        EXPECT_TRUE(ctx) << ctx.error().message;
        return std::move(ctx->access);
    }

    Bridge make_bridge() {
        return Bridge(
            key, m_access, *config::Url::parse("https://www.varnolux.com/?app=tindral"),
            [this](std::string_view component) -> std::optional<Bridge::CommandHook> {
                if (component == "window" || component == "echo")
                    return [this, name = std::string(component)](shell::Invoke& invoke) {
                        if (invoke.command == "unknown")
                            return false;
                        seen = Seen{name, invoke.command, invoke.webview_label, invoke.window};
                        invoke.respond(shell::PageAnswer::ok_json("null"));
                        return true;
                    };
                if (component == channel_component_name)
                    return make_channel_component_hooks(m_store).command;
                if (component == "silent")
                    return Bridge::CommandHook{};
                return std::nullopt;
            },
            m_store, [this](std::string_view line) { report_lines.emplace_back(line); });
    }

    struct Response {
        bool answered = false;
        // Set when the responder lambda, the only owner of Guard, is destroyed; lets a test tell
        // "dropped without answering" from "still pending".
        bool released = false; // the responder was destroyed
        webview::SchemeResponse response;
    };

    // One custom-scheme request; what came back.
    Response post(std::string_view command, std::string origin = "https://www.varnolux.com",
                  std::string request_key = key, std::shared_ptr<shell::WindowOps> target = nullptr) {
        auto result = std::make_shared<Response>();
        struct Guard {
            std::shared_ptr<Response> result;
            ~Guard() { result->released = true; }
        };
        auto guard = std::make_shared<Guard>(Guard{result});
        webview::SchemeRequest request{"main",
                                       "POST",
                                       "ipc://localhost/" + encode(command),
                                       {{"Content-Type", "application/json"},
                                        {"Brisquel-Callback", "11"},
                                        {"Brisquel-Error", "22"},
                                        {"Brisquel-Invoke-Key", request_key},
                                        {"Origin", origin}},
                                       {'{', '}'}};
        {
            auto bridge = make_bridge();
            bridge.handle_scheme_request(
                std::move(request),
                [result, guard = std::move(guard)](webview::SchemeResponse response) {
                    result->answered = true;
                    result->response = std::move(response);
                },
                target ? target : window, "main");
        }
        return *result;
    }

    // One script message; the scripts the page was asked to run.
    std::vector<std::string> message(const std::string& text, const std::string& page_uri) {
        std::vector<std::string> scripts;
        auto bridge = make_bridge();
        bridge.handle_script_message(text, page_uri, window, "main",
                                     [&](std::string script) { scripts.push_back(std::move(script)); });
        return scripts;
    }

    static std::string body_of(const Response& r) { return {r.response.body.begin(), r.response.body.end()}; }
    // Assumes the request was answered; an unanswered response has no result header to
    // dereference.
    static std::string result_of(const Response& r) { return *find_header(r.response.headers, result_header); }

    config::AccessGuard m_access;
    std::shared_ptr<ChannelDataStore> m_store = std::make_shared<ChannelDataStore>();
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>("main");
    std::optional<Seen> seen;
    std::vector<std::string> report_lines;
};

TEST_F(BridgeTest, GrantedCommandReachesItsComponent) {
    const auto r = post("plugin:window|minimize");
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.response.status, 200u);
    EXPECT_EQ(result_of(r), "ok");
    EXPECT_EQ(body_of(r), "null");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->component, "window");
    EXPECT_EQ(seen->command, "minimize");
    EXPECT_EQ(seen->webview_label, "main");
    EXPECT_EQ(seen->window, window);
    EXPECT_TRUE(report_lines.empty());
}

TEST_F(BridgeTest, OriginsAndGrantsDecide) {
    struct Case {
        std::string command;
        std::string origin;
        std::string error; // empty: granted
    };
    // An explicit :443 counts as the default https port; http, port 8443 and another subdomain are
    // refused. "hello" is "not found" from www but "not allowed by ACL" from the bare domain, and
    // the "plugin:" prefix is case-sensitive.
    const std::vector<Case> cases{
        {"plugin:window|close", "https://www.varnolux.com:443", ""},
        {"plugin:window|toggle_maximize", "https://varnolux.com", ""},
        {"plugin:window|maximize", "https://www.varnolux.com",
         "\"Command plugin:window|maximize not allowed by ACL\""},
        {"plugin:window|minimize", "http://www.varnolux.com", "\"Command plugin:window|minimize not allowed by ACL\""},
        {"plugin:window|minimize", "https://www.varnolux.com:8443",
         "\"Command plugin:window|minimize not allowed by ACL\""},
        {"plugin:window|minimize", "https://other.varnolux.com",
         "\"Command plugin:window|minimize not allowed by ACL\""},
        {"hello", "https://www.varnolux.com", "\"Command hello not found\""},
        {"PLUGIN:window|minimize", "https://www.varnolux.com", "\"Command PLUGIN:window|minimize not found\""},
        {"hello", "https://varnolux.com", "\"Command hello not allowed by ACL\""},
    };
    for (const auto& c : cases) {
        // Cleared so each case checks only its own dispatch.
        seen.reset();
        const auto r = post(c.command, c.origin);
        ASSERT_TRUE(r.answered) << c.command << " " << c.origin;
        EXPECT_EQ(r.response.status, 200u);
        if (c.error.empty()) {
            EXPECT_EQ(result_of(r), "ok") << c.command << " " << c.origin << ": " << body_of(r);
            EXPECT_TRUE(seen);
        } else {
            EXPECT_EQ(result_of(r), "error");
            EXPECT_EQ(body_of(r), c.error) << c.command << " " << c.origin;
            EXPECT_FALSE(seen);
        }
    }
}

TEST_F(BridgeTest, GrantsFollowTheWindowLabel) {
    // The label differs from "main" only in case, and grants are matched against it
    // case-sensitively.
    const auto other = std::make_shared<FakeWindow>("Main");
    const auto r = post("plugin:window|minimize", "https://www.varnolux.com", key, other);
    EXPECT_EQ(body_of(r), "\"Command plugin:window|minimize not allowed by ACL\"");
}

TEST_F(BridgeTest, WrongKeyIsReportedAndNeverAnswered) {
    std::string wrong = key;
    // Only the last character differs from the real key.
    wrong.back() = 'X';
    const auto r = post("plugin:window|minimize", "https://www.varnolux.com", wrong);
    EXPECT_FALSE(r.answered);
    EXPECT_TRUE(r.released);
    EXPECT_FALSE(seen);
    ASSERT_EQ(report_lines.size(), 1u);
    const auto& line = report_lines.front();
    // The report quotes the key that was sent but never the real one, and fits on exactly one
    // newline-terminated line.
    EXPECT_EQ(line.find(key), std::string::npos);
    EXPECT_NE(line.find(wrong), std::string::npos);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_TRUE(line.ends_with("\n"));
}

TEST_F(BridgeTest, ReportedKeyCannotCarryControlSequences) {
    // A script message can carry any text as its key.
    const auto text = std::string(R"({"cmd":"plugin:window|minimize")") + message_tail +
                      R"("__invokeKey":"\u001b[31mred\n\"\\"})";
    EXPECT_TRUE(message(text, "https://www.varnolux.com/").empty());
    ASSERT_EQ(report_lines.size(), 1u);
    const auto& line = report_lines.front();
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_NE(line.find(R"("\x1b[31mred\x0a\"\\")"), std::string::npos) << line;
}

TEST_F(BridgeTest, WrongKeyIsCheckedBeforeTheAccessCheck) {
    // maximize is not granted, yet the result is an unanswered report rather than an ACL error,
    // because the key is checked first.
    const auto r = post("plugin:window|maximize", "https://www.varnolux.com", "nope");
    EXPECT_FALSE(r.answered);
    EXPECT_EQ(report_lines.size(), 1u);
}

TEST_F(BridgeTest, MissingWebviewIsAnswered500) {
    // With no window the post passes null, which the bridge answers with status 500.
    window.reset();
    const auto r = post("plugin:window|minimize");
    EXPECT_EQ(r.response.status, 500u);
    EXPECT_EQ(body_of(r), "failed to acquire webview reference");
}

// The dispatch texts need commands that pass the access check; the test grants them.
class DispatchTest : public BridgeTest {
  protected:
    DispatchTest() {
        // The guard is held in an optional and built here from rules that grant exactly the listed
        // commands to windows labelled "main".
        m_access_open.emplace(open_access());
    }
    static config::AccessControl open_access() {
        config::AccessControl access;
        config::CommandGrant grant;
        grant.window_patterns.push_back(*config::GlobPattern::compile("main"));
        for (const char* command : {"plugin:nothing|x", "plugin:window|unknown", "plugin:silent|x", "plugin:echo",
                                    "plugin:echo|a|b"})
            access.allowed_commands[command] = {grant};
        return access;
    }
    // Returns only the answer body. The store is null and the request has no body, so these calls
    // exercise command lookup only.
    std::string call(std::string_view command) {
        auto bridge = Bridge(
            key, *m_access_open, *config::Url::parse("https://www.varnolux.com/"),
            [this](std::string_view component) -> std::optional<Bridge::CommandHook> {
                if (component == "echo" || component == "window")
                    return [this](shell::Invoke& invoke) {
                        if (invoke.command == "unknown")
                            return false;
                        seen = Seen{"echo", invoke.command, invoke.webview_label, invoke.window};
                        invoke.respond(shell::PageAnswer::ok_json("1"));
                        return true;
                    };
                if (component == "silent")
                    return Bridge::CommandHook{};
                return std::nullopt;
            },
            nullptr, [](std::string_view) {});
        std::string answer;
        webview::SchemeRequest request{"main", "POST", "ipc://localhost/" + encode(command),
                                       {{"Brisquel-Callback", "1"},
                                        {"Brisquel-Error", "2"},
                                        {"Brisquel-Invoke-Key", key},
                                        {"Origin", "https://www.varnolux.com"}},
                                       {}};
        bridge.handle_scheme_request(
            std::move(request), [&](webview::SchemeResponse r) { answer.assign(r.body.begin(), r.body.end()); },
            window, "main");
        return answer;
    }
    std::optional<config::AccessGuard> m_access_open;
};

TEST_F(DispatchTest, UnknownComponentsAndCommandsHaveTheirTexts) {
    EXPECT_EQ(call("plugin:nothing|x"), "\"plugin nothing not found\"");
    EXPECT_EQ(call("plugin:window|unknown"), "\"Command unknown not found\"");
    // An empty hook is treated the same as a hook that refuses the command.
    EXPECT_EQ(call("plugin:silent|x"), "\"Command x not found\"");
    // No "|": the whole rest names the component and the command name is empty.
    EXPECT_EQ(call("plugin:echo"), "1");
    EXPECT_EQ(seen->command, "");
    // Split at the first "|" only.
    EXPECT_EQ(call("plugin:echo|a|b"), "1");
    EXPECT_EQ(seen->command, "a|b");
}

TEST_F(BridgeTest, ScriptMessagesAreAnsweredThroughCallbacks) {
    // A success reaches the page as a call of callback 11 with the answer's JSON.
    EXPECT_EQ(message(message_text("plugin:window|minimize"), "https://www.varnolux.com/?app=tindral"),
              std::vector<std::string>{"window.__brisquel.runCallback(11, null)"});
    EXPECT_EQ(seen->command, "minimize");

    // The page's address is the origin.
    EXPECT_EQ(message(message_text("plugin:window|minimize"), "https://varnolux.com/x#y"),
              std::vector<std::string>{"window.__brisquel.runCallback(11, null)"});
    EXPECT_EQ(message(message_text("plugin:window|minimize"), "http://varnolux.com/"),
              std::vector<std::string>{
                  R"(window.__brisquel.runCallback(22, "Command plugin:window|minimize not allowed by ACL"))"});
}

TEST_F(BridgeTest, MalformedScriptMessagesOnlyReachTheConsole) {
    // Without "cmd" no callback can be chosen, so only a console error script is produced and no
    // component is called.
    const auto scripts = message(R"({"callback":1,"error":2,"payload":{},"__invokeKey":"k"})", "https://www.varnolux.com/");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts.front(), R"(console.error("missing field `cmd`"))");
    EXPECT_FALSE(seen);
}

TEST_F(BridgeTest, ScriptMessageWithWrongKeyOrNoWindowIsDropped) {
    EXPECT_TRUE(message(message_text("plugin:window|minimize", "bad"), "https://www.varnolux.com/").empty());
    EXPECT_EQ(report_lines.size(), 1u);
    window.reset();
    // With no window the message is dropped: no script is produced and no component is called.
    EXPECT_TRUE(message(message_text("plugin:window|minimize"), "https://www.varnolux.com/").empty());
    EXPECT_FALSE(seen);
}

TEST_F(BridgeTest, ChannelFetchNeedsNoGrant) {
    // The stored "[1]" is fetched by id from an origin that no grant admits, so the channel fetch
    // skips the access check.
    const auto id = m_store->put(std::string("[1]"));
    const std::string text = R"({"cmd":"plugin:__brisquel|channel_data","callback":11,"error":22,"payload":null,)"
                             R"("options":{"headers":{"Brisquel-Channel-Id":")" +
                             std::to_string(id) + R"("}},"__invokeKey":")" + key + "\"}";
    // From a remote page that no grant admits; the answer is a direct callback, never a channel.
    EXPECT_EQ(message(text, "https://elsewhere.example/"),
              std::vector<std::string>{"window.__brisquel.runCallback(11, [1])"});
}

} // namespace
} // namespace brisquel::bridge
