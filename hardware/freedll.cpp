/*
 * Releases a vendor library and nulls the caller's handle, so a second call with the same handle
 * only logs a warning.
 */
#include "freedll.h"

#include "applog.h"

void FreeDLL(HMODULE &handle)
{
    if (!handle) {
        AppLog(QStringLiteral("[WARNING] FreeDLL: Attempt to release DLL when hDll_ is null."));
        return;
    }
    AppLog(QStringLiteral("[DEBUG] FreeDLL called: hDll_=") +
           QString::number(reinterpret_cast<quintptr>(handle)));
    FreeLibrary(handle);
    handle = nullptr;
    AppLog(QStringLiteral("[INFO] FreeDLL: DLL released."));
}
