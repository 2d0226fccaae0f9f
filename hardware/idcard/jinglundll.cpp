/*
 * Reads a resident identity card through the vendor's sdtapi.dll, which is loaded on first use and
 * kept for the object's life. ReadCard runs LoadDLL, then openReader to find the port, then
 * Authenticate, ReadBaseInfos and GetSAMIDToStr, and turns each GBK buffer into text on the
 * IdCardInfo. Every failure goes through fail, which keeps the text in lastError and shows it to
 * the operator; ReadCard itself returns nothing. The registrar registers the class under
 * "jinglun_idr210" together with the library description in driverLibrary.
 */
#include "jinglundll.h"

#include "applog.h"
#include "driverfactory.h"
#include "operatormessage.h"
#include "vendorlibrary.h"
#include "vendortext.h"

#include <QThread>

namespace {

// Order matters: LoadDLL passes the api pointers to bindExports in this same order, and
// documentedNames must stay index for index with this list.
constexpr ExportNames<6> sdtapiExports{"InitComm",      "CloseComm",   "Authenticate",
                                       "ReadBaseInfos", "ReadBaseMsg", "GetSAMIDToStr"};
// The same calls as the vendor's documentation names them, which is how the operator is told.
constexpr ExportNames<6> documentedNames{"IDR_InitComm",      "IDR_CloseComm",   "IDR_Authenticate",
                                         "IDR_ReadBaseInfos", "IDR_ReadBaseMsg", "IDR_GetSAMID"};
const DriverLibrary driverLibrary{"/idcard/jinglun", "/sdtapi.dll", exportList(sdtapiExports)};
const IdCardDriverRegistrar<JingLunDll> registrar("jinglun_idr210", driverLibrary);

// Finds the export's index in sdtapiExports and returns the vendor name at that index, so a
// missing "GetSAMIDToStr" is reported as "IDR_GetSAMID"; a name not in the list comes back
// unchanged.
const char *documentedName(const char *exportName)
{
    for (std::size_t i = 0; i < sdtapiExports.size(); ++i) {
        if (sdtapiExports[i] == exportName)
            return documentedNames[i];
    }
    return exportName;
}

constexpr int firstPort = 1001;
constexpr int lastPort = 1016;
constexpr unsigned long portPauseMs = 100;
// Each vendor call checked here reports success as 1, not 0.
constexpr int success = 1;

} // namespace

JingLunDll::JingLunDll() : pluginDir(driverLibrary.pluginDir()) {}

JingLunDll::~JingLunDll()
{
    if (!hDll_)
        return;
    // CloseComm runs whenever it was bound, whether or not a read ever opened a port.
    if (api.CloseComm)
        api.CloseComm();
    FreeLibrary(hDll_);
}

void JingLunDll::fail(const QString &text)
{
    lastError = text;
    OperatorMessage::information(QStringLiteral("提示"), text);
}

bool JingLunDll::LoadDLL()
{
    if (hDll_)
        return true;
    const QString path = VendorLibrary::windowsPath(pluginDir + QLatin1String(driverLibrary.file));
    hDll_ = LoadLibraryA(path.toLocal8Bit().constData());
    if (!hDll_) {
        fail(QStringLiteral("加载DLL失败: ") + path);
        return false;
    }

    const char *missing = bindExports(hDll_, sdtapiExports, api.InitComm, api.CloseComm, api.Authenticate,
                                      api.ReadBaseInfos, api.ReadBaseMsg, api.GetSAMIDToStr);
    if (missing) {
        // Taken straight after the lookup, so that the code belongs to the failed binding.
        const DWORD error = GetLastError();
        fail(QStringLiteral("绑定函数 %1 失败, 错误代码: ").arg(QLatin1String(documentedName(missing))) +
             QString::number(error));
        // The failed binding cleared every entry, CloseComm's too: it is looked up on its own.
        if (const auto closeComm =
                reinterpret_cast<decltype(api.CloseComm)>(GetProcAddress(hDll_, "CloseComm")))
            closeComm();
        FreeLibrary(hDll_);
        hDll_ = nullptr;
        // With hDll_ null and the pointers cleared, the next ReadCard retries the whole load.
        api = Api();
        return false;
    }
    return true;
}

// The reader sits on one of the ports 1001 to 1016; which one, only trying tells.
bool JingLunDll::openReader()
{
    // Ports are tried in ascending order with a 100 ms pause after each failure, so a missing
    // reader costs 16 attempts and 1.6 s of sleep before the error is shown.
    for (int port = firstPort; port <= lastPort; ++port) {
        const int result = api.InitComm(port);
        AppLog(QStringLiteral("[DEBUG]: Trying port %1, result: %2").arg(port).arg(result));
        if (result == success)
            return true;
        QThread::msleep(portPauseMs);
    }
    fail(QStringLiteral("初始化身份证阅读器失败，请检查设备是否连接、驱动是否安装!"));
    return false;
}

void JingLunDll::ReadCard(IdCardInfo *info)
{
    // The port is probed again on every read; only the destructor calls CloseComm.
    if (!info || !LoadDLL() || !openReader())
        return;

    int result = api.Authenticate();
    if (result != success) {
        fail(QStringLiteral("认证失败，请将身份证放在阅读器上。错误代码: ") + QString::number(result));
        return;
    }

    // Zero-filled so that each field stays terminated within its buffer; fromGbk is given the full
    // buffer size as its limit.
    char name[32] = {};
    char sex[8] = {};
    char nation[8] = {};
    char birthday[16] = {};
    char idNumber[32] = {};
    char address[128] = {};
    char department[32] = {};
    char validFrom[16] = {};
    char validTo[16] = {};
    result =
        api.ReadBaseInfos(name, sex, nation, birthday, idNumber, address, department, validFrom, validTo);
    if (result == success) {
        info->name = VendorText::fromGbk(name, sizeof name);
        info->sex = VendorText::fromGbk(sex, sizeof sex);
        info->nation = VendorText::fromGbk(nation, sizeof nation);
        info->birthday = VendorText::fromGbk(birthday, sizeof birthday);
        info->idNumber = VendorText::fromGbk(idNumber, sizeof idNumber);
        info->address = VendorText::fromGbk(address, sizeof address);
        info->department = VendorText::fromGbk(department, sizeof department);
        info->validFrom = VendorText::fromGbk(validFrom, sizeof validFrom);
        info->validTo = VendorText::fromGbk(validTo, sizeof validTo);
    } else {
        // On this path the info fields keep whatever they held before the call.
        fail(QStringLiteral("读取身份证信息失败：请重新放置身份证在阅读器上"));
    }

    // The SAM id is read even when the card data failed; a failed read here leaves samId unchanged
    // and is not reported.
    char samId[256] = {};
    if (api.GetSAMIDToStr(samId) == success)
        info->samId = VendorText::fromGbk(samId, sizeof samId);
}
