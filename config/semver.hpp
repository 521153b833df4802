#pragma once
// Semantic Versioning 2.0.0 versions and their strict parser.

#include "common/error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace brisquel::config {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;    // dot-separated identifiers after "-", empty when none
    std::string build_metadata; // dot-separated identifiers after "+", empty when none

    // The whole text must be a version: "1.0.0", "1.2.3-rc.1+build.5". Numeric parts and numeric
    // pre-release identifiers may not have leading zeros; nothing may follow.
    [[nodiscard]] static Result<SemVer> parse(std::string_view text);

    bool is_pre_release() const { return !pre_release.empty(); }
    bool has_build_metadata() const { return !build_metadata.empty(); }
    std::string to_string() const;
    bool operator==(const SemVer&) const = default;
};

} // namespace brisquel::config
