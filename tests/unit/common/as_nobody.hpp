#pragma once
// Giving up root in a forked test child, to show what an unprivileged user meets: root passes
// every permission check and every process limit.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brisquel::testing {

inline constexpr uid_t nobody_uid = 65534;
inline constexpr gid_t nobody_gid = 65534;

// Drops the supplementary groups, then the group, then the user; false when any step fails.
inline bool drop_to_nobody() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(nobody_gid, nobody_gid, nobody_gid) == 0 &&
           ::setresuid(nobody_uid, nobody_uid, nobody_uid) == 0;
}

// Whether this process may become nobody and hand files to it: true for the machine's root, false
// for an ordinary user and for root of a user namespace that maps only one id. Tried in a child,
// so this process keeps its rights.
inline bool can_drop_to_nobody() {
    const pid_t child = ::fork();
    if (child == -1)
        return false;
    if (child == 0)
        ::_exit(drop_to_nobody() ? 0 : 1);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace brisquel::testing
