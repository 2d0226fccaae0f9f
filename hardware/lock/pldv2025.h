// The PLD USB guest-card encoder (2021-11-15 library build), driven through proRFL.dll.
#pragma once

#include "prorflencoder.h"

class PLDV2025 : public ProRflEncoder
{
    Q_OBJECT
public:
    PLDV2025();

protected:
    bool LoadDLL() override;

private:
    HMODULE hDll_ = nullptr;
    QString pluginDir;
};
