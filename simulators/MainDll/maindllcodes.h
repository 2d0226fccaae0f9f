// Result codes of the simulated MainDll.dll, the lock system's own: 0 is success, the others as
// the library documents them. The simulator answers only those listed here by itself; a fault
// set on an export makes it return any code.
#pragma once

enum MainDllResult : int {
    MainDllOk = 0,
    MainDllNoCard = 3,        // no card lies on the encoder
    MainDllPortError = 4,     // the encoder's serial port is not usable, or still held open by the process
    MainDllBadArgument = 14,  // an argument is out of form
    MainDllBlankCard = 18,    // the card holds no key
    MainDllNoSession = 20,    // a card call before Init
    MainDllUnsupported = 21,  // a lock software type this library does not serve
    MainDllConnection = 22,   // the lock system's database cannot be reached (no server, no user)
    MainDllNoGuest = 25,      // DupKey for a room where no guest is checked in (no valid key issued)
    MainDllNoSuchCard = 27,   // a card number the system never issued for that room
    MainDllBadRoom = 29,      // an empty or over-long room text
    MainDllBadTimeRange = 30, // the key ends before it begins
};

// The status ReadCard reports for the card's number.
enum MainDllCardStatus : int {
    MainDllCardValid = 1,
    MainDllCardLost = 2,     // cancelled with LostCard
    MainDllCardReplaced = 3, // a later NewKey for the same room replaced it
};
