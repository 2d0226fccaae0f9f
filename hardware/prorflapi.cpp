#include "prorflapi.h"

#include "applog.h"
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
