// The PLD USB guest-card encoder (2021-11-15 library build), driven through proRFL.dll.
#pragma once

#include "abstracthardwares.h"
#include "prorflapi.h"

#include <QObject>

class PLDV2025 : public QObject, public AbstractLock
{
    Q_OBJECT
public:
    PLDV2025();
    ~PLDV2025() override;

    bool Init() override;
    char *ReadCard(LockCard *card) override;
    bool WriteCard(LockCard *card) override;
    bool ClearCard(LockCard *card) override;
    bool CancelCard(LockCard *card) override;

private:
    bool LoadDLL();
    void CloseUSB();
    bool eraseCard(LockCard *card, const QString &operation);

    HMODULE hDll_ = nullptr;
    ProRflApi api;
    QString pluginDir;
    bool m_initialized = false;
};
