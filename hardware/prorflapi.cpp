#include "prorflapi.h"

#include "applog.h"
#include "vendorlibrary.h"
#include "vendortext.h"

#include <cstring>

bool ProRflApi::bind(HMODULE library)
{
    if (!library) {
        *this = ProRflApi();
        return false;
    }
    return bind([library](const char *name) { return GetProcAddress(library, name); });
}

bool ProRflApi::bind(const std::function<FARPROC(const char *)> &lookup)
{
    const bool complete = !bindExports(lookup, exportNames, GetDLLVersion, initializeUSB, CloseUSB, Buzzer,
                                       ReadCard, GuestCard, CardErase, GetCardTypeByCardDataStr,
                                       GetGuestLockNoByCardDataStr, GetGuestETimeByCardDataStr);
    if (!complete)
        *this = ProRflApi();
    return complete;
}

LockFailure proRflFailure(int result)
{
    static const VendorLibrary::ResultCode table[] = {
        {1, LockFailure::EncoderNotFound}, // no encoder on the USB bus
        {2, LockFailure::EncoderNotFound}, // the encoder is not open
        {3, LockFailure::EncoderNotFound}, // no encoder on that port
        {4, LockFailure::NoCard},
        {5, LockFailure::InvalidInput},    // a flag, time, lock number or buffer out of form
        {6, LockFailure::WrongCard},       // a guest card of another hotel
        {7, LockFailure::WrongCard},       // not a guest card
        {8, LockFailure::Refused},         // the card refused the write
        {9, LockFailure::EncoderNotFound}, // the encoder is held open already
    };
    return VendorLibrary::failureOf(table, result);
}

std::optional<ProRflLockNo> proRflLockNo(const QString &lockNo)
{
    const std::optional<QByteArray> bytes = VendorText::toLatin1(lockNo);
    if (!bytes) {
        AppLog(QStringLiteral("[ERROR] WriteCard: lock number cannot be encoded: ") + lockNo);
        return std::nullopt;
    }
    ProRflLockNo buffer;
    const QByteArray kept = bytes->left(ProRflApi::LockNoInSize);
    std::memcpy(buffer.bytes, kept.constData(), static_cast<size_t>(kept.size()));
    return buffer;
}
