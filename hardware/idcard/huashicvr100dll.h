// The CVR-100 identity-card reader, driven through termb.dll. It tells the operator nothing:
// a failed read shows only as an empty identity number.
#pragma once

#include "abstracthardwares.h"
#include "winapi.h"

#include <QObject>
#include <QString>

class HuaShiCvr100DLL : public QObject, public AbstractIdCard
{
    Q_OBJECT
public:
    using TextExport = int(WINAPI *)(char *buffer, int *length);

    HuaShiCvr100DLL() = default;
    // Closes the port the read opened and releases the library.
    ~HuaShiCvr100DLL() override;

    void ReadCard(IdCardInfo *info) override;

private:
    struct Api
    {
        int(WINAPI *CVR_InitComm)(int port) = nullptr;
        int(WINAPI *CVR_CloseComm)() = nullptr;
        int(WINAPI *CVR_Authenticate)() = nullptr;
        int(WINAPI *CVR_GetSAMID)(char *samId) = nullptr;
        int(WINAPI *CVR_Read_Content)(int active) = nullptr;
        TextExport GetPeopleName = nullptr;
        TextExport GetPeopleSex = nullptr;
        TextExport GetPeopleNation = nullptr;
        TextExport GetPeopleBirthday = nullptr;
        TextExport GetPeopleAddress = nullptr;
        TextExport GetPeopleIDCode = nullptr;
        TextExport GetDepartment = nullptr;
        TextExport GetStartDate = nullptr;
        TextExport GetEndDate = nullptr;

        bool complete() const;
    };

    bool LoadDLL();
    bool openReader();
    void closeReader();

    Api api;
    HMODULE hDll_ = nullptr;
    bool portOpen = false;
    QString pluginDir;
};
