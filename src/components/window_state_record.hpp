#pragma once
// The geometry record of one window as the window-state file keeps it, the bits that select which
// of its aspects are saved and restored, and the map of records by window key.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace brisquel::components {

struct SavedWindowState {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t prev_x = 0;
    std::int32_t prev_y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    bool operator==(const SavedWindowState&) const = default;
    // A record equal to the default one stands for "no saved geometry".
    bool is_default() const { return *this == SavedWindowState{}; }
};

// The record's fields as the file has them: each key with its member, in the order of the file's
// keys and of its array form. The reader and the writer both follow this one table.
using SavedStateMember = std::variant<std::uint32_t SavedWindowState::*, std::int32_t SavedWindowState::*,
                                      bool SavedWindowState::*>;
struct SavedStateField {
    std::string_view key;
    SavedStateMember member;
};
inline constexpr std::array<SavedStateField, 10> saved_state_fields{{
    {"width", &SavedWindowState::width},
    {"height", &SavedWindowState::height},
    {"x", &SavedWindowState::x},
    {"y", &SavedWindowState::y},
    {"prev_x", &SavedWindowState::prev_x},
    {"prev_y", &SavedWindowState::prev_y},
    {"maximized", &SavedWindowState::maximized},
    {"visible", &SavedWindowState::visible},
    {"decorated", &SavedWindowState::decorated},
    {"fullscreen", &SavedWindowState::fullscreen},
}};

// Which aspects of a window's geometry are recorded and restored.
struct GeometryFlags {
    static constexpr std::uint32_t size = 1;
    static constexpr std::uint32_t position = 2;
    static constexpr std::uint32_t maximized = 4;
    static constexpr std::uint32_t visible = 8;
    static constexpr std::uint32_t decorations = 16;
    static constexpr std::uint32_t fullscreen = 32;
    static constexpr std::uint32_t all = 63;

    std::uint32_t bits = all;

    constexpr bool has(std::uint32_t bit) const { return (bits & bit) != 0; }
    constexpr bool has_any(std::uint32_t mask) const { return (bits & mask) != 0; }
    // Bits above the six aspects make a caller's value invalid.
    constexpr bool valid() const { return (bits & ~all) == 0; }
};

// Records by window key. Nothing depends on the order of its entries.
using SavedStateMap = std::unordered_map<std::string, SavedWindowState>;

} // namespace brisquel::components
