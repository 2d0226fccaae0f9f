// Result codes of the simulated LCRFRW_SDK.dll, taken from the vendor's own table; 0 is success.
// Any other code of that table can be set as a fault of an export.
#pragma once

enum LcrfrwResult : int {
    LcrfrwOk = 0,
    LcrfrwNotConnected = 1, // the port has not been opened with mif_selecom (or was closed)
    LcrfrwPortBusy = 1,     // mif_selecom on a port the process still holds open: it cannot be opened
    LcrfrwTimeout = 2,      // mif_selecom at another speed than 9600 baud: the encoder stays silent
    LcrfrwBadData = 4,      // a start time, unit, length or flag out of form
    LcrfrwWrongPort = 5,    // mif_selecom on another port than the encoder's
    LcrfrwNoCard = 16,      // no card lies on the encoder
    LcrfrwBadFunction = 20, // a fixed argument with another value, or an export this simulator does not model
    LcrfrwBadLockNo = 130,  // a lock number longer than ten bytes, or bytes that are no GBK text
};
