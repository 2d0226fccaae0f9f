// The entry points of the proRFL encoder library that several encoder models ship.
#pragma once

#include "driverlibrary.h"
#include "lockfailure.h"
#include "winapi.h"

#include <QString>

#include <functional>
#include <optional>

struct ProRflApi
{
    int(WINAPI *GetDLLVersion)(char *version) = nullptr;
    int(WINAPI *initializeUSB)(int) = nullptr;
    int(WINAPI *CloseUSB)(int) = nullptr;
    int(WINAPI *Buzzer)(int, int duration) = nullptr;
    int(WINAPI *ReadCard)(int, char *cardData) = nullptr;
    int(WINAPI *GuestCard)(int, int hotel, int cardNo, int replaceFlag, int lockOutFlag, int thirdFlag,
                           const char *beginTime, const char *endTime, const char *lockNo,
                           char *output) = nullptr;
    int(WINAPI *CardErase)(int, int hotel, char *output) = nullptr;
    int(WINAPI *GetCardTypeByCardDataStr)(const char *cardData, char *cardType) = nullptr;
    int(WINAPI *GetGuestLockNoByCardDataStr)(int hotel, const char *cardData, char *lockNo) = nullptr;
    int(WINAPI *GetGuestETimeByCardDataStr)(int hotel, const char *cardData, char *endTime) = nullptr;

    // In the order of the entries above; every model on this library declares these as its exports.
    static constexpr ExportNames<10> exportNames{"GetDLLVersion",
                                                 "initializeUSB",
                                                 "CloseUSB",
                                                 "Buzzer",
                                                 "ReadCard",
                                                 "GuestCard",
                                                 "CardErase",
                                                 "GetCardTypeByCardDataStr",
                                                 "GetGuestLockNoByCardDataStr",
                                                 "GetGuestETimeByCardDataStr"};

    // Resolves all ten: the library counts as unusable unless every one is exported. When one
    // is missing every entry is null again.
    bool bind(HMODULE library);
    // The same through any look-up by export name.
    bool bind(const std::function<FARPROC(const char *)> &lookup);

    static constexpr int CardDataSize = 1024;
    static constexpr int LockNoOutSize = 64;
    static constexpr int OutputSize = 256;
    static constexpr int LockNoInSize = 8;
};

// What a result code of the library means: the table of its codes, for every model on it.
LockFailure proRflFailure(int result);

// The lock number GuestCard takes: at most eight characters, and a terminating zero after them
// so that a library reading up to a terminator stays inside the buffer.
struct ProRflLockNo
{
    char bytes[ProRflApi::LockNoInSize + 1] = {};
};

// The lock number as Latin-1 bytes. A character Latin-1 cannot carry is logged as the failure of
// the write and gives no buffer: the encoder never receives an altered lock number.
std::optional<ProRflLockNo> proRflLockNo(const QString &lockNo);
