// The IDR210 identity-card reader, driven through sdtapi.dll.
#pragma once

#include "abstracthardwares.h"
#include "winapi.h"

#include <QObject>
#include <QString>

class JingLunDll : public QObject, public AbstractIdCard
{
    Q_OBJECT
public:
    JingLunDll();
    // Closes the port the read opened and releases the library.
    ~JingLunDll() override;

    void ReadCard(IdCardInfo *info) override;

private:
    // Entry points that LoadDLL binds, in the order of sdtapiExports; all null until a load
    // succeeds, and reset to null when one fails.
    struct Api
    {
        int(WINAPI *InitComm)(int port) = nullptr;
        int(WINAPI *CloseComm)() = nullptr;
        int(WINAPI *Authenticate)() = nullptr;
        int(WINAPI *ReadBaseInfos)(char *name, char *sex, char *nation, char *birthday, char *idNumber,
                                   char *address, char *department, char *validFrom, char *validTo) = nullptr;
        FARPROC ReadBaseMsg = nullptr;
        int(WINAPI *GetSAMIDToStr)(char *samId) = nullptr;
    };

    bool LoadDLL();
    bool openReader();
    void fail(const QString &text);

    Api api;
    // Non-null only while the library is loaded and every pointer in api is bound.
    HMODULE hDll_ = nullptr;
    QString lastError;
    // Folder of the library, taken from driverLibrary when the object is built.
    QString pluginDir;
};
