// The YLW lock0918 (GaoJi V12) USB guest-card encoder on proRFL.dll: each export is looked up
// right before its call, and a read hands back the card's raw data text.
#pragma once

#include "abstracthardwares.h"
#include "winapi.h"

#include <QObject>

class YLWLock0918GaoJiV12 : public QObject, public AbstractLock
{
    Q_OBJECT
public:
    YLWLock0918GaoJiV12();
    ~YLWLock0918GaoJiV12() override;

    bool Init() override;
    char *ReadCard(LockCard *card) override;
    bool WriteCard(LockCard *card) override;
    bool ClearCard(LockCard *card) override;
    bool CancelCard(LockCard *card) override;

private:
    bool LoadDLL();
    bool eraseCard(LockCard *card);
    void CloseUSB();
    template <typename Function> Function exported(const char *name) const;
    template <typename Function> Function required(const char *name);
    bool succeeded(int result);

    HMODULE hDll_ = nullptr;
    QString pluginDir;
};
