#pragma once
// Ownership of GLib/GObject resources.
//
// GObjectPtr<T> owns one strong reference to a GObject: adopt() takes over a reference the caller
// already holds (a "transfer full" return), ref() adds one. Move-only; release() hands the
// reference back, reset() drops it.
//
// GPtr<T, Free> is a unique_ptr for boxed and plain GLib allocations (g_free, g_bytes_unref, ...).

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <utility>

namespace brisquel {

template <typename T> class GObjectPtr {
  public:
    GObjectPtr() = default;
    GObjectPtr(std::nullptr_t) {}
    ~GObjectPtr() { reset(); }

    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    GObjectPtr(GObjectPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.m_ptr, nullptr));
        return *this;
    }

    // Takes over a reference that the caller owns (floating references are sunk).
    [[nodiscard]] static GObjectPtr adopt(T* ptr) {
        GObjectPtr p;
        if (ptr && g_object_is_floating(ptr))
            g_object_ref_sink(ptr);
        p.m_ptr = ptr;
        return p;
    }
    // Adds a reference of its own.
    [[nodiscard]] static GObjectPtr ref(T* ptr) {
        GObjectPtr p;
        p.m_ptr = ptr ? static_cast<T*>(g_object_ref_sink(ptr)) : nullptr;
        return p;
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    [[nodiscard]] T* release() { return std::exchange(m_ptr, nullptr); }
    void reset(T* ptr = nullptr) {
        if (T* old = std::exchange(m_ptr, ptr))
            g_object_unref(old);
    }

  private:
    T* m_ptr = nullptr;
};

template <auto FreeFn> struct GDeleter {
    template <typename T> void operator()(T* p) const {
        if (p)
            FreeFn(p);
    }
};

template <typename T, auto FreeFn> using GPtr = std::unique_ptr<T, GDeleter<FreeFn>>;

using GCharPtr = GPtr<gchar, g_free>;
using GErrorPtr = GPtr<GError, g_error_free>;
using GBytesPtr = GPtr<GBytes, g_bytes_unref>;
using GVariantPtr = GPtr<GVariant, g_variant_unref>;
using GMainContextPtr = GPtr<GMainContext, g_main_context_unref>;
using GMainLoopPtr = GPtr<GMainLoop, g_main_loop_unref>;
using GSourcePtr = GPtr<GSource, g_source_unref>;

// Out-parameter adaptor for GError**: `GErrorPtr err; call(..., out(err));`
class GErrorOut {
  public:
    explicit GErrorOut(GErrorPtr& owner) : m_owner(owner) {}
    ~GErrorOut() { m_owner.reset(m_raw); }
    operator GError**() { return &m_raw; }

  private:
    GErrorPtr& m_owner;
    GError* m_raw = nullptr;
};
inline GErrorOut out(GErrorPtr& owner) { return GErrorOut(owner); }

} // namespace brisquel
