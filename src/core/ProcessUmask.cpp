/*
 * Reads the file-creation mask from /proc, keeps the remembered one in an atomic and derives modes
 * from it. umask() can tell the mask only by replacing it for the whole process, so it is called
 * just as a fallback at start and to put the start mask back.
 */
#include "core/ProcessUmask.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

// -1 until remembered.
std::atomic<int> startMask { -1 };

// The mask from the Umask line of /proc/self/status (Linux 4.7 on).
std::optional<mode_t> statusMask()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return std::nullopt;
    std::optional<mode_t> mask;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        unsigned value = 0;
        // The value is octal: the text 0022 gives 18, which is mask 022.
        if (std::strncmp(line, "Umask:", 6) == 0 && std::sscanf(line + 6, "%o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

} // namespace

namespace ProcessUmask {

std::optional<mode_t> now()
{
    return statusMask();
}

void rememberAtStart()
{
    std::optional<mode_t> mask = statusMask();
    if (!mask) {
        // Without the status only setting it tells; safe while one thread runs.
        const mode_t previous = ::umask(022);
        ::umask(previous);
        mask = previous;
    }
    startMask.store(static_cast<int>(*mask), std::memory_order_release);
}

mode_t atStart()
{
    const int remembered = startMask.load(std::memory_order_acquire);
    if (remembered >= 0)
        return static_cast<mode_t>(remembered);
    return statusMask().value_or(022);
}

void restoreIfChanged()
{
    const mode_t start = atStart();
    const std::optional<mode_t> mask = statusMask();
    // An unreadable status changes nothing, since a difference cannot be known.
    if (mask && *mask != start)
        ::umask(start);
}

mode_t newFileMode()
{
    // Start mask 022 gives 0666 & ~022 = 0644.
    return 0666 & ~atStart();
}

mode_t newFolderMode()
{
    // Start mask 022 gives 0755.
    return 0777 & ~atStart();
}

} // namespace ProcessUmask
