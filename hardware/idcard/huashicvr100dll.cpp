#include "huashicvr100dll.h"

#include "driverfactory.h"
#include "vendorlibrary.h"
#include "vendortext.h"

#include <QFile>

#include <cstring>

namespace {

constexpr ExportNames<14> termbExports{
    "CVR_InitComm",    "CVR_CloseComm", "CVR_Authenticate", "CVR_GetSAMID",      "CVR_Read_Content",
    "GetPeopleName",   "GetPeopleSex",  "GetPeopleNation",  "GetPeopleBirthday", "GetPeopleAddress",
    "GetPeopleIDCode", "GetDepartment", "GetStartDate",     "GetEndDate"};
const DriverLibrary driverLibrary{"/idcard/huashi_cvr100", "/termb.dll", exportList(termbExports)};
const IdCardDriverRegistrar<HuaShiCvr100DLL> registrar("cvr100", driverLibrary);

constexpr int success = 1;
constexpr int textBufferSize = 256;

QString fetchText(HuaShiCvr100DLL::TextExport get)
{
    char buffer[textBufferSize] = {};
    int length = textBufferSize;
    get(buffer, &length);
    return VendorText::fromGbk(buffer, textBufferSize);
}

} // namespace

bool HuaShiCvr100DLL::Api::complete() const
{
    return CVR_InitComm && CVR_CloseComm && CVR_Authenticate && CVR_GetSAMID && CVR_Read_Content &&
           GetPeopleName && GetPeopleSex && GetPeopleNation && GetPeopleBirthday && GetPeopleAddress &&
           GetPeopleIDCode && GetDepartment && GetStartDate && GetEndDate;
}

HuaShiCvr100DLL::~HuaShiCvr100DLL()
{
    closeReader();
    if (hDll_)
        FreeLibrary(hDll_);
}

bool HuaShiCvr100DLL::LoadDLL()
{
    if (!hDll_) {
        pluginDir = driverLibrary.pluginDir();
        const QString path = VendorLibrary::windowsPath(pluginDir + QLatin1String(driverLibrary.file));
        hDll_ = LoadLibraryA(path.toLocal8Bit().constData());
        if (!hDll_)
            return false;
        bindExports(hDll_, termbExports, api.CVR_InitComm, api.CVR_CloseComm, api.CVR_Authenticate,
                    api.CVR_GetSAMID, api.CVR_Read_Content, api.GetPeopleName, api.GetPeopleSex,
                    api.GetPeopleNation, api.GetPeopleBirthday, api.GetPeopleAddress, api.GetPeopleIDCode,
                    api.GetDepartment, api.GetStartDate, api.GetEndDate);
    }
    // A library without one of the calls a read needs cannot read; it fails like any other read.
    return api.complete();
}

// The reader answers on one port of 1001 to 1016 or of 1 to 16; only trying tells which.
bool HuaShiCvr100DLL::openReader()
{
    for (const int first : {1001, 1}) {
        for (int port = first; port < first + 16; ++port) {
            if (api.CVR_InitComm(port) == success) {
                portOpen = true;
                return true;
            }
        }
    }
    return false;
}

// Only a port this read opened is closed, and only once: the library answers a close without an
// open port with an error.
void HuaShiCvr100DLL::closeReader()
{
    if (!portOpen)
        return;
    api.CVR_CloseComm();
    portOpen = false;
}

void HuaShiCvr100DLL::ReadCard(IdCardInfo *info)
{
    if (!info || !LoadDLL() || !openReader() || api.CVR_Authenticate() != success)
        return;

    char samId[textBufferSize] = {};
    if (api.CVR_GetSAMID(samId) == success)
        info->samId = QString::fromUtf8(samId, static_cast<int>(strnlen(samId, sizeof samId)));

    if (api.CVR_Read_Content(1) != success) {
        closeReader();
        return;
    }
    info->name = fetchText(api.GetPeopleName);
    info->sex = fetchText(api.GetPeopleSex);
    info->nation = fetchText(api.GetPeopleNation);
    info->birthday = fetchText(api.GetPeopleBirthday);
    info->address = fetchText(api.GetPeopleAddress);
    info->idNumber = fetchText(api.GetPeopleIDCode);
    info->department = fetchText(api.GetDepartment);
    info->validFrom = fetchText(api.GetStartDate);
    info->validTo = fetchText(api.GetEndDate);

    // The library leaves the card's text, fingerprint and portrait in the working folder.
    for (const char *leftBehind : {"wz.txt", "fp.dat", "zp.bmp"})
        QFile::remove(QString::fromLatin1(leftBehind));
}
