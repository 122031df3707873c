#pragma once

// While it lives, the calling thread's file accesses are checked as those of
// the unprivileged user "nobody" when the tests run as root, so a read-only
// folder or an unreadable file refuses the test as it would refuse a user.
// Other threads keep their rights. Files the test makes for it must be
// reachable by any user (a QTemporaryDir is not: open it with
// QFile::setPermissions first).

#include <sys/fsuid.h>
#include <unistd.h>

class UnprivilegedFileAccess {
public:
    UnprivilegedFileAccess()
    {
        if (geteuid() != 0)
            return;
        // Both calls answer the previous identity.
        previousGroup_ = setfsgid(nobody);
        previousUser_ = setfsuid(nobody);
    }
    ~UnprivilegedFileAccess()
    {
        if (previousUser_ < 0)
            return;
        setfsuid(static_cast<uid_t>(previousUser_));
        setfsgid(static_cast<gid_t>(previousGroup_));
    }
    UnprivilegedFileAccess(const UnprivilegedFileAccess&) = delete;
    UnprivilegedFileAccess& operator=(const UnprivilegedFileAccess&) = delete;

private:
    static constexpr unsigned nobody = 65534;
    int previousUser_ = -1;
    int previousGroup_ = -1;
};
