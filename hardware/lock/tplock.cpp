/*
 * Runs every operation of the TP-interface models the same way. Init loads LockSDK.dll once per
 * driver object, binds the two common exports and then the model's own through bindModelExports,
 * and configures the encoder with TP_Configuration on each call. Read, write and cancel then call
 * the library. Any answer other than 1 goes through reportFailure, which classifies the code from
 * the failures table, logs it and shows the model's wording to the operator. Clearing is refused.
 */
#include "tplock.h"

#include "applog.h"
#include "guestcardcheck.h"
#include "operatormessage.h"
#include "tpcard.h"
#include "vendorlibrary.h"
#include "vendortext.h"

#include <QJsonDocument>

#include <cstring>

namespace {

// Success is 1 in this interface; 0 and every other value count as failure.
constexpr int TpSuccess = 1;

const QString title = QStringLiteral("提示");

// What the codes of the library's TP interface mean for the page, alike in every vendor build.
const VendorLibrary::ResultCode failures[] = {
    {-1, LockFailure::NoCard},           // no card
    {-2, LockFailure::EncoderNotFound},  // no encoder
    {-3, LockFailure::WrongCard},        // invalid card
    {-4, LockFailure::WrongCard},        // wrong card type
    {-5, LockFailure::Refused},          // read or write error
    {-6, LockFailure::EncoderNotFound},  // port not open
    {-8, LockFailure::InvalidInput},     // invalid argument
    {-9, LockFailure::Refused},          // invalid operation
    {-11, LockFailure::EncoderNotFound}, // port taken
    {-12, LockFailure::EncoderNotFound}, // communication error
    {-20, LockFailure::WrongCard},       // another customer's card
    {-30, LockFailure::Refused},         // no authorisation card
    {-31, LockFailure::InvalidInput},    // more rooms than the card has sectors
};

} // namespace

TpLock::TpLock(const DriverLibrary &library) : library(library), pluginDir(library.pluginDir()) {}

TpLock::~TpLock()
{
    // Each driver object holds its own handle from LoadLibraryExA, and freeing it lowers the
    // reference count Windows keeps for the module.
    if (hDll_)
        FreeLibrary(hDll_);
}

bool TpLock::bound(const char *missingExport)
{
    if (missingExport)
        AppLog(QStringLiteral("[ERROR] LoadDLL: Function not found: ") + QLatin1String(missingExport));
    return !missingExport;
}

bool TpLock::loadLibrary()
{
    // The path is turned into Windows form and the local 8-bit encoding for the ANSI call, and
    // loaded with the model's own load flags.
    const QString path = VendorLibrary::windowsPath(pluginDir + QLatin1String(library.file));
    hDll_ = LoadLibraryExA(path.toLocal8Bit().constData(), nullptr, library.loadFlags);
    if (!hDll_) {
        const DWORD error = GetLastError();
        setFailure(VendorLibrary::loadFailure(error));
        AppLog(QStringLiteral("[ERROR] LoadDLL: Failed to load ") + path + QStringLiteral(". Error code: ") +
               QString::number(error));
        OperatorMessage::information(title, QString::number(error));
        return false;
    }
    // Order matters here: the common exports are bound first, and bindModelExports runs only if
    // all of them were found.
    if (!bound(bindExports(hDll_, commonExports, TP_Configuration, TP_MakeGuestCardEx)) ||
        !bindModelExports(hDll_)) {
        // A library that is not this model's build goes at once; nothing of it is ever called.
        setFailure(LockFailure::LibraryIncompatible);
        FreeLibrary(hDll_);
        hDll_ = nullptr;
        // Resetting the pointers along with the handle leaves no address into the freed module.
        TP_Configuration = nullptr;
        TP_MakeGuestCardEx = nullptr;
        return false;
    }
    return true;
}

QString TpLock::failureText(Step step, int code) const
{
    switch (step) {
    case Step::Configure:
        return QStringLiteral("初始化失败，错误码：") + QString::number(code);
    case Step::Read:
        return QStringLiteral("读取房卡失败，错误码：") + QString::number(code);
    case Step::Write:
        return QStringLiteral("制卡失败，错误码：") + QString::number(code);
    case Step::Cancel:
        return QStringLiteral("销卡失败，错误码：") + QString::number(code);
    }
    return QString();
}

void TpLock::reportFailure(Step step, int code)
{
    // The failure class comes from the failures table. The English log line and the operator's
    // text are built separately, the latter through the overridable failureText, and it is kept in
    // lastErrorText.
    setFailure(VendorLibrary::failureOf(failures, code));
    QString failure;
    switch (step) {
    case Step::Configure:
        failure = QStringLiteral("Init: Failed to configure the encoder.");
        break;
    case Step::Read:
        failure = QStringLiteral("ReadCard: Failed to read card.");
        break;
    case Step::Write:
        failure = QStringLiteral("WriteCard: Failed to write card.");
        break;
    case Step::Cancel:
        failure = QStringLiteral("CancelCard: Failed to cancel card.");
        break;
    }
    AppLog(QStringLiteral("[ERROR] ") + failure + QStringLiteral(" Error code: ") + QString::number(code));
    lastErrorText = failureText(step, code);
    OperatorMessage::information(title, lastErrorText);
}

bool TpLock::Init()
{
    if (!hDll_ && !loadLibrary())
        return false;
    // Configuration runs on every Init, and so before every read, write and cancel. The library is
    // loaded only while hDll_ is still null.
    const int result = TP_Configuration(5);
    if (result != TpSuccess) {
        reportFailure(Step::Configure, result);
        return false;
    }
    return true;
}

char *TpLock::ReadCard(LockCard *)
{
    if (!Init())
        return nullptr;
    // These are zeroed buffers of the sizes the library fills, so each text ends at the buffer's
    // end at the latest.
    char cardNo[TpCard::CardNoSize] = {};
    char lockNo[TpCard::LockNoSize] = {};
    char checkin[TpCard::TimeSize] = {};
    char expire[TpCard::TimeSize] = {};
    int flags = 0;
    const int result = readGuestCard(cardNo, lockNo, checkin, expire, &flags);
    if (result != TpSuccess) {
        reportFailure(Step::Read, result);
        return nullptr;
    }
    // The lock number comes back as the bytes it was written with, UTF-8.
    const QString lockNoText = QString::fromUtf8(lockNo, static_cast<int>(qstrnlen(lockNo, sizeof lockNo)));
    // The card number and both times are decoded as GBK, unlike the lock number; readForm then
    // turns the times into epoch seconds.
    const QJsonObject form = TpCard::readForm(VendorText::fromGbk(cardNo, sizeof cardNo), lockNoText,
                                              VendorText::fromGbk(checkin, sizeof checkin),
                                              VendorText::fromGbk(expire, sizeof expire), flags);
    // The copy comes from _strdup, so the caller releases it with free; a null copy is reported as
    // LockFailure::Unknown.
    char *text = _strdup(QJsonDocument(form).toJson(QJsonDocument::Indented).constData());
    if (!text) {
        AppLog(QStringLiteral("[ERROR] ReadCard: Out of memory for the card text."));
        setFailure(LockFailure::Unknown);
    }
    return text;
}

bool TpLock::ClearCard(LockCard *)
{
    AppLog(QStringLiteral("[ERROR] ClearCard: 此型号的发卡器不能清卡 (not supported by this encoder)."));
    setFailure(LockFailure::NotSupported);
    return false;
}

bool TpLock::WriteCard(LockCard *card)
{
    if (!card) {
        AppLog(QStringLiteral("[ERROR] WriteCard: Invalid lockCard pointer."));
        setFailure(LockFailure::InvalidInput);
        return false;
    }
    // A card that is not complete is refused before the encoder is configured or touched.
    if (!guestCardComplete(*card)) {
        setFailure(LockFailure::InvalidInput);
        return false;
    }
    if (!Init())
        return false;
    // The vendor's way of reissuing: whatever card lies on the encoder is cancelled first.
    char cancelledCardNo[TpCard::CardNoSize] = {};
    // The cancel's answer is not checked, so a blank card or a failed cancel does not stop the
    // write that follows.
    cancelCard(cancelledCardNo);

    const QByteArray lockNo = card->lockNo.toUtf8();
    const QByteArray checkin = TpCard::timeText(card->checkin);
    const QByteArray expire = TpCard::timeText(card->expire);
    char cardNo[TpCard::CardNoSize] = {};
    // The lock number goes as UTF-8 bytes, which ReadCard reads back the same way. cardNo receives
    // the number of the new card and is not used further.
    const int result = TP_MakeGuestCardEx(cardNo, lockNo.constData(), checkin.constData(), expire.constData(),
                                          TpCard::flagsFor(*card));
    if (result != TpSuccess) {
        reportFailure(Step::Write, result);
        return false;
    }
    AppLog(QStringLiteral("[INFO] WriteCard: Card written successfully."));
    return true;
}

bool TpLock::CancelCard(LockCard *)
{
    if (!Init())
        return false;
    char cardNo[TpCard::CardNoSize] = {};
    const int result = cancelCard(cardNo);
    if (result != TpSuccess) {
        reportFailure(Step::Cancel, result);
        return false;
    }
    AppLog(QStringLiteral("[INFO] CancelCard: Card cancelled successfully."));
    return true;
}
