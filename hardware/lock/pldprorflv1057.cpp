/*
 * Provides the proRFL V10.57 model. It loads proRFL.dll from its own plugin directory through
 * QLibrary and binds the shared ProRflApi, while every card operation comes from ProRflEncoder.
 * Its only other rule is the length of a lock number, which is tested before any write.
 */
#include "pldprorflv1057.h"

#include "applog.h"
#include "driverfactory.h"
#include "operatormessage.h"
#include "vendorlibrary.h"

namespace {

const DriverLibrary driverLibrary{"/lock/pld-proRFL-V10-57", "/proRFL.dll",
                                  exportList(ProRflApi::exportNames)};
const LockDriverRegistrar<PldProRFLV1057> registrar("pld-proRFL-V10-57", driverLibrary);

} // namespace

PldProRFLV1057::PldProRFLV1057() : pluginDir(driverLibrary.pluginDir()) {}

bool PldProRFLV1057::LoadDLL()
{
    // A loaded library is reused as it is. After a failed bind it was unloaded, so the next call
    // loads and binds again.
    if (library.isLoaded())
        return true;

    const QString libraryPath = pluginDir + QLatin1String(driverLibrary.file);
    library.setFileName(libraryPath);
    if (!library.load()) {
        AppLog(QStringLiteral("[ERROR] LoadDLL: Failed to load DLL: ") + library.errorString());
        setFailure(VendorLibrary::loadFailure(libraryPath));
        OperatorMessage::information(QStringLiteral("错误"),
                                     QStringLiteral("加载DLL失败: ") + library.errorString());
        return false;
    }
    if (!api.bind([this](const char *name) { return reinterpret_cast<FARPROC>(library.resolve(name)); })) {
        AppLog(QStringLiteral("[ERROR] LoadDLL: Failed to get function addresses."));
        setFailure(LockFailure::LibraryIncompatible);
        library.unload();
        return false;
    }
    AppLog(QStringLiteral("[INFO] LoadDLL: DLL loaded successfully."));
    return true;
}

// Only the length is tested: "ABCDEF" passes, and "12345" fails with a message box to the
// operator.
bool PldProRFLV1057::acceptsLockNo(const QString &lockNo)
{
    if (lockNo.size() >= 6 && lockNo.size() <= 8)
        return true;
    AppLog(QStringLiteral("[ERROR] WriteCard: Invalid lockNo length (%1), must be 6-8 characters")
               .arg(lockNo.size()));
    OperatorMessage::information(QStringLiteral("错误"),
                                 QStringLiteral("当前房间的锁号配置不正确，长度应该是6-8位的数字"));
    return false;
}
