#include "ylwlock0918gaojiv12.h"

#include "applog.h"
#include "driverfactory.h"
#include "prorflapi.h"
#include "vendorlibrary.h"

#include <QDateTime>

namespace {

// This build is asked for each call as the call comes.
constexpr char initializeUsbExport[] = "initializeUSB";
constexpr char readCardExport[] = "ReadCard";
constexpr char guestCardExport[] = "GuestCard";
constexpr char cardEraseExport[] = "CardErase";
const DriverLibrary driverLibrary{"/lock/ylw-lock0918GaoJiV12",
                                  "/proRFL.dll",
                                  {initializeUsbExport, readCardExport, guestCardExport, cardEraseExport}};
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

// The encoder is left open; releasing the library is all this model does at the end.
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
    hDll_ = VendorLibrary::loadOrTell(pluginDir + QLatin1String(driverLibrary.file));
    return hDll_ != nullptr;
}

bool YLWLock0918GaoJiV12::Init()
{
    if (!LoadDLL()) {
        AppLog(QStringLiteral("[INFO] Init: Failed to load DLL."));
        return false;
    }
    const auto initializeUSB = exported<decltype(ProRflApi::initializeUSB)>(initializeUsbExport);
    if (!initializeUSB) {
        AppLog(QStringLiteral("[ERROR] Init: Failed to initializeUSB."));
        return false;
    }
    return initializeUSB(1) == 0;
}

// Every operation opens the encoder through Init first: nothing else would load the library.
char *YLWLock0918GaoJiV12::ReadCard(LockCard *)
{
    if (!Init())
        return nullptr;
    const auto readCard = exported<decltype(ProRflApi::ReadCard)>(readCardExport);
    if (!readCard)
        return nullptr;
    char cardData[cardDataSize] = {};
    if (readCard(1, cardData) != 0)
        return nullptr;
    // The card's raw data; the library may fill the buffer to its last byte.
    const QByteArray text(cardData, static_cast<int>(qstrnlen(cardData, sizeof cardData)));
    return _strdup(text.constData());
}

bool YLWLock0918GaoJiV12::WriteCard(LockCard *card)
{
    if (!card)
        return false;
    const std::optional<ProRflLockNo> lockNo = proRflLockNo(card->lockNo);
    if (!lockNo || !Init())
        return false;
    const auto guestCard = exported<decltype(ProRflApi::GuestCard)>(guestCardExport);
    if (!guestCard)
        return false;

    const QByteArray beginTime = libraryTime(card->checkin);
    const QByteArray endTime = libraryTime(card->expire);
    char output[ProRflApi::OutputSize] = {};
    // A hotel or card number that is no number goes to the encoder as 0.
    return guestCard(1, card->hotelId.toInt(), card->cardNo.toInt(), characterFlag(card->replaceCard),
                     characterFlag(card->allowLockOut), 1, beginTime.constData(), endTime.constData(),
                     lockNo->bytes, output) == 0;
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
    if (!card || !Init())
        return false;
    const auto cardErase = exported<decltype(ProRflApi::CardErase)>(cardEraseExport);
    if (!cardErase)
        return false;
    char output[ProRflApi::OutputSize] = {};
    return cardErase(1, card->hotelId.toInt(), output) == 0;
}
