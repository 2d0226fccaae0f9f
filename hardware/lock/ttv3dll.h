// The tt-e3 guest-card encoder on a serial port, driven through CardEncoder.dll and set up with
// the hotel's configuration (hotelInfo) from the lock vendor's cloud, which the process keeps
// for 540 seconds.
#pragma once

#include "abstracthardwares.h"
#include "winapi.h"

#include <QObject>

#include <functional>
#include <optional>

// The library's 18 exports; the program calls the typed ones and requires all.
struct CardEncoderApi
{
    int(WINAPI *ConnectComm)(const char *port) = nullptr;
    int(WINAPI *InitCardEncoder)(const char *hotelInfo) = nullptr;
    int(WINAPI *ReadCard)(const char *hotelInfo, char **cardData) = nullptr;
    int(WINAPI *ClearCard)(const char *hotelInfo) = nullptr;
    int(WINAPI *WriteCard)(const char *hotelInfo, int building, int floor, const char *mac, int expire,
                           unsigned char allowLockOut) = nullptr;
    int(WINAPI *Beep)(int, int, int) = nullptr;
    FARPROC ConfigServer = nullptr;
    FARPROC DisconnectComm = nullptr;
    FARPROC InitCard = nullptr;
    FARPROC StopInitCard = nullptr;
    FARPROC GetCardNo = nullptr;
    FARPROC GetVersion = nullptr;
    FARPROC InitConstructionCard = nullptr;
    FARPROC DeInitCard = nullptr;
    FARPROC CancelCard = nullptr;
    FARPROC GetSectors = nullptr;
    FARPROC SetSectors = nullptr;
    FARPROC SetLog = nullptr;

    // Resolves all 18; when one is missing every entry is null again.
    bool bind(HMODULE library);
};

class TTV3DLL : public QObject, public AbstractLock
{
    Q_OBJECT
public:
    TTV3DLL();
    ~TTV3DLL() override;

    // Connects to the encoder on the first serial port that accepts it.
    bool Init() override;
    char *ReadCard(LockCard *card) override;
    bool ClearCard(LockCard *card) override;
    bool WriteCard(LockCard *card) override;
    bool CancelCard(LockCard *card) override;

private:
    bool loadDLL();
    bool fetchHotelInfo(const QString &clientId, const QString &clientSecret);
    std::optional<QString> requestHotelInfo(const QString &clientId, const QString &clientSecret);
    // What every card operation does first; the hotelInfo for the card functions, or nothing.
    std::optional<QByteArray> prepare(LockCard *card, bool logCredentials);
    // A card call with the hotelInfo; when the encoder answers that it lost its connection or its
    // configuration, once more after connecting and configuring it afresh. Nothing when that
    // reconnection failed, which has been reported.
    std::optional<int> callEncoder(LockCard *card, QByteArray &hotelInfo,
                                   const std::function<int(const char *hotelInfo)> &call);
    bool eraseCard(LockCard *card);
    void fail(const QString &text);
    void libraryFailure(int code);

    QString lastError;
    QString pluginDir;
    HMODULE hDll_ = nullptr;
    CardEncoderApi api;
};
