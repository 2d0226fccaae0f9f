#include "tasdll.h"

#include "driverfactory.h"

namespace {

const LockDriverRegistrar<TASDLL> registrar("tas-rf50-v5.1");

// The library's own constant for its extended read and cancel calls.
constexpr int ExtendedCallArgument = 500;

} // namespace

TASDLL::TASDLL() : TpLock(QStringLiteral("/lock/tas-rf50-v5.1")) {}

bool TASDLL::bindModelExports(HMODULE library)
{
    return resolve(library, "TP_ReadGuestCardEx2", TP_ReadGuestCardEx2) &&
           resolve(library, "TP_CancelCardEx2", TP_CancelCardEx2);
}

int TASDLL::readGuestCard(char *cardNo, char *lockNo, char *checkin, char *expire, int *flags)
{
    return TP_ReadGuestCardEx2(cardNo, lockNo, checkin, expire, flags, ExtendedCallArgument);
}

int TASDLL::cancelCard(char *cardNo)
{
    return TP_CancelCardEx2(cardNo, ExtendedCallArgument);
}
