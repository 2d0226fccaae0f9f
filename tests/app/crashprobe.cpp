// Installs the crash and exit records as the program does, then ends the way its argument asks.
#include "crashrecords.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <thread>

namespace {

struct Room
{
    int *lockNumber = nullptr;

    // Kept out of line, unanalysed and uninstrumented, so `this` is still in the first-argument
    // register at the fault and the fault reaches the handler, even in a sanitizer build.
    [[gnu::noipa, gnu::no_sanitize("address", "undefined")]] void assign(int value) { *lockNumber = value; }
};

// Member function call through a null member, with the object's address told beforehand.
void writeThroughNullMember()
{
    Room *room = new Room;
    std::printf("this %p\n", static_cast<void *>(room));
    std::fflush(stdout);
    room->assign(42);
}

[[gnu::noipa, gnu::no_sanitize("undefined")]] int divide(int dividend, int divisor)
{
    return dividend / divisor;
}

// Recurses until the stack runs out; the frame's buffer keeps each level from being folded away.
[[gnu::noipa]] int recurseForever(int depth)
{
    if (depth < 0) // never: the stack runs out long before the count wraps
        return 0;
    volatile char frame[256];
    frame[depth % sizeof frame] = static_cast<char>(depth);
    return recurseForever(depth + 1) + frame[0];
}

} // namespace

int main(int argc, char *argv[])
{
    // Tests crash this program on purpose; core files would only pile up.
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    installCrashFilter();
    std::atexit(writeExitRecord);

    const char *how = argc > 1 ? argv[1] : "";
    if (std::strcmp(how, "null-write") == 0)
        writeThroughNullMember();
    else if (std::strcmp(how, "null-write-in-thread") == 0)
        std::thread(writeThroughNullMember).join();
    else if (std::strcmp(how, "abort") == 0)
        std::abort();
    else if (std::strcmp(how, "illegal-instruction") == 0)
        __builtin_trap();
    else if (std::strcmp(how, "raise-bus-error") == 0)
        std::raise(SIGBUS); // a signal that nothing raises again when its handler returns
    else if (std::strcmp(how, "overflow-stack") == 0)
        return recurseForever(0);
    else if (std::strcmp(how, "divide-by-zero") == 0)
        return divide(1, argc - 2);
    return 0;
}
