#include "prorflapi.h"

#include "libraryexport.h"

bool ProRflApi::bind(HMODULE library)
{
    const bool complete =
        library && resolveExport(library, "GetDLLVersion", GetDLLVersion) &&
        resolveExport(library, "initializeUSB", initializeUSB) &&
        resolveExport(library, "CloseUSB", CloseUSB) && resolveExport(library, "Buzzer", Buzzer) &&
        resolveExport(library, "ReadCard", ReadCard) && resolveExport(library, "GuestCard", GuestCard) &&
        resolveExport(library, "CardErase", CardErase) &&
        resolveExport(library, "GetCardTypeByCardDataStr", GetCardTypeByCardDataStr) &&
        resolveExport(library, "GetGuestLockNoByCardDataStr", GetGuestLockNoByCardDataStr) &&
        resolveExport(library, "GetGuestETimeByCardDataStr", GetGuestETimeByCardDataStr);
    if (!complete)
        *this = ProRflApi();
    return complete;
}
