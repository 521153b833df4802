/*
 * Tests make_invocation_key and RandomSource. A key is invocation_key_bytes random bytes encoded
 * as Z85. The bytes come from getrandom unless it is missing or a zero-length probe call fails
 * with EPERM or ENOSYS; otherwise they come from a device that is opened once and kept. FakeSystem
 * implements RandomSystem with scripted Step queues for getrandom and read, counts calls and
 * opens, and numbers every byte it delivers in order, so a successful key equals the Z85 encoding
 * of 0, 1, 2 and so on. Tests cover retries on EINTR and short reads, failure on zero, oversized
 * or erroring answers, and opening the device under concurrency.
 */
#include "bridge/invocation_key.hpp"

#include "bridge/z85.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <numeric>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brisquel::bridge {
namespace {

// The 85 characters a Z85 key may contain, used only to check the shape of real keys.
constexpr std::string_view z85_alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// One scripted answer of a getrandom or read call: `bytes` bytes delivered, or -1 with `err`.
// A step may claim more bytes than were asked for; the fake then reports that count as the
// kernel would never do.
struct Step {
    ssize_t bytes;
    // Read only when bytes is negative.
    int err = 0;
};

// Serves bytes 0, 1, 2, ... in order, so the key that results is predictable.
class FakeSystem final : public RandomSystem {
  public:
    // When false, lookup_getrandom returns an empty function, as if the C library lacked
    // getrandom.
    bool has_getrandom = true;
    int probe_errno = 0; // the zero-length probe fails with this when set
    std::deque<Step> getrandom_steps;
    std::deque<Step> read_steps;
    // Atomic because the concurrency test opens from several threads.
    std::atomic<int> opens = 0;
    bool open_fails = false;
    // Counts only calls of nonzero length, so the probe is never counted.
    int getrandom_calls = 0;

    Getrandom lookup_getrandom() override {
        if (!has_getrandom)
            return {};
        return [this](void* buffer, std::size_t length) -> ssize_t {
            // A zero-length call is the probe: it returns 0, or -1 with errno set to probe_errno.
            if (length == 0) {
                errno = probe_errno;
                return probe_errno != 0 ? -1 : 0;
            }
            ++getrandom_calls;
            return serve(getrandom_steps, buffer, length);
        };
    }
    Result<int> open_device() override {
        ++opens;
        if (open_fails)
            return fail(ErrorKind::Io, "open /dev/urandom: No such file or directory");
        // A fixed descriptor, which read checks on every call.
        return 42;
    }
    ssize_t read(int fd, void* buffer, std::size_t length) override {
        EXPECT_EQ(fd, 42);
        return serve(read_steps, buffer, length);
    }

  private:
    ssize_t serve(std::deque<Step>& steps, void* buffer, std::size_t length) {
        Step step{static_cast<ssize_t>(length)}; // unscripted calls deliver everything asked
        if (!steps.empty()) {
            step = steps.front();
            steps.pop_front();
        }
        if (step.bytes < 0) {
            errno = step.err;
            return -1;
        }
        auto* out = static_cast<std::uint8_t*>(buffer);
        // At most min(length, step.bytes) bytes are written, but step.bytes is returned, so an
        // oversized claim reaches the caller without overrunning the buffer.
        for (std::size_t i = 0; i < std::min<std::size_t>(length, static_cast<std::size_t>(step.bytes)); ++i)
            out[i] = m_next++;
        return step.bytes;
    }
    // One counter shared by getrandom and read; as a uint8_t it wraps after 255.
    std::uint8_t m_next = 0;
};

// The key expected from a fresh FakeSystem: bytes 0 to invocation_key_bytes - 1, Z85-encoded.
std::string key_of_counting_bytes() {
    std::vector<std::uint8_t> bytes(invocation_key_bytes);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return z85_encode(bytes).value();
}

// Uses the real system source: every key must have the fixed length, use only Z85 characters, and
// differ from the next.
TEST(InvocationKey, ProcessKeysHaveTheZ85ShapeAndDiffer) {
    auto first = make_invocation_key();
    auto second = make_invocation_key();
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(second) << second.error().message;
    for (const auto& key : {*first, *second}) {
        EXPECT_EQ(key.size(), invocation_key_length);
        EXPECT_EQ(key.find_first_not_of(z85_alphabet), std::string::npos) << key;
    }
    EXPECT_NE(*first, *second);
}

TEST(InvocationKey, GetrandomIsRepeatedOnEintrAndAfterShortReads) {
    auto fake = std::make_unique<FakeSystem>();
    // The script delivers 5 and then 11 bytes, with EINTR before and between. Five counted calls
    // and a matching key show a key takes exactly 16 bytes, and that each EINTR is retried.
    fake->getrandom_steps = {{-1, EINTR}, {5}, {-1, EINTR}, {-1, EINTR}, {11}};
    auto* system = fake.get();
    RandomSource source(std::move(fake));
    auto key = make_invocation_key(source);
    ASSERT_TRUE(key) << key.error().message;
    EXPECT_EQ(*key, key_of_counting_bytes());
    EXPECT_EQ(system->getrandom_calls, 5);
    EXPECT_EQ(system->opens, 0);
}

TEST(InvocationKey, FallsBackToTheDeviceWhenGetrandomIsUnusable) {
    struct Case {
        const char* name;
        bool has_getrandom;
        int probe_errno;
    };
    for (const Case c : {Case{"missing from libc", false, 0}, Case{"probe EPERM", true, EPERM},
                         Case{"probe ENOSYS", true, ENOSYS}}) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_unique<FakeSystem>();
        fake->has_getrandom = c.has_getrandom;
        fake->probe_errno = c.probe_errno;
        // The first key takes the single 16-byte read after an EINTR. The second key gets 3 and
        // then 13 bytes, which are bytes 16 to 31, so it differs.
        fake->read_steps = {{-1, EINTR}, {16}, {3}, {-1, EINTR}, {13}};
        auto* system = fake.get();
        RandomSource source(std::move(fake));
        auto first = make_invocation_key(source);
        auto second = make_invocation_key(source);
        ASSERT_TRUE(first) << first.error().message;
        ASSERT_TRUE(second) << second.error().message;
        EXPECT_EQ(*first, key_of_counting_bytes());
        EXPECT_NE(*first, *second);
        EXPECT_EQ(system->getrandom_calls, 0);
        EXPECT_EQ(system->opens, 1) << "the device is opened once and kept";
    }
}

// Only EPERM and ENOSYS from the probe cause the fallback; EFAULT leaves getrandom in use.
TEST(InvocationKey, AProbeFailingWithAnotherErrorKeepsGetrandom) {
    auto fake = std::make_unique<FakeSystem>();
    fake->probe_errno = EFAULT;
    auto* system = fake.get();
    RandomSource source(std::move(fake));
    ASSERT_TRUE(make_invocation_key(source));
    EXPECT_GT(system->getrandom_calls, 0);
    EXPECT_EQ(system->opens, 0);
}

TEST(InvocationKey, BadAnswersFailTheWholeKey) {
    struct Case {
        const char* name;
        bool use_device;
        std::deque<Step> steps;
    };
    // {4},{0} fails on a zero after partial progress; {17} claims more than the 16 asked; {8},{9}
    // claims 9 when only 8 remain.
    const std::vector<Case> cases{
        {"getrandom returns 0", false, {{4}, {0}}},
        {"getrandom returns more than asked", false, {{17}}},
        {"getrandom fails with EIO", false, {{-1, EIO}}},
        {"read returns 0", true, {{0}}},
        {"read returns more than asked", true, {{8}, {9}}},
        {"read fails with EAGAIN", true, {{-1, EAGAIN}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_unique<FakeSystem>();
        fake->has_getrandom = !c.use_device;
        (c.use_device ? fake->read_steps : fake->getrandom_steps) = c.steps;
        RandomSource source(std::move(fake));
        EXPECT_FALSE(make_invocation_key(source));
    }
}

// A failed open is not remembered, so the next key opens the device again, for two opens in all.
TEST(InvocationKey, ADeviceThatCannotBeOpenedFailsAndIsTriedAgainLater) {
    auto fake = std::make_unique<FakeSystem>();
    fake->has_getrandom = false;
    fake->open_fails = true;
    auto* system = fake.get();
    RandomSource source(std::move(fake));
    auto failed = make_invocation_key(source);
    ASSERT_FALSE(failed);
    // The error text carries the device path from open_device.
    EXPECT_NE(failed.error().message.find("/dev/urandom"), std::string::npos);
    system->open_fails = false;
    EXPECT_TRUE(make_invocation_key(source));
    EXPECT_EQ(system->opens, 2);
}

TEST(InvocationKey, ConcurrentFirstUsersOpenTheDeviceOnce) {
    auto fake = std::make_unique<FakeSystem>();
    fake->has_getrandom = false;
    auto* system = fake.get();
    // The fake's byte counter is not thread-safe, so only the opening is raced here: each thread
    // asks for zero bytes, which still needs the device.
    RandomSource source(std::move(fake));
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // fill with an empty span must still succeed on every thread.
            if (!source.fill({}))
                ++failures;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(system->opens, 1);
}

// Checks make_system_random directly: the device has FD_CLOEXEC set and a 16-byte read returns all
// 16.
TEST(InvocationKey, TheRealDeviceIsOpenedCloseOnExecAndGivesBytes) {
    auto system = make_system_random();
    auto fd = system->open_device();
    ASSERT_TRUE(fd) << fd.error().message;
    EXPECT_TRUE(::fcntl(*fd, F_GETFD) & FD_CLOEXEC);
    std::array<std::uint8_t, 16> bytes{};
    EXPECT_EQ(system->read(*fd, bytes.data(), bytes.size()), 16);
    ::close(*fd);
}

} // namespace
} // namespace brisquel::bridge
