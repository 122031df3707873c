// Preloaded into a test's child process in place of umask(). The sound
// server's client library sets the umask to 077 and back around making its
// private folders; two threads doing so at the same time can leave 077 for
// good. This shim makes any overlap the worst one, every time: the first such
// change of the process is held open until a second thread makes one too (or
// half a second has passed), and no change is taken back before the ones
// begun earlier are, so the later thread saves 077 and puts it back last.
// Other calls pass straight through.

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>

namespace {

using UmaskFunction = mode_t (*)(mode_t);

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
constexpr int maximumPairs = 256;
int pairsBegun = 0;
bool pairEnded[maximumPairs + 1] {};
thread_local int ownPair = 0; // the order of this thread's open pair, from 1

mode_t realUmask(mode_t mask)
{
    static const auto real = reinterpret_cast<UmaskFunction>(dlsym(RTLD_NEXT, "umask"));
    return real(mask);
}

timespec inMilliseconds(long milliseconds)
{
    timespec when {};
    clock_gettime(CLOCK_REALTIME, &when);
    when.tv_nsec += milliseconds * 1000000L;
    when.tv_sec += when.tv_nsec / 1000000000L;
    when.tv_nsec %= 1000000000L;
    return when;
}

bool earlierPairsEnded(int pair)
{
    for (int earlier = 1; earlier < pair && earlier <= maximumPairs; ++earlier) {
        if (!pairEnded[earlier])
            return false;
    }
    return true;
}

} // namespace

extern "C" mode_t umask(mode_t mask)
{
    if (ownPair == 0 && mask == 077) {
        pthread_mutex_lock(&lock);
        const mode_t previous = realUmask(mask);
        ownPair = ++pairsBegun;
        pthread_cond_broadcast(&changed);
        const timespec deadline = inMilliseconds(500);
        while (ownPair == 1 && pairsBegun < 2) {
            if (pthread_cond_timedwait(&changed, &lock, &deadline) == ETIMEDOUT)
                break;
        }
        pthread_mutex_unlock(&lock);
        return previous;
    }
    if (ownPair != 0) {
        pthread_mutex_lock(&lock);
        const timespec deadline = inMilliseconds(2000);
        while (!earlierPairsEnded(ownPair)) {
            if (pthread_cond_timedwait(&changed, &lock, &deadline) == ETIMEDOUT)
                break;
        }
        const mode_t previous = realUmask(mask);
        if (ownPair <= maximumPairs)
            pairEnded[ownPair] = true;
        ownPair = 0;
        pthread_cond_broadcast(&changed);
        pthread_mutex_unlock(&lock);
        return previous;
    }
    return realUmask(mask);
}
