#include "prorflapi.h"

namespace {

template <typename Function> bool resolve(HMODULE library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(GetProcAddress(library, name));
    return function != nullptr;
}

} // namespace

bool ProRflApi::bind(HMODULE library)
{
    const bool complete =
        library && resolve(library, "GetDLLVersion", GetDLLVersion) &&
        resolve(library, "initializeUSB", initializeUSB) && resolve(library, "CloseUSB", CloseUSB) &&
        resolve(library, "Buzzer", Buzzer) && resolve(library, "ReadCard", ReadCard) &&
        resolve(library, "GuestCard", GuestCard) && resolve(library, "CardErase", CardErase) &&
        resolve(library, "GetCardTypeByCardDataStr", GetCardTypeByCardDataStr) &&
        resolve(library, "GetGuestLockNoByCardDataStr", GetGuestLockNoByCardDataStr) &&
        resolve(library, "GetGuestETimeByCardDataStr", GetGuestETimeByCardDataStr);
    if (!complete)
        *this = ProRflApi();
    return complete;
}
