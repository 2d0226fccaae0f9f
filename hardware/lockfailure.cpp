#include "lockfailure.h"

QString lockFailureKey(LockFailure failure)
{
    switch (failure) {
    case LockFailure::NoDriver:
        return QStringLiteral("no-driver");
    case LockFailure::LibraryMissing:
        return QStringLiteral("library-missing");
    case LockFailure::LibraryIncompatible:
        return QStringLiteral("library-incompatible");
    case LockFailure::EncoderNotFound:
        return QStringLiteral("encoder-not-found");
    case LockFailure::NoCard:
        return QStringLiteral("no-card");
    case LockFailure::WrongCard:
        return QStringLiteral("wrong-card");
    case LockFailure::Refused:
        return QStringLiteral("refused");
    case LockFailure::InvalidInput:
        return QStringLiteral("invalid-input");
    case LockFailure::NotSupported:
        return QStringLiteral("not-supported");
    case LockFailure::CloudFailed:
        return QStringLiteral("cloud-failed");
    case LockFailure::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}
