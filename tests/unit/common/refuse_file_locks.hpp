#pragma once
// A file system that refuses locks, as some network and FUSE file systems do: in a forked test
// child, every flock(2) and every fcntl(2) lock request fails with ENOLCK from then on.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace brisquel::testing {

#if defined(__x86_64__)
inline constexpr std::uint32_t native_audit_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr std::uint32_t native_audit_arch = AUDIT_ARCH_AARCH64;
#else
inline constexpr std::uint32_t native_audit_arch = 0;
#endif

// False when the filter could not be installed (or this architecture is not known here).
inline bool refuse_file_locks() {
    if (native_audit_arch == 0)
        return false;
    // fcntl's lock commands that take a lock: F_SETLK, F_SETLKW, F_OFD_SETLK, F_OFD_SETLKW.
    constexpr std::uint32_t set_lock = 6, set_lock_wait = 7, ofd_set_lock = 37, ofd_set_lock_wait = 38;
    constexpr std::uint32_t refuse = SECCOMP_RET_ERRNO | (ENOLCK & SECCOMP_RET_DATA);
    // The low half of the second argument, on a little-endian machine.
    constexpr std::uint32_t command = offsetof(seccomp_data, args) + sizeof(std::uint64_t);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native_audit_arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 7, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, command),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, set_lock, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, set_lock_wait, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ofd_set_lock, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ofd_set_lock_wait, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, refuse),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

} // namespace brisquel::testing
