// The entry points of the proRFL encoder library that several encoder models ship.
#pragma once

#include "winapi.h"

struct ProRflApi
{
    using InitializeUSBFn = int(WINAPI *)(int);
    using CloseUSBFn = int(WINAPI *)(int);
    using BuzzerFn = int(WINAPI *)(int, int duration);
    using ReadCardFn = int(WINAPI *)(int, char *cardData);
    using GuestCardFn = int(WINAPI *)(int, int hotel, int cardNo, int replaceFlag, int lockOutFlag, int thirdFlag,
                                      char *beginTime, char *endTime, char *lockNo, char *output);
    using CardEraseFn = int(WINAPI *)(int, int hotel, char *output);
    using GetGuestLockNoByCardDataStrFn = int(WINAPI *)(int hotel, char *cardData, char *lockNo);

    // The library counts as unusable unless all ten are exported, including three never called.
    FARPROC GetDLLVersion = nullptr;
    InitializeUSBFn initializeUSB = nullptr;
    CloseUSBFn CloseUSB = nullptr;
    BuzzerFn Buzzer = nullptr;
    ReadCardFn ReadCard = nullptr;
    GuestCardFn GuestCard = nullptr;
    CardEraseFn CardErase = nullptr;
    FARPROC GetCardTypeByCardDataStr = nullptr;
    GetGuestLockNoByCardDataStrFn GetGuestLockNoByCardDataStr = nullptr;
    FARPROC GetGuestETimeByCardDataStr = nullptr;

    // Resolves all ten; when one is missing every entry is null again.
    bool bind(HMODULE library);

    static constexpr int CardDataSize = 1024;
    static constexpr int LockNoOutSize = 64;
    static constexpr int OutputSize = 256;
    static constexpr int LockNoInSize = 8;
};
