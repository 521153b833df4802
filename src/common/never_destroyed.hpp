#pragma once
// A static object that exit never destroys, for objects that threads still use while the process
// exits: std::exit runs the destructors of statics while other threads go on, and one of them
// touching a destroyed object touches freed memory. What the object owns stays reachable from
// static storage, so the leak checker does not count it as lost.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace brisquel {

template <typename T> class NeverDestroyed {
  public:
    template <typename... Args> explicit NeverDestroyed(Args&&... args) {
        std::construct_at(reinterpret_cast<T*>(m_storage), std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;
    // Trivial, so exit has nothing to run for it.
    ~NeverDestroyed() = default;

    T& get() { return *pointer(); }
    const T& get() const { return *std::launder(reinterpret_cast<const T*>(m_storage)); }

  private:
    T* pointer() { return std::launder(reinterpret_cast<T*>(m_storage)); }

    alignas(T) std::byte m_storage[sizeof(T)];
};

} // namespace brisquel
