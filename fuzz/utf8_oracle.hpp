#pragma once
// Whether a text is valid UTF-8, decided by nlohmann's strict serialiser, which throws on any
// malformed sequence, surrogate or overlong form: an oracle independent of the code under test.

#include <nlohmann/json.hpp>

#include <string>

inline bool valid_utf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}
