/*
 * Checks the access layer against the context built from an empty asset store: how URLs are
 * classified as local or remote against the frontend location, what enforce and check_access
 * decide over the built grant table and over a hand-built one, the AccessGuard wrapper, and glob
 * matching. One context is built on first use through context() and shared by every test here.
 * origin_of classifies each URL against that context's frontend location, so all local and remote
 * verdicts come from the same base. describe flattens the grants of a decision into strings, so a
 * whole decision can be compared as one list.
 */
#include "config/access.hpp"
#include "config/app_context.hpp"

#include <gtest/gtest.h>

namespace brisquel::config {
namespace {

// Function-local static, so the context is built once, on the first call, and every test in this
// file reads the same tables.
const AppContext& context() {
    static const AppContext ctx = *build_app_context(AssetStore{});
    return ctx;
}

// A text that fails to parse records a non-fatal failure that names the text. Classification is
// always against the context's frontend location, so "local" here means the same origin as the
// bundled frontend.
Origin origin_of(std::string_view text) {
    const auto url = Url::parse(text);
    EXPECT_TRUE(url.has_value()) << text;
    return classify_origin(*url, context().config.build.frontend_location);
}

// The grants of a decision written as "L" (local) or the remote pattern's text, in order.
std::vector<std::string> describe(const std::vector<CommandGrant>& grants) {
    std::vector<std::string> out;
    // Local grants carry no pattern text, so they are written as "L". Order is kept, so a test
    // also pins which grant comes first in the table.
    for (const CommandGrant& g : grants)
        out.push_back(g.origin.kind == OriginContext::Kind::Local ? std::string("L") : g.pattern_text());
    return out;
}

TEST(ClassifyOriginTest, LocalOrRemote) {
    struct Case {
        const char* url;
        bool local;
    };
    // Local means the frontend's scheme, host and effective port. Host case, an explicit default
    // port 443, user info, path, query and fragment do not matter. Another scheme, port 8443, a
    // sibling or parent host, or the frontend host with a suffix appended all make the URL remote.
    // The app scheme counts as local only with the host "localhost", not with a loopback address
    // literal.
    const Case cases[] = {
        {"https://www.varnolux.com/", true},
        {"https://www.varnolux.com/?app=tindral", true},
        {"https://www.varnolux.com/other/page?x#y", true},
        {"https://www.varnolux.com:443/", true},
        {"https://WWW.Varnolux.COM/", true},
        {"https://user@www.varnolux.com/", true},
        {"http://www.varnolux.com/", false},
        {"https://www.varnolux.com:8443/", false},
        {"wss://www.varnolux.com/", false},
        {"https://varnolux.com/", false},
        {"https://app.varnolux.com/", false},
        {"https://www.varnolux.com.evil.example/", false},
        {"brisquel://localhost/index.html", true},
        {"brisquel://localhost", true},
        {"brisquel://127.0.0.1/index.html", false},
        {"brisquel://[::1]/index.html", false},
        {"brisquel://otherhost/", false},
        {"http://localhost/", false},
        {"ipc://localhost/plugin%3Awindow%7Cclose", false},
    };
    for (const Case& c : cases) {
        const Origin o = origin_of(c.url);
        EXPECT_EQ(o.is_local(), c.local) << c.url;
        // A remote origin keeps the whole parsed URL, equal to a fresh parse of the same text, so
        // classification strips neither the path nor the query.
        if (!o.is_local()) {
            EXPECT_EQ(o.url, *Url::parse(c.url)) << c.url;
        }
    }
}

// Locality for a custom scheme comes only from the list the caller passes: the same URL is local
// with "myapp" in the list and remote without it, whatever its host.
TEST(ClassifyOriginTest, RegisteredCustomSchemeIsLocal) {
    const std::string_view schemes[] = {"myapp"};
    const Url& base = context().config.build.frontend_location;
    EXPECT_TRUE(classify_origin(*Url::parse("myapp://anything/x"), base, schemes).is_local());
    EXPECT_FALSE(classify_origin(*Url::parse("myapp://anything/x"), base).is_local());
}

// The program's grants against origins, commands and labels. "pass" means the command goes on
// without grants (channel fetch, or an application command from local content).
TEST(EnforceTest, OriginsCommandsAndLabels) {
    const std::string www = "https://www.varnolux.com";
    const std::string bare = "https://varnolux.com";
    const std::vector<std::string> local_grant = {"L"};
    const std::vector<std::string> bare_grant = {bare};
    const std::vector<std::string> refused;
    // Sentinel for "granted with no grants". It cannot clash with a real description, because
    // those are "L" or URL pattern texts.
    const std::vector<std::string> pass = {"pass"};
    struct Case {
        std::string url;
        std::string command;
        std::string window, webview;
        std::vector<std::string> expected;
    };
    // The built table grants each command to local content and to the bare host's pattern. That
    // pattern accepts any path, query, fragment, an explicit 443 or user info. It refuses http,
    // another port, subdomains and lookalike hosts. Command keys match byte for byte: "PLUGIN:" is
    // not the plugin prefix, so such a command is treated as an application command.
    const Case cases[] = {
        {www + "/?app=tindral", "plugin:window|minimize", "main", "main", local_grant},
        {www + ":443/", "plugin:window|close", "main", "main", local_grant},
        {"https://WWW.VARNOLUX.COM/", "plugin:window|hide", "main", "main", local_grant},
        {"http://www.varnolux.com/", "plugin:window|minimize", "main", "main", refused},
        {www + ":8443/", "plugin:window|minimize", "main", "main", refused},
        {bare + "/", "plugin:window|toggle_maximize", "main", "main", bare_grant},
        {bare + "/any/path?q=1#frag", "plugin:window|start_dragging", "main", "main", bare_grant},
        {bare + ":443/x", "plugin:window|is_maximized", "main", "main", bare_grant},
        {"https://u:p@varnolux.com/", "plugin:window|close", "main", "main", bare_grant},
        {"http://varnolux.com/", "plugin:window|close", "main", "main", refused},
        {bare + ":8443/", "plugin:window|close", "main", "main", refused},
        {"https://app.varnolux.com/", "plugin:window|close", "main", "main", refused},
        {"https://varnolux.com.evil.example/", "plugin:window|close", "main", "main", refused},
        {"https://evil.example/?u=https://varnolux.com", "plugin:window|close", "main", "main", refused},
        {"brisquel://localhost/index.html", "plugin:window|minimize", "main", "main", local_grant},
        {"brisquel://127.0.0.1/index.html", "plugin:window|minimize", "main", "main", refused},
        // Not granted, or not a key of the grant table.
        {www + "/", "plugin:window|maximize", "main", "main", refused},
        {www + "/", "plugin:window|title", "main", "main", refused},
        {www + "/", "plugin:window", "main", "main", refused},
        {www + "/", "plugin:windowclose", "main", "main", refused},
        {www + "/", "plugin:Window|close", "main", "main", refused},
        {www + "/", "plugin:window|Close", "main", "main", refused},
        {www + "/", "plugin:window|close ", "main", "main", refused},
        {www + "/", "plugin:window-state|filename", "main", "main", refused},
        // Labels: the window pattern "main" matches the whole label, case-sensitively; there are
        // no web-view patterns, so only the window label counts.
        {www + "/", "plugin:window|close", "Main", "Main", refused},
        {www + "/", "plugin:window|close", "main2", "main2", refused},
        {www + "/", "plugin:window|close", "mai", "mai", refused},
        {www + "/", "plugin:window|close", "", "", refused},
        {www + "/", "plugin:window|close", "main", "other", local_grant},
        {www + "/", "plugin:window|close", "other", "main", refused},
        {bare + "/", "plugin:window|close", "MAIN", "main", refused},
        // Application commands: unchecked from local content, checked (and refused) from remote.
        {www + "/", "PLUGIN:window|close", "main", "main", pass},
        {www + "/", "Plugin:window|close", "other", "other", pass},
        {bare + "/", "PLUGIN:window|close", "main", "main", refused},
        {"brisquel://localhost/", "greet", "main", "main", pass},
        {"https://evil.example/", "greet", "main", "main", refused},
        // The channel-fetch command is never checked.
        {www + "/", "plugin:__brisquel|channel_data", "main", "main", pass},
        {"https://evil.example/", "plugin:__brisquel|channel_data", "other", "other", pass},
        {"http://varnolux.com:8080/", "plugin:__brisquel|channel_data", "main", "main", pass},
        {www + "/", "plugin:__brisquel|channel_dat", "main", "main", refused},
    };
    for (const Case& c : cases) {
        const AccessDecision d = enforce(context().access, c.command, c.window, c.webview, origin_of(c.url));
        const std::string where = c.url + " " + c.command + " " + c.window + "/" + c.webview;
        // An empty expectation means refused. The refusal text has a fixed format, for example
        // "Command plugin:window|title not allowed by ACL", and no grants are returned.
        if (c.expected.empty()) {
            EXPECT_FALSE(d.granted) << where;
            EXPECT_EQ(d.refusal, "Command " + c.command + " not allowed by ACL") << where;
            EXPECT_TRUE(d.grants.empty()) << where;
        } else if (c.expected == pass) {
            EXPECT_TRUE(d.granted) << where;
            EXPECT_TRUE(d.grants.empty()) << where;
        } else {
            EXPECT_TRUE(d.granted) << where;
            EXPECT_EQ(describe(d.grants), c.expected) << where;
        }
    }
}

TEST(EnforceTest, AllSixCommandsFromBothAdmittedOrigins) {
    // Each of the six commands holds three grants in the order local, www host, bare host. Each
    // grant has the single window pattern "main", no web-view pattern and no scope.
    ASSERT_EQ(context().access.allowed_commands.size(), 6u);
    for (const auto& [command, grants] : context().access.allowed_commands) {
        EXPECT_EQ(describe(grants),
                  (std::vector<std::string>{"L", "https://www.varnolux.com", "https://varnolux.com"}));
        for (const CommandGrant& g : grants) {
            ASSERT_EQ(g.window_patterns.size(), 1u);
            EXPECT_EQ(g.window_patterns[0].text(), "main");
            EXPECT_TRUE(g.webview_patterns.empty());
            EXPECT_FALSE(g.scope.has_value());
        }
        for (const char* url : {"https://www.varnolux.com/", "https://varnolux.com/page"})
            EXPECT_TRUE(enforce(context().access, command, "main", "main", origin_of(url)).granted)
                << command << " " << url;
    }
    // The expected keys are in byte order, so iterating the table yields its commands sorted.
    const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const auto& [command, grants] : context().access.allowed_commands)
            k.push_back(command);
        return k;
    }();
    EXPECT_EQ(keys,
              (std::vector<std::string>{"plugin:window|close", "plugin:window|hide",
                                        "plugin:window|is_maximized", "plugin:window|minimize",
                                        "plugin:window|start_dragging", "plugin:window|toggle_maximize"}));
}

// Index 2 is the bare-host grant, following the local, www, bare order checked above. Equal
// pointers show that a returned copy shares the compiled URL pattern and does not compile it
// again.
TEST(EnforceTest, GrantCopiesShareTheCompiledPattern) {
    const auto grants = check_access(context().access, "plugin:window|close", "main", "main",
                                     origin_of("https://varnolux.com/"));
    ASSERT_TRUE(grants.has_value());
    ASSERT_EQ(grants->size(), 1u);
    const CommandGrant& original = context().access.allowed_commands.at("plugin:window|close")[2];
    EXPECT_EQ((*grants)[0].origin.pattern.get(), original.origin.pattern.get());
}

// A table built here, with a denied entry and the application-command switch on.
TEST(EnforceTest, DeniedCommandsAndTheApplicationCommandSwitch) {
    AccessControl access;
    const GlobPattern any = *GlobPattern::compile("*");
    const auto good = *UrlPattern::compile("https://good.example");
    const auto bad = *UrlPattern::compile("https://bad.example");
    const auto all_remote = *UrlPattern::compile("https://*.example");
    // Local content and every https host under the example domain are allowed "plugin:x|y",
    // including the host that the denied table then names.
    access.allowed_commands["plugin:x|y"] = {
        {OriginContext::local(), {any}, {}, std::nullopt},
        {OriginContext::remote(all_remote), {any}, {}, std::nullopt},
    };
    access.allowed_commands["greet"] = {{OriginContext::local(), {any}, {}, std::nullopt}};
    // A denied entry overrides a matching allowed one: the bad host matches all_remote yet is
    // refused below.
    access.denied_commands["plugin:x|y"] = {{OriginContext::remote(bad), {any}, {}, std::nullopt}};

    // With this base, app.example is classified as local, and the other example hosts are remote.
    const Url base = *Url::parse("https://app.example/");
    auto decide = [&](std::string_view command, const char* url) {
        return enforce(access, command, "w", "v", classify_origin(*Url::parse(url), base));
    };
    EXPECT_TRUE(decide("plugin:x|y", "https://app.example/").granted);
    EXPECT_TRUE(decide("plugin:x|y", "https://good.example/").granted);
    EXPECT_FALSE(decide("plugin:x|y", "https://bad.example/").granted);
    EXPECT_EQ(decide("plugin:x|y", "https://bad.example/").refusal, "Command plugin:x|y not allowed by ACL");

    // Switch off: an application command from local content passes unchecked.
    EXPECT_TRUE(decide("hello", "https://app.example/").granted);
    // With the switch on, an application command is looked up like any other. "hello" is missing
    // from the table and is refused. "greet" is granted locally with its single grant and refused
    // remotely, because it has no remote grant.
    access.check_application_commands = true;
    EXPECT_FALSE(decide("hello", "https://app.example/").granted);
    const AccessDecision greet = decide("greet", "https://app.example/");
    EXPECT_TRUE(greet.granted);
    EXPECT_EQ(greet.grants.size(), 1u);
    EXPECT_FALSE(decide("greet", "https://good.example/").granted);
}

// An origin nobody classified is neither local nor any remote page: it gets nothing, not even the
// unchecked pass of application commands that local content gets.
TEST(AccessCheckTest, UnclassifiedOriginGetsNothing) {
    const AccessControl& access = context().access;
    // A default-constructed Origin is neither local nor a remote URL.
    const Origin unclassified;
    EXPECT_FALSE(unclassified.is_local());
    for (const char* command : {"plugin:window|close", "plugin:window|minimize", "hello"}) {
        // check_access returns an empty optional. enforce returns the refusal_message text for the
        // same command, so both paths refuse the same way.
        EXPECT_FALSE(check_access(access, command, "main", "main", unclassified)) << command;
        const AccessDecision d = enforce(access, command, "main", "main", unclassified);
        EXPECT_FALSE(d.granted) << command;
        EXPECT_EQ(d.refusal, refusal_message(command));
    }
    // Only the channel-fetch command stays outside the check, whatever the origin.
    EXPECT_TRUE(enforce(access, channel_fetch_command, "main", "main", unclassified).granted);
}

TEST(AccessGuardTest, EnforcesUnderTheLockAndReadsLabelsThere) {
    AppContext ctx = *build_app_context(AssetStore{});
    // The guard takes the access table by move; the context is not used again afterwards.
    const AccessGuard guard(std::move(ctx.access));
    const Origin local = Origin::local();
    EXPECT_TRUE(guard.enforce("plugin:window|close", "main", "main", local).granted);
    int reads = 0;
    // enforce_with takes the labels from a callback instead of as arguments. The counter checks
    // that the callback runs exactly once for one decision.
    const AccessDecision d = guard.enforce_with(
        "plugin:window|hide",
        [&] {
            ++reads;
            return std::pair<std::string_view, std::string_view>{"main", "main"};
        },
        local);
    EXPECT_TRUE(d.granted);
    EXPECT_EQ(reads, 1);
    // read hands the callback the guarded table and returns the callback's result, here the six
    // allowed commands.
    EXPECT_EQ(guard.read([](const AccessControl& a) { return a.allowed_commands.size(); }), 6u);
}

TEST(GlobPatternTest, WholeSubjectCaseSensitive) {
    struct Case {
        const char* pattern;
        const char* subject;
        bool matches;
    };
    // Patterns match the whole subject and are case-sensitive. "*" matches any run of characters,
    // including an empty one, and "?" matches exactly one character.
    const Case cases[] = {
        {"main", "main", true},   {"main", "Main", false},  {"main", "main2", false},
        {"main", "xmain", false}, {"main", "", false},      {"*", "", true},
        {"*", "anything", true},  {"ma*", "main", true},    {"ma*", "xma", false},
        {"*in", "main", true},    {"m?in", "main", true},   {"m?in", "mian", false},
        {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false},
    };
    for (const Case& c : cases) {
        const GlobPattern p = *GlobPattern::compile(c.pattern);
        EXPECT_EQ(p.matches(c.subject), c.matches) << c.pattern << " ~ " << c.subject;
        // A copied pattern must match exactly as the original does.
        const GlobPattern copy = p;
        EXPECT_EQ(copy.matches(c.subject), c.matches) << "copy of " << c.pattern;
    }
    // A 1002-character subject checks that "*" still finds the final "b" and still refuses the
    // missing "c".
    const std::string long_subject = "a" + std::string(1000, 'x') + "b";
    EXPECT_TRUE(GlobPattern::compile("a*b")->matches(long_subject));
    EXPECT_FALSE(GlobPattern::compile("a*c")->matches(long_subject));
    // A view into a longer text is matched on its own bytes only.
    EXPECT_TRUE(GlobPattern::compile("m*n")->matches(std::string_view("main2").substr(0, 4)));
    EXPECT_TRUE(GlobPattern::compile("main")->matches(std::string_view("main2").substr(0, 4)));
}

} // namespace
} // namespace brisquel::config
