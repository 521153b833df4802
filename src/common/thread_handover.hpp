#pragma once
// Marks the points where our data crosses threads through GLib (a thread pool push, a source
// attached to another thread's main context). GLib's locks wait on futexes inside libglib, which
// ThreadSanitizer does not see, so in the ThreadSanitizer build the hand-over is announced here:
// the sending thread releases the object before handing it to GLib, the receiving thread acquires
// it first thing. Everywhere else these are no-ops.

#ifdef BRISQUEL_TSAN
extern "C" {
void __tsan_acquire(void* addr);
void __tsan_release(void* addr);
}
#endif

namespace brisquel {

// Before handing `object` to GLib for another thread.
inline void handing_over(void* object) {
#ifdef BRISQUEL_TSAN
    __tsan_release(object);
#else
    (void)object;
#endif
}

// First thing on the thread that GLib handed `object` to.
inline void taking_over(void* object) {
#ifdef BRISQUEL_TSAN
    __tsan_acquire(object);
#else
    (void)object;
#endif
}

} // namespace brisquel
