#include "config/glob.hpp"

#include <glib.h>

#include <array>
#include <cstring>

namespace brisquel::config {

void GlobPattern::SpecFree::operator()(GPatternSpec* spec) const {
    g_pattern_spec_free(spec);
}

Result<GlobPattern> GlobPattern::compile(std::string_view text) {
    GlobPattern p;
    p.m_text = std::string(text);
    if (p.m_text.find('\0') != std::string::npos)
        return fail(ErrorKind::Parse, "glob pattern holds a NUL character");
    // Texts without wildcards compare directly; a lone "*" matches anything. Neither needs the
    // matcher, which keeps their matches free of copies.
    if (p.m_text != "*" && p.m_text.find_first_of("*?") != std::string::npos)
        p.m_spec.reset(g_pattern_spec_new(p.m_text.c_str()));
    return p;
}

GlobPattern::GlobPattern(const GlobPattern& other)
    : m_text(other.m_text), m_spec(other.m_spec ? g_pattern_spec_copy(other.m_spec.get()) : nullptr) {}

GlobPattern& GlobPattern::operator=(const GlobPattern& other) {
    if (this != &other)
        *this = GlobPattern(other);
    return *this;
}

bool GlobPattern::matches(std::string_view subject) const {
    if (!m_spec)
        return m_text == "*" || subject == m_text;
    // The matcher wants a NUL-terminated subject; short ones are terminated on the stack.
    std::array<char, 512> buffer;
    if (subject.size() < buffer.size()) {
        std::memcpy(buffer.data(), subject.data(), subject.size());
        buffer[subject.size()] = '\0';
        return g_pattern_spec_match(m_spec.get(), subject.size(), buffer.data(), nullptr);
    }
    const std::string copy(subject);
    return g_pattern_spec_match(m_spec.get(), copy.size(), copy.c_str(), nullptr);
}

} // namespace brisquel::config
