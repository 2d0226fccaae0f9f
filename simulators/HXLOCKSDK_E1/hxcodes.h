// Result codes of the simulated HXLOCKSDK_E1.dll, taken from the vendor's own table; 0 is success.
// Any other code of that table (21 wrong reader model, 41 login failed ...) can be set as a fault
// of an export.
#pragma once

enum HxResult : int {
    HxOk = 0,
    HxNoReader = 20,      // HXSDK_OpenPort on another port than the reader's, or no port open
    HxNoCard = 22,        // no card lies on the encoder
    HxWriteFailed = 25,   // fault of HXSDK_WriteGuestCard: the card refused the write
    HxReaderError = 26,   // a card call before HXSDK_ConnectReader (or after HXSDK_ClosePort)
    HxCardDataError = 29, // an empty or too long card number, a replace flag other than 0 or 1
    HxNewCard = 31,       // reading a blank card
    HxBadLockNo = 34,     // an empty or too long lock number, or bytes that are no GBK text
    HxBadTime = 35,       // a start time that is not "yyMMddHH"
    HxBadArgument = 36,   // a null pointer, a mode or a fixed argument with another value
    HxBadUnit = 38,       // a unit other than 0, 1 or 2
    HxBadLength = 39,     // a length below 1
};
