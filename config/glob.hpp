#pragma once
// A glob ("*" any run, "?" one character) compiled once from its text. Matching is on the whole
// subject, byte for byte and case-sensitive, and allocates nothing.

#include "common/error.hpp"

#include <memory>
#include <string>
#include <string_view>

typedef struct _GPatternSpec GPatternSpec;

namespace brisquel::config {

class GlobPattern {
  public:
    [[nodiscard]] static Result<GlobPattern> compile(std::string_view text);

    GlobPattern() = default;
    GlobPattern(const GlobPattern& other);
    GlobPattern& operator=(const GlobPattern& other);
    GlobPattern(GlobPattern&&) noexcept = default;
    GlobPattern& operator=(GlobPattern&&) noexcept = default;

    bool matches(std::string_view subject) const;
    const std::string& text() const { return m_text; }
    bool operator==(const GlobPattern& other) const { return m_text == other.m_text; }

  private:
    struct SpecFree {
        void operator()(GPatternSpec* spec) const;
    };

    std::string m_text;
    std::unique_ptr<GPatternSpec, SpecFree> m_spec;
};

} // namespace brisquel::config
