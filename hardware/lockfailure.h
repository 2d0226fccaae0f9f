// Why a guest-card operation failed, in one vocabulary across every encoder model, so that the
// page and the card audit trail can tell "no card on the encoder" from "library missing" whatever
// the model. Each driver maps its library's own codes to these reasons.
#pragma once

#include <QString>

enum class LockFailure {
    Unknown,
    NoDriver,
    LibraryMissing,
    LibraryIncompatible,
    EncoderNotFound,
    NoCard,
    WrongCard,
    Refused,
    InvalidInput,
    NotSupported,
    CloudFailed,
};

// The stable key the page sees: "no-driver", "library-missing" ...
QString lockFailureKey(LockFailure failure);

// One Chinese sentence telling the clerk at the desk what to do about the failure.
QString lockFailureHint(LockFailure failure);
