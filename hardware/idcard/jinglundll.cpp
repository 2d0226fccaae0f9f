#include "jinglundll.h"

#include "applog.h"
#include "driverfactory.h"
#include "operatormessage.h"
#include "resolveexport.h"
#include "vendorlibrary.h"
#include "vendortext.h"

#include <QCoreApplication>
#include <QThread>

namespace {

const IdCardDriverRegistrar<JingLunDll> registrar("jinglun_idr210");

constexpr int firstPort = 1001;
constexpr int lastPort = 1016;
constexpr unsigned long portPauseMs = 100;
constexpr int success = 1;

} // namespace

JingLunDll::JingLunDll()
    : pluginDir(QCoreApplication::applicationDirPath() + QStringLiteral("/idcard/jinglun"))
{
}

JingLunDll::~JingLunDll()
{
    if (!hDll_)
        return;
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
    const QString path = VendorLibrary::windowsPath(pluginDir + QStringLiteral("/sdtapi.dll"));
    hDll_ = LoadLibraryA(path.toLocal8Bit().constData());
    if (!hDll_) {
        fail(QStringLiteral("加载DLL失败: ") + path);
        return false;
    }

    // The operator's texts name the exports as the vendor's documentation does.
    const auto bind = [&](const char *name, const char *documentedName, auto &entry) {
        if (resolveExport(hDll_, name, entry))
            return true;
        const DWORD error = GetLastError();
        fail(QStringLiteral("绑定函数 %1 失败, 错误代码: ").arg(QLatin1String(documentedName)) +
             QString::number(error));
        return false;
    };
    const bool complete = bind("InitComm", "IDR_InitComm", api.InitComm) &&
                          bind("CloseComm", "IDR_CloseComm", api.CloseComm) &&
                          bind("Authenticate", "IDR_Authenticate", api.Authenticate) &&
                          bind("ReadBaseInfos", "IDR_ReadBaseInfos", api.ReadBaseInfos) &&
                          bind("ReadBaseMsg", "IDR_ReadBaseMsg", api.ReadBaseMsg) &&
                          bind("GetSAMIDToStr", "IDR_GetSAMID", api.GetSAMIDToStr);
    if (!complete) {
        if (api.CloseComm)
            api.CloseComm();
        FreeLibrary(hDll_);
        hDll_ = nullptr;
        api = Api();
        return false;
    }
    return true;
}

// The reader sits on one of the ports 1001 to 1016; which one, only trying tells.
bool JingLunDll::openReader()
{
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
    if (!info || !LoadDLL() || !openReader())
        return;

    int result = api.Authenticate();
    if (result != success) {
        fail(QStringLiteral("认证失败，请将身份证放在阅读器上。错误代码: ") + QString::number(result));
        return;
    }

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
        fail(QStringLiteral("读取身份证信息失败：请重新放置身份证在阅读器上"));
    }

    char samId[256] = {};
    if (api.GetSAMIDToStr(samId) == success)
        info->samId = VendorText::fromGbk(samId, sizeof samId);
}
