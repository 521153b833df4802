/*
 * Supplies kernel randomness for the invocation key. RandomSource picks a source once: getrandom,
 * looked up by name at run time, or /dev/urandom opened after a wait on /dev/random. fill_with
 * repeats the chosen call until the span is full. make_invocation_key fills 16 bytes and
 * Z85-encodes them. The process-wide source is a function-local static over the real system calls.
 */
#include "bridge/invocation_key.hpp"

#include "bridge/z85.hpp"

#include <array>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace brisquel::bridge {

namespace {

class SystemRandom final : public RandomSystem {
  public:
    Getrandom lookup_getrandom() override {
        using Fn = ssize_t (*)(void*, std::size_t, unsigned int);
        // RTLD_DEFAULT searches the already-loaded global symbols; the result is null when no
        // getrandom is present.
        auto* fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "getrandom"));
        if (fn == nullptr)
            return {};
        // With flags 0 getrandom reads the urandom pool, waiting only until that pool is
        // initialised.
        return [fn](void* buffer, std::size_t length) { return fn(buffer, length, 0); };
    }

    Result<int> open_device() override {
        // /dev/urandom never blocks, even before the kernel pool is seeded; waiting for
        // /dev/random to become readable makes sure it has been.
        const int random_fd = ::open("/dev/random", O_RDONLY | O_CLOEXEC);
        if (random_fd < 0)
            return std::unexpected(Error::from_errno("open /dev/random"));
        pollfd pfd{random_fd, POLLIN, 0};
        int polled;
        do {
            // A timeout of -1 waits indefinitely; a signal interruption restarts the wait.
            polled = ::poll(&pfd, 1, -1);
        } while (polled < 0 && errno == EINTR);
        // Saved before close, which may overwrite errno.
        const int poll_errno = errno;
        ::close(random_fd);
        if (polled < 0)
            return std::unexpected(Error::from_errno("poll /dev/random", poll_errno));
        const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::unexpected(Error::from_errno("open /dev/urandom"));
        return fd;
    }

    ssize_t read(int fd, void* buffer, std::size_t length) override { return ::read(fd, buffer, length); }
};

} // namespace

std::unique_ptr<RandomSystem> make_system_random() { return std::make_unique<SystemRandom>(); }

RandomSource::RandomSource(std::unique_ptr<RandomSystem> system) : m_system(std::move(system)) {}

RandomSource& RandomSource::process() {
    // The device descriptor, once opened, stays open for the life of the process.
    static RandomSource source(make_system_random());
    return source;
}

Result<int> RandomSource::device() {
    std::lock_guard lock(m_device_mutex);
    // The device opens lazily under the mutex; a failure leaves m_device_fd at -1, so a later call
    // tries again.
    if (m_device_fd < 0)
        m_device_fd = BRISQUEL_TRY(m_system->open_device());
    return m_device_fd;
}

Result<> RandomSource::fill_with(const std::function<ssize_t(std::uint8_t*, std::size_t)>& call,
                                 std::span<std::uint8_t> out, std::string_view call_name) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const std::size_t wanted = out.size() - filled;
        // Cleared so that a failing call which sets no errno is not taken as a stale EINTR.
        errno = 0;
        const ssize_t got = call(out.data() + filled, wanted);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(Error::from_errno(call_name));
        }
        if (got == 0)
            return fail(ErrorKind::Io, std::string(call_name) + ": returned no bytes");
        // Without this check, `filled` could pass the end of the span.
        if (static_cast<std::size_t>(got) > wanted)
            return fail(ErrorKind::Io, std::string(call_name) + ": returned more bytes than requested");
        // Example: a 16-byte fill answered with 10 and then 6 bytes finishes in two calls.
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

Result<> RandomSource::fill(std::span<std::uint8_t> out) {
    // call_once makes concurrent first fills wait for the single probe.
    std::call_once(m_choice_once, [this] {
        auto getrandom = m_system->lookup_getrandom();
        if (!getrandom)
            return;
        std::uint8_t probe = 0;
        errno = 0;
        // Only EPERM or ENOSYS reject getrandom; success or any other error keeps it.
        if (getrandom(&probe, 0) < 0 && (errno == EPERM || errno == ENOSYS))
            return;
        m_getrandom = std::move(getrandom);
    });
    if (m_getrandom)
        return fill_with([this](std::uint8_t* buffer, std::size_t length) { return m_getrandom(buffer, length); },
                         out, "getrandom");
    const int fd = BRISQUEL_TRY(device());
    return fill_with(
        [this, fd](std::uint8_t* buffer, std::size_t length) { return m_system->read(fd, buffer, length); }, out,
        "read /dev/urandom");
}

Result<std::string> make_invocation_key(RandomSource& source) {
    std::array<std::uint8_t, invocation_key_bytes> bytes{};
    // Z85 turns each 4 bytes into 5 characters, so the 16 bytes become 20 characters.
    BRISQUEL_TRY_VOID(source.fill(bytes));
    return z85_encode(bytes);
}

Result<std::string> make_invocation_key() { return make_invocation_key(RandomSource::process()); }

} // namespace brisquel::bridge
