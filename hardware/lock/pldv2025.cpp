/*
 * Provides this model. proRFL.dll is loaded from its plugin directory with LoadLibraryA and bound
 * into the shared ProRflApi. Reading, writing and erasing come from ProRflEncoder, which accepts
 * any lock number for this model.
 */
#include "pldv2025.h"

#include "applog.h"
#include "driverfactory.h"
#include "operatormessage.h"
#include "vendorlibrary.h"

namespace {

const DriverLibrary driverLibrary{"/lock/pld-v2025-prousb-20211115", "/proRFL.dll",
                                  exportList(ProRflApi::exportNames)};
const LockDriverRegistrar<PLDV2025> registrar("pld-v2025-prousb-20211115", driverLibrary);

} // namespace

PLDV2025::PLDV2025() : pluginDir(driverLibrary.pluginDir()) {}

bool PLDV2025::LoadDLL()
{
    if (hDll_)
        return true;

    const QString libraryPath = pluginDir + QLatin1String(driverLibrary.file);
    // A file that is not there is reported as LibraryMissing before Windows is asked to load it,
    // so that case gets its own failure instead of a load error code.
    if (!VendorLibrary::checkPresent(libraryPath)) {
        setFailure(LockFailure::LibraryMissing);
        return false;
    }

    hDll_ = LoadLibraryA(VendorLibrary::windowsPath(libraryPath).toLocal8Bit().constData());
    if (!hDll_) {
        // The error is read straight after the failed call, before logging or the message box can
        // overwrite it.
        const DWORD error = GetLastError();
        setFailure(VendorLibrary::loadFailure(error));
        AppLog(QStringLiteral("[ERROR] LoadDLL: Failed to load DLL. Error code: ") + QString::number(error));
        OperatorMessage::information(QStringLiteral("错误"),
                                     QStringLiteral("加载DLL失败，错误代码: ") + QString::number(error));
        return false;
    }

    if (!api.bind(hDll_)) {
        AppLog(QStringLiteral("[ERROR] LoadDLL: Failed to get function addresses."));
        setFailure(LockFailure::LibraryIncompatible);
        // An incomplete library is released, so a later load does not take it for a usable one.
        FreeLibrary(hDll_);
        hDll_ = nullptr;
        return false;
    }
    AppLog(QStringLiteral("[INFO] LoadDLL: DLL loaded successfully."));
    return true;
}
