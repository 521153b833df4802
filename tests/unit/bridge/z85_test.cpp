#include "bridge/z85.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace brisquel::bridge {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
    const std::array<std::uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    auto text = z85_encode(bytes);
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(*text, "HelloWorld");
}

TEST(Z85, EncodesTheExtremesOfAGroup) {
    // A zero group is five times the first character; the largest group value, 0xFFFFFFFF, lies
    // just below 85^5 and so starts with one of the last characters of the alphabet.
    const std::array<std::uint8_t, 8> bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    auto text = z85_encode(bytes);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "00000%nSc0");
}

TEST(Z85, RefusesALengthThatIsNotAMultipleOfFour) {
    const std::vector<std::uint8_t> bytes(5, 0);
    EXPECT_FALSE(z85_encode(bytes));
    EXPECT_EQ(z85_encode(std::span<const std::uint8_t>{}).value_or("x"), "");
}

} // namespace
} // namespace brisquel::bridge
