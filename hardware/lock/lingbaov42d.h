// The LingBao V4.2d serial card encoder, driven through LCRFRW_SDK.dll on a fixed port.
#pragma once

#include "abstracthardwares.h"
#include "winapi.h"

#include <QObject>

class LingBaoV42d : public QObject, public AbstractLock
{
    Q_OBJECT
public:
    LingBaoV42d();
    ~LingBaoV42d() override;

    bool Init() override;
    char *ReadCard(LockCard *card) override;
    bool WriteCard(LockCard *card) override;
    bool ClearCard(LockCard *card) override;
    bool CancelCard(LockCard *card) override;

private:
    bool loadDLL();
    bool checkError(int code, const QString &name);
    void CloseCom();

    // The library's calling convention is the C one: the caller removes the arguments.
    using SelectComFn = int (*)(int port, int baudRate);
    using ReadDoorCardFn = int (*)(char *lockNo, char *cardNo, int);
    using ReadDateTimeFn = int (*)(char *dateTime);
    using WriteDoorCardFn = int (*)(const char *lockNo, const char *startTime, int, int unit, int length,
                                    unsigned char replace, int, unsigned char lockOut, int);
    using CloseComFn = int (*)();

    HMODULE hDll_ = nullptr;
    int port = 3;
    bool connected = false;
    SelectComFn mifSelecom = nullptr;
    ReadDoorCardFn temReadDoorCard = nullptr;
    ReadDateTimeFn temReadDateTime = nullptr;
    WriteDoorCardFn temWriteDoorCard = nullptr;
    CloseComFn mifCloseCom = nullptr;
    QString pluginDir;
};
