// Result codes of the simulated CardEncoder.dll: the vendor's own codes, of which the simulator
// gives these. Any other code arises only as a fault set for an export.
#pragma once

enum CardEncoderResult : int {
    CeOk = 0,
    CeBadArgument = 2,    // a null buffer, a building, floor, MAC, expiry or flag out of form
    CeNoAnswer = 4,       // nothing answers on that serial port
    CeBadHotelInfo = 13,  // the configuration text is no JSON object with a "hotelId"
    CeOtherHotel = 14,    // the configuration names another hotel than the encoder's
    CeNotConfigured = 15, // CE_InitCardEncoder has not succeeded
    CeNotConnected = 16,  // CE_ConnectComm has not succeeded
    CeTimedOut = 102,     // no card was laid on the encoder
};
