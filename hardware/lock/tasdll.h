// The TAS RF50 guest-card encoder (library 5.1), on the TP interface: reading and cancelling
// take a further argument, 500, in this build.
#pragma once

#include "tplock.h"

class TASDLL : public TpLock
{
    Q_OBJECT
public:
    TASDLL();

private:
    bool bindModelExports(HMODULE library) override;
    int readGuestCard(char *cardNo, char *lockNo, char *checkin, char *expire, int *flags) override;
    int cancelCard(char *cardNo) override;

    int(WINAPI *TP_ReadGuestCardEx2)(char *cardNo, char *lockNo, char *checkin, char *expire, int *flags,
                                     int) = nullptr;
    int(WINAPI *TP_CancelCardEx2)(char *cardNo, int) = nullptr;
};
