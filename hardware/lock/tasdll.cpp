/*
 * Supplies one model's build of LockSDK.dll to TpLock: its library description, the binding of its
 * two extra exports, and read and cancel calls that pass ExtendedCallArgument.
 */
#include "tasdll.h"

#include "driverfactory.h"

namespace {

constexpr ExportNames<2> tasExports{"TP_ReadGuestCardEx2", "TP_CancelCardEx2"};
// LOAD_WITH_ALTERED_SEARCH_PATH makes Windows look first in the library's own directory for the
// modules LockSDK.dll itself loads.
const DriverLibrary driverLibrary{"/lock/tas-rf50-v5.1", "/LockSDK.dll",
                                  exportList(TpLock::commonExports, tasExports),
                                  LOAD_WITH_ALTERED_SEARCH_PATH};
const LockDriverRegistrar<TASDLL> registrar("tas-rf50-v5.1", driverLibrary);

// The library's own constant for its extended read and cancel calls.
constexpr int ExtendedCallArgument = 500;

} // namespace

TASDLL::TASDLL() : TpLock(driverLibrary) {}

bool TASDLL::bindModelExports(HMODULE library)
{
    // bindExports answers the name of the first export it could not find, or null; bound logs that
    // name.
    return bound(bindExports(library, tasExports, TP_ReadGuestCardEx2, TP_CancelCardEx2));
}

int TASDLL::readGuestCard(char *cardNo, char *lockNo, char *checkin, char *expire, int *flags)
{
    return TP_ReadGuestCardEx2(cardNo, lockNo, checkin, expire, flags, ExtendedCallArgument);
}

int TASDLL::cancelCard(char *cardNo)
{
    return TP_CancelCardEx2(cardNo, ExtendedCallArgument);
}
