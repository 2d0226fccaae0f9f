// The PLD USB guest-card encoder of the proRFL V10.57 library build, loaded through QLibrary.
#pragma once

#include "prorflencoder.h"

#include <QLibrary>

class PldProRFLV1057 : public ProRflEncoder
{
    Q_OBJECT
public:
    PldProRFLV1057();

protected:
    bool LoadDLL() override;
    // Locks of this build are numbered with six to eight characters.
    bool acceptsLockNo(const QString &lockNo) override;

private:
    // Destroying the object leaves the library loaded in the process.
    QLibrary library;
    QString pluginDir;
};
