/*
 * Registers this YGS RF50 driver under its name with its library folder, file and exports, and
 * supplies the model hooks TpLock calls: binding two model-specific exports, forwarding read and
 * cancel to them, and wording failures from the vendor's result-code table.
 */
#include "ygsdll.h"

#include "driverfactory.h"

namespace {

// The order of these names matches the order of the member pointers passed to bindExports below.
constexpr ExportNames<2> ygsExports{"TP_ReadGuestCardEx", "TP_CancelCard"};
const DriverLibrary driverLibrary{"/lock/ygs-rf50-v4.82", "/LockSDK.dll",
                                  exportList(TpLock::commonExports, ygsExports),
                                  LOAD_WITH_ALTERED_SEARCH_PATH};
// The registration name matches the library folder's last component.
const LockDriverRegistrar<YGSDLL> registrar("ygs-rf50-v4.82", driverLibrary);

} // namespace

YGSDLL::YGSDLL() : TpLock(driverLibrary) {}

const QHash<int, QString> &YGSDLL::errorTable()
{
    static const QHash<int, QString> table{
        {-1, QStringLiteral("没检测到卡片")},
        {-2, QStringLiteral("没检测到读卡器")},
        {-3, QStringLiteral("无效卡")},
        {-4, QStringLiteral("卡类型错误")},
        {-5, QStringLiteral("读写错误")},
        {-6, QStringLiteral("端口未打开")},
        {-7, QStringLiteral("数据卡结束")},
        {-8, QStringLiteral("无效参数")},
        {-9, QStringLiteral("无效操作")},
        {-10, QStringLiteral("其它错误")},
        {-11, QStringLiteral("端口已被占用")},
        {-12, QStringLiteral("通讯错误")},
        {-20, QStringLiteral("客户码错误")},
        {-30, QStringLiteral("无授权卡信息")},
        {-31, QStringLiteral("间数超出了可用扇区")},
    };
    return table;
}

QString YGSDLL::errorMessage(int code)
{
    // A listed code such as -3 gives its table text followed by the code; an unlisted code such as
    // -50 gives the unknown-error text with -50.
    return errorTable().value(code, QStringLiteral("未知错误")) + QStringLiteral(" (错误码: %1)").arg(code);
}

bool YGSDLL::bindModelExports(HMODULE library)
{
    // Fills both member pointers from the library by the names in ygsExports.
    return bound(bindExports(library, ygsExports, TP_ReadGuestCardEx, TP_CancelCard));
}

int YGSDLL::readGuestCard(char *cardNo, char *lockNo, char *checkin, char *expire, int *flags)
{
    return TP_ReadGuestCardEx(cardNo, lockNo, checkin, expire, flags);
}

int YGSDLL::cancelCard(char *cardNo)
{
    return TP_CancelCard(cardNo);
}

// Every step words its failure from the table alone.
QString YGSDLL::failureText(Step, int code) const
{
    return errorMessage(code);
}
