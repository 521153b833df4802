/*
 * Tests the helpers that turn this process's own launch into text for forwarding. carried_argument
 * escapes an argument only when it is not valid UTF-8. split_argument_list cuts a NUL-separated
 * list. process_arguments reads this process's arguments. forwarded_working_directory reports the
 * current directory, or empty when it cannot be given as text. The WorkingDirectory fixture moves
 * into a scratch directory and restores the earlier directory before deleting the scratch one.
 */
#include "components/single_instance_args.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace brisquel::components {
namespace {

// Reverses the escaped form: every "%XX" back to its byte.
std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' is decoded only when two hex digits follow it inside the text; otherwise it is
        // copied as it stands. For example, "50%25%FF" gives "50%" followed by the byte 0xFF.
        if (text[i] == '%' && i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) &&
            g_ascii_isxdigit(text[i + 2])) {
            out +=
                static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 + g_ascii_xdigit_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

TEST(CarriedArgument, KeepsTextAndEscapesOnlyWhatIsNotUtf8) {
    struct Case {
        std::string bytes;
        std::string carried;
    };
    // Valid UTF-8 comes back untouched, '%' included. Otherwise each byte that breaks UTF-8
    // becomes %XX in upper-case hex, and each '%' becomes %25, so the result can be reversed.
    // Valid sequences inside such an argument are kept as they are.
    const Case cases[] = {
        {"", ""},
        {"--flag=100%", "--flag=100%"}, // valid text is never touched, "%" included
        {"k\xc3\xb6ln \xe2\x82\xac", "k\xc3\xb6ln \xe2\x82\xac"},
        {"\xff", "%FF"},
        {"a\xfe"
         "b",
         "a%FEb"},
        {"50%\xff", "50%25%FF"},         // "%" escaped once the argument needs escaping at all
        {"\xc3", "%C3"},                 // a sequence cut short
        {"\xc3\xb6\xc3", "\xc3\xb6%C3"}, // valid part kept, the cut-off lead byte escaped
        {"\xe2\x82", "%E2%82"},
        {"\xed\xa0\x80", "%ED%A0%80"}, // an encoded surrogate is not UTF-8
        {"\xc0\xaf", "%C0%AF"},        // an overlong form is not UTF-8
    };
    for (const auto& c : cases) {
        const std::string carried = carried_argument(c.bytes);
        EXPECT_EQ(carried, c.carried);
        EXPECT_TRUE(g_utf8_validate(carried.data(), static_cast<gssize>(carried.size()), nullptr)) << carried;
        // Only escaped results are reversed, because untouched text may hold "%XX" sequences that
        // unescape would decode wrongly.
        if (carried != c.bytes) {
            EXPECT_EQ(unescape(carried), c.bytes) << "not reversible: " << carried;
        }
    }
}

TEST(SplitArgumentList, KeepsEmptyArgumentsAndOrder) {
    using V = std::vector<std::string>;
    // Arguments end with NUL, and the explicit lengths keep the embedded NULs that a C string
    // would stop at. Two NULs in a row give an empty argument.
    EXPECT_EQ(split_argument_list(std::string_view("/usr/bin/Brisquel\0", 18)), V({"/usr/bin/Brisquel"}));
    EXPECT_EQ(split_argument_list(std::string_view("prog\0\0b\0", 8)), V({"prog", "", "b"}));
    // A list whose last argument lost its terminator still yields it.
    EXPECT_EQ(split_argument_list(std::string_view("prog\0tail", 9)), V({"prog", "tail"}));
    // Empty input gives no arguments at all, not a single empty one.
    EXPECT_EQ(split_argument_list(""), V{});
}

TEST(ProcessArguments, StartsWithArgumentZero) {
    auto arguments = process_arguments();
    ASSERT_TRUE(arguments) << arguments.error().message;
    ASSERT_FALSE(arguments->empty());
    // Argument zero is the path of this test binary, so only its file name is compared.
    EXPECT_EQ(std::filesystem::path(arguments->front()).filename(), "single_instance_args_test");
}

class WorkingDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        // The process id keeps this scratch directory apart from other runs of the test at the
        // same time.
        m_scratch = std::filesystem::temp_directory_path() / ("brisquel-cwd-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_scratch);
    }
    void TearDown() override {
        // The earlier directory is restored first, so the process is not left inside a directory
        // that is about to be deleted.
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_scratch);
    }
    std::filesystem::path m_previous;
    std::filesystem::path m_scratch;
};

TEST_F(WorkingDirectory, ForwardsTheDirectoryAsText) {
    // Longer than the first buffer the lookup tries.
    const auto dir = m_scratch / "k\xc3\xb6ln" / std::string(200, 'a') / std::string(200, 'b');
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    // canonical resolves the directory as the process sees it, for example through symbolic links
    // in the temp path, which is the form the lookup returns.
    EXPECT_EQ(forwarded_working_directory(), std::filesystem::canonical(dir).string());
}

TEST_F(WorkingDirectory, ForwardsEmptyWhenRemovedOrNotUtf8) {
    const auto removed = m_scratch / "removed";
    std::filesystem::create_directory(removed);
    std::filesystem::current_path(removed);
    // The process is still in the removed directory, which no longer has a path, so the expected
    // result is empty.
    std::filesystem::remove(removed);
    EXPECT_EQ(forwarded_working_directory(), "");

    const auto not_utf8 = m_scratch / "\xff\xfe";
    std::filesystem::create_directory(not_utf8);
    std::filesystem::current_path(not_utf8);
    // A name that is not UTF-8 is forwarded as empty rather than escaped.
    EXPECT_EQ(forwarded_working_directory(), "");
}

} // namespace
} // namespace brisquel::components
