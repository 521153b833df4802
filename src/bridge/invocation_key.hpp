#pragma once
// The per-process secret that every page request must carry: 16 bytes of kernel randomness,
// Z85-encoded to 20 characters. It is kept only in memory and never logged.

#include "common/error.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <sys/types.h>

namespace brisquel::bridge {

inline constexpr std::size_t invocation_key_bytes = 16;
inline constexpr std::size_t invocation_key_length = 20;

// The operating-system calls behind RandomSource. Each call reports failure the way the system
// call does: -1 with errno set.
class RandomSystem {
  public:
    // getrandom(buffer, length, 0).
    using Getrandom = std::function<ssize_t(void* buffer, std::size_t length)>;

    virtual ~RandomSystem() = default;
    // The C library's getrandom, looked up by name; empty when the library has none.
    virtual Getrandom lookup_getrandom() = 0;
    // Waits without a time-out until /dev/random is readable, then opens /dev/urandom with
    // close-on-exec and returns its descriptor.
    virtual Result<int> open_device() = 0;
    virtual ssize_t read(int fd, void* buffer, std::size_t length) = 0;
};

// The real calls: dlsym for getrandom, poll on /dev/random, open and read.
std::unique_ptr<RandomSystem> make_system_random();

// Kernel randomness with a one-time choice of source: getrandom when the C library has it and a
// zero-length probe does not fail with EPERM or ENOSYS, /dev/urandom otherwise. The choice and the
// opened device are made once, safely against concurrent first use; the device stays open.
class RandomSource {
  public:
    explicit RandomSource(std::unique_ptr<RandomSystem> system);
    RandomSource(const RandomSource&) = delete;
    RandomSource& operator=(const RandomSource&) = delete;

    // Fills `out` completely; EINTR repeats the call, every other failure (including a call that
    // returns 0 bytes or more than asked for) fails the whole fill.
    [[nodiscard]] Result<> fill(std::span<std::uint8_t> out);

    // The process-wide source over the real system calls.
    static RandomSource& process();

  private:
    [[nodiscard]] Result<int> device();
    [[nodiscard]] Result<> fill_with(const std::function<ssize_t(std::uint8_t*, std::size_t)>& call,
                                     std::span<std::uint8_t> out, std::string_view call_name);

    std::unique_ptr<RandomSystem> m_system;
    std::once_flag m_choice_once;
    RandomSystem::Getrandom m_getrandom; // empty: use the device
    std::mutex m_device_mutex;
    int m_device_fd = -1;
};

// A fresh key from the process-wide random source.
[[nodiscard]] Result<std::string> make_invocation_key();
// A fresh key from `source`.
[[nodiscard]] Result<std::string> make_invocation_key(RandomSource& source);

} // namespace brisquel::bridge
