// The HX E521 card encoder, driven through HXLOCKSDK_E1.dll, which finds the encoder's port itself.
#pragma once

#include "abstracthardwares.h"
#include "winapi.h"

#include <QObject>

// Each public operation initialises the encoder, acts, and leaves the port closed, on success and
// on failure alike.
class HXE521Lock : public QObject, public AbstractLock
{
    Q_OBJECT
public:
    HXE521Lock();
    ~HXE521Lock() override;

    bool Init() override;
    char *ReadCard(LockCard *card) override;
    bool WriteCard(LockCard *card) override;
    bool ClearCard(LockCard *card) override;
    bool CancelCard(LockCard *card) override;

private:
    bool loadDLL();
    // Zero is success; any other result sets the failure, closes the port and tells the operator.
    bool checkResult(int result, const QString &name);
    void closeAfterSuccess();
    bool clearGuestCard(const QString &operation, const QString &checkName);

    using GetReaderPortFn = int(WINAPI *)(int *port, int);
    using OpenPortFn = int(WINAPI *)(int port);
    using ConnectReaderFn = int(WINAPI *)();
    using ClosePortFn = int(WINAPI *)();
    using ReadGuestCardFn = int(WINAPI *)(char *lockNo, char *startTime, int *unit, int *length, int *replace,
                                          char *cardNo, int mode);
    using WriteGuestCardFn = int(WINAPI *)(const char *lockNo, const char *startTime, int unit, int length,
                                           int replace, const char *cardNo, int, int);
    using ClearGuestCardFn = int(WINAPI *)(int);

    // Owned: freed in the destructor, and at once when binding is incomplete, so no partial
    // library stays loaded.
    HMODULE hDll_ = nullptr;
    // Null until loadDLL binds all seven exports together.
    GetReaderPortFn getReaderPort = nullptr;
    OpenPortFn openPort = nullptr;
    ConnectReaderFn connectReader = nullptr;
    ClosePortFn closePort = nullptr;
    ReadGuestCardFn readGuestCard = nullptr;
    WriteGuestCardFn writeGuestCard = nullptr;
    ClearGuestCardFn clearGuestCardFn = nullptr;
    // Filled by GetReaderPort on each Init and then opened.
    int readerPort = -1;
    bool connected = false;
    // The directory the library file is looked for in, set at construction.
    QString pluginDir;
};
