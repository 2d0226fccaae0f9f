// What every fuzz target shares: libFuzzer's entry, the application object the code under test
// expects, and a failed property that stops the run as a crash would.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace Fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

// Creates the application object of type App on the first call; the log and the settings file
// are found beside the executable through it.
template <typename App> void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static App application(argc, argv);
}

[[noreturn]] inline void fail(const char *property, const QByteArray &detail)
{
    std::fprintf(stderr, "property failed: %s\n%s\n", property, detail.constData());
    std::abort();
}

} // namespace Fuzz

#define FUZZ_CHECK(condition, detail)                                                                        \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            Fuzz::fail(#condition, detail);                                                                  \
    } while (false)
