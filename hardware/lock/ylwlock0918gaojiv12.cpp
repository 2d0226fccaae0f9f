#include "ylwlock0918gaojiv12.h"

#include "applog.h"
#include "driverfactory.h"
#include "guestcardcheck.h"
#include "prorflapi.h"
#include "vendorlibrary.h"

#include <QDateTime>
#include <QScopeGuard>

namespace {

// This build is asked for each call as the call comes.
constexpr char initializeUsbExport[] = "initializeUSB";
constexpr char readCardExport[] = "ReadCard";
constexpr char guestCardExport[] = "GuestCard";
constexpr char cardEraseExport[] = "CardErase";
constexpr char closeUsbExport[] = "CloseUSB";
const DriverLibrary driverLibrary{
    "/lock/ylw-lock0918GaoJiV12",
    "/proRFL.dll",
    {initializeUsbExport, readCardExport, guestCardExport, cardEraseExport, closeUsbExport}};
const LockDriverRegistrar<YLWLock0918GaoJiV12> registrar("ylw-lock0918GaoJiV12", driverLibrary);

// This build hands ReadCard a smaller card-data buffer than the other proRFL models.
constexpr int cardDataSize = 256;

QByteArray libraryTime(qint32 secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString(QStringLiteral("yyMMddHHmm")).toLatin1();
}

int characterFlag(bool value)
{
    return value ? '1' : '0';
}

} // namespace

YLWLock0918GaoJiV12::YLWLock0918GaoJiV12() : pluginDir(driverLibrary.pluginDir()) {}

YLWLock0918GaoJiV12::~YLWLock0918GaoJiV12()
{
    if (hDll_)
        FreeLibrary(hDll_);
}

template <typename Function> Function YLWLock0918GaoJiV12::exported(const char *name) const
{
    return reinterpret_cast<Function>(GetProcAddress(hDll_, name));
}

bool YLWLock0918GaoJiV12::LoadDLL()
{
    if (hDll_)
        return true;
    LockFailure failure = LockFailure::Unknown;
    hDll_ = VendorLibrary::loadOrTell(pluginDir + QLatin1String(driverLibrary.file), failure);
    if (!hDll_)
        setFailure(failure);
    return hDll_ != nullptr;
}

// The export, or null with the library counted as not this model's.
template <typename Function> Function YLWLock0918GaoJiV12::required(const char *name)
{
    const auto function = exported<Function>(name);
    if (!function)
        setFailure(LockFailure::LibraryIncompatible);
    return function;
}

// A library result: true for 0, otherwise the code says why.
bool YLWLock0918GaoJiV12::succeeded(int result)
{
    if (result != 0)
        setFailure(proRflFailure(result));
    return result == 0;
}

bool YLWLock0918GaoJiV12::Init()
{
    if (!LoadDLL()) {
        AppLog(QStringLiteral("[INFO] Init: Failed to load DLL."));
        return false;
    }
    const auto initializeUSB = required<decltype(ProRflApi::initializeUSB)>(initializeUsbExport);
    if (!initializeUSB) {
        AppLog(QStringLiteral("[ERROR] Init: Failed to initializeUSB."));
        return false;
    }
    return succeeded(initializeUSB(1));
}

// The USB handle is the process's, not the library's: an encoder left open when the library is
// released stays busy for every later request until the program ends.
void YLWLock0918GaoJiV12::CloseUSB()
{
    const auto closeUSB = exported<decltype(ProRflApi::CloseUSB)>(closeUsbExport);
    if (!closeUSB) {
        AppLog(QStringLiteral("[ERROR] CloseUSB: Function pointer is null."));
        return;
    }
    closeUSB(1);
}

// Every operation opens the encoder through Init first, nothing else would load the library, and
// closes it again at its end.
char *YLWLock0918GaoJiV12::ReadCard(LockCard *)
{
    if (!Init())
        return nullptr;
    const auto closeEncoder = qScopeGuard([this] { CloseUSB(); });
    const auto readCard = required<decltype(ProRflApi::ReadCard)>(readCardExport);
    if (!readCard)
        return nullptr;
    char cardData[cardDataSize] = {};
    if (!succeeded(readCard(1, cardData)))
        return nullptr;
    // The card's raw data; the library may fill the buffer to its last byte.
    const QByteArray text(cardData, static_cast<int>(qstrnlen(cardData, sizeof cardData)));
    return _strdup(text.constData());
}

bool YLWLock0918GaoJiV12::WriteCard(LockCard *card)
{
    const std::optional<ProRflLockNo> lockNo =
        card && guestCardComplete(*card) ? proRflLockNo(card->lockNo) : std::nullopt;
    if (!lockNo) {
        setFailure(LockFailure::InvalidInput);
        return false;
    }
    if (!Init())
        return false;
    const auto closeEncoder = qScopeGuard([this] { CloseUSB(); });
    const auto guestCard = required<decltype(ProRflApi::GuestCard)>(guestCardExport);
    if (!guestCard)
        return false;

    const QByteArray beginTime = libraryTime(card->checkin);
    const QByteArray endTime = libraryTime(card->expire);
    char output[ProRflApi::OutputSize] = {};
    // A hotel or card number that is no number goes to the encoder as 0.
    return succeeded(guestCard(1, card->hotelId.toInt(), card->cardNo.toInt(),
                               characterFlag(card->replaceCard), characterFlag(card->allowLockOut), 1,
                               beginTime.constData(), endTime.constData(), lockNo->bytes, output));
}

bool YLWLock0918GaoJiV12::ClearCard(LockCard *card)
{
    return eraseCard(card);
}

bool YLWLock0918GaoJiV12::CancelCard(LockCard *card)
{
    return eraseCard(card);
}

// Clearing and cancelling a card are the same erase on this encoder.
bool YLWLock0918GaoJiV12::eraseCard(LockCard *card)
{
    if (!card) {
        setFailure(LockFailure::InvalidInput);
        return false;
    }
    if (!Init())
        return false;
    const auto closeEncoder = qScopeGuard([this] { CloseUSB(); });
    const auto cardErase = required<decltype(ProRflApi::CardErase)>(cardEraseExport);
    if (!cardErase)
        return false;
    char output[ProRflApi::OutputSize] = {};
    return succeeded(cardErase(1, card->hotelId.toInt(), output));
}
