#pragma once
// Giving up root in a forked test child, to show what an unprivileged user meets: root passes
// every permission check and every process limit.

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

namespace brisquel::testing {

inline constexpr uid_t nobody_uid = 65534;
inline constexpr gid_t nobody_gid = 65534;

// Drops the supplementary groups, then the group, then the user; false when any step fails.
inline bool drop_to_nobody() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(nobody_gid, nobody_gid, nobody_gid) == 0 &&
           ::setresuid(nobody_uid, nobody_uid, nobody_uid) == 0;
}

} // namespace brisquel::testing
