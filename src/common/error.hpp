#pragma once
// A failure as a value: a kind plus a message. Fallible functions return Result<T>.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

typedef struct _GError GError;

namespace brisquel {

enum class ErrorKind {
    Io,          // operating-system call failed
    Runtime,     // the event loop could not take or answer a request
    Parse,       // a text did not parse
    InvalidArgs, // a command argument was missing or of the wrong type
    NotFound,    // a window, command or component does not exist
    Refused,     // the access check refused a command
    Glib,        // a GLib/GTK/WebKit call reported a GError
    Other,
};

struct Error {
    ErrorKind kind = ErrorKind::Other;
    std::string message;

    Error() = default;
    Error(ErrorKind k, std::string msg) : kind(k), message(std::move(msg)) {}

    // "<call>: <strerror(errno)>", read from the current errno.
    [[nodiscard]] static Error from_errno(std::string_view call);
    [[nodiscard]] static Error from_errno(std::string_view call, int errnum);
    // The GError's message (or a fixed text when it is null).
    [[nodiscard]] static Error from_gerror(const GError* error);
};

template <typename T = void> using Result = std::expected<T, Error>;

[[nodiscard]] inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
    return std::unexpected<Error>(Error{kind, std::move(message)});
}

} // namespace brisquel

// Propagates the error of a Result-returning expression; yields its value otherwise.
#define BRISQUEL_TRY(expr)                                                                                   \
    ({                                                                                                       \
        auto _brisquel_result = (expr);                                                                      \
        if (!_brisquel_result) [[unlikely]]                                                                  \
            return std::unexpected(std::move(_brisquel_result).error());                                     \
        std::move(_brisquel_result).value();                                                                 \
    })

// Same for Result<void>.
#define BRISQUEL_TRY_VOID(expr)                                                                              \
    do {                                                                                                     \
        auto _brisquel_result = (expr);                                                                      \
        if (!_brisquel_result) [[unlikely]]                                                                  \
            return std::unexpected(std::move(_brisquel_result).error());                                     \
    } while (0)
