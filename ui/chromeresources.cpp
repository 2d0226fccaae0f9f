#include "chromeresources.h"

#include <QtGlobal>

// Outside any namespace: the macro declares the registration function at block scope.
static bool registerChromeResources()
{
    Q_INIT_RESOURCE(chrome);
    return true;
}

void initChromeResources()
{
    static const bool registered = registerChromeResources();
    Q_UNUSED(registered)
}
