// Writes one guest card through a proRFL.dll from a process of its own:
//   prorfl_writer <library path> <hotel> <lock number> <begin yyMMddHHmm> <end yyMMddHHmm>
// The exit code is the library's result (or 100 when the library cannot be used).
#include "prorflapi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s library hotel lockNo begin end\n", argv[0]);
        return 100;
    }
    ProRflApi api;
    if (!api.bind(LoadLibraryA(argv[1]))) {
        std::fprintf(stderr, "%s: cannot use the library, error %u\n", argv[1], GetLastError());
        return 100;
    }
    char lockNo[9] = {};
    std::strncpy(lockNo, argv[3], 8);
    char output[256] = {};
    int result = api.initializeUSB(1);
    if (result == 0)
        result = api.GuestCard(1, std::atoi(argv[2]), 0, '1', 0, 0, argv[4], argv[5], lockNo, output);
    api.CloseUSB(1);
    return result;
}
