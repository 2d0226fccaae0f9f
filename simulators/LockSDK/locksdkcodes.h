// Result codes of the simulated LockSDK.dll. 1 is success, as with the vendor's libraries; the
// failures take the codes of the vendor's table for the same condition. Any other code arises
// only as a fault set for an export.
#pragma once

enum LockSdkResult : int {
    LockSdkOk = 1,
    LockSdkNoCard = -1,        // no card on the encoder, or a blank card where a guest card is read
    LockSdkNotConfigured = -6, // TP_Configuration(5) has not been called in this process
    LockSdkBadArgument = -8,   // a null buffer, a time text out of form, a lock number empty or too long,
                               // an extended call whose last argument is not 500
};
