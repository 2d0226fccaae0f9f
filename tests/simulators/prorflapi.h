// The proRFL.dll call table, bound once through the Windows loader calls as a driver binds it.
#pragma once

#include "winapi.h"

// Each pointer stays null until bind sets it, so every call through the table needs a successful
// bind first.
struct ProRflApi
{
    int(WINAPI *GetDLLVersion)(char *) = nullptr;
    int(WINAPI *initializeUSB)(int) = nullptr;
    int(WINAPI *CloseUSB)(int) = nullptr;
    int(WINAPI *Buzzer)(int, int) = nullptr;
    int(WINAPI *ReadCard)(int, char *) = nullptr;
    int(WINAPI *GuestCard)(int, int, int, int, int, int, const char *, const char *, const char *,
                           char *) = nullptr;
    int(WINAPI *CardErase)(int, int, char *) = nullptr;
    int(WINAPI *GetCardTypeByCardDataStr)(const char *, char *) = nullptr;
    int(WINAPI *GetGuestLockNoByCardDataStr)(int, const char *, char *) = nullptr;
    int(WINAPI *GetGuestETimeByCardDataStr)(int, const char *, char *) = nullptr;

    // False, with GetLastError() telling why, unless the library loaded and all ten resolved.
    bool bind(HMODULE module)
    {
        // The && chain stops at the first export that does not resolve, leaving that pointer and
        // all later ones null. A null module, from a failed LoadLibrary, stops the chain before
        // any GetProcAddress, so GetLastError still reports the load failure.
        return module && resolve(module, "GetDLLVersion", GetDLLVersion) &&
               resolve(module, "initializeUSB", initializeUSB) && resolve(module, "CloseUSB", CloseUSB) &&
               resolve(module, "Buzzer", Buzzer) && resolve(module, "ReadCard", ReadCard) &&
               resolve(module, "GuestCard", GuestCard) && resolve(module, "CardErase", CardErase) &&
               resolve(module, "GetCardTypeByCardDataStr", GetCardTypeByCardDataStr) &&
               resolve(module, "GetGuestLockNoByCardDataStr", GetGuestLockNoByCardDataStr) &&
               resolve(module, "GetGuestETimeByCardDataStr", GetGuestETimeByCardDataStr);
    }

private:
    // Function is deduced from the member passed in, so each lookup is cast to that member's own
    // signature. A failed lookup stores null into the member as well as returning false.
    template <typename Function> static bool resolve(HMODULE module, const char *name, Function &function)
    {
        // GetProcAddress yields a generic FARPROC. Nothing compares the export's real signature
        // with the one cast to here.
        function = reinterpret_cast<Function>(GetProcAddress(module, name));
        return function != nullptr;
    }
};
