// Result codes of the simulated proRFL.dll. 0 is success, as with the vendor's library; the
// others are this simulator's own, and the ones marked "fault" arise only when a test or a
// developer sets them as a fault of the export named.
#pragma once

enum ProRflResult : int {
    ProRflOk = 0,
    ProRflNoEncoder = 1,    // fault of initializeUSB: no encoder on the USB bus
    ProRflNotOpened = 2,    // the encoder has not been opened with initializeUSB (or was closed)
    ProRflBadPort = 3,      // the first argument is not the constant 1
    ProRflNoCard = 4,       // no card lies on the encoder
    ProRflBadArgument = 5,  // a flag, time text, lock number or buffer is out of form
    ProRflWrongHotel = 6,   // the card is a guest card of another hotel
    ProRflNotGuestCard = 7, // the card data is not that of a guest card
    ProRflWriteRefused = 8, // fault of GuestCard or CardErase: the card refused the write
    ProRflBusy = 9,         // initializeUSB while the process still holds the encoder open
};
