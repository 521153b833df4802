#pragma once
// A one-shot reply channel between a query's poster and the GUI event loop. The loop holds the
// sending end; dropping it unanswered wakes the waiting side with "failed to receive message from
// webview". The waiting side blocks with no time limit.

#include "shell/loop_errors.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace brisquel::shell {

namespace detail {
template <typename T> struct ReplyState {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    bool closed = false; // answered or dropped
};
} // namespace detail

template <typename T> class ReplySender {
  public:
    explicit ReplySender(std::shared_ptr<detail::ReplyState<T>> state) : m_state(std::move(state)) {}
    ReplySender(ReplySender&&) noexcept = default;
    ReplySender& operator=(ReplySender&& other) noexcept {
        if (this != &other) {
            close({});
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    ReplySender(const ReplySender&) = delete;
    ReplySender& operator=(const ReplySender&) = delete;
    ~ReplySender() { close({}); }

    void send(T value) { close(std::move(value)); }

  private:
    void close(std::optional<T> value) {
        if (!m_state)
            return;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->value = std::move(value);
            m_state->closed = true;
        }
        m_state->ready.notify_all();
        m_state.reset();
    }

    std::shared_ptr<detail::ReplyState<T>> m_state;
};

template <typename T> class ReplyReceiver {
  public:
    explicit ReplyReceiver(std::shared_ptr<detail::ReplyState<T>> state) : m_state(std::move(state)) {}

    // Blocks until the answer arrives or the sending end is dropped.
    [[nodiscard]] Result<T> wait() {
        std::unique_lock lock(m_state->mutex);
        m_state->ready.wait(lock, [&] { return m_state->closed; });
        if (!m_state->value)
            return std::unexpected(receive_failed());
        return std::move(*m_state->value);
    }

  private:
    std::shared_ptr<detail::ReplyState<T>> m_state;
};

template <typename T> std::pair<ReplySender<T>, ReplyReceiver<T>> make_reply_channel() {
    auto state = std::make_shared<detail::ReplyState<T>>();
    return {ReplySender<T>(state), ReplyReceiver<T>(state)};
}

} // namespace brisquel::shell
