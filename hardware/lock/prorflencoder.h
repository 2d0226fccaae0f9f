// What the PLD USB guest-card encoders on proRFL.dll share: every operation opens the encoder,
// works and closes it again. The models differ in how they load the library and in what they
// ask of a lock number before writing.
#pragma once

#include "abstracthardwares.h"
#include "prorflapi.h"

#include <QObject>

class ProRflEncoder : public QObject, public AbstractLock
{
    Q_OBJECT
public:
    ~ProRflEncoder() override;

    bool Init() override;
    char *ReadCard(LockCard *card) override;
    bool WriteCard(LockCard *card) override;
    bool ClearCard(LockCard *card) override;
    bool CancelCard(LockCard *card) override;

protected:
    // Loads the library and binds api; true when all ten exports are there.
    virtual bool LoadDLL() = 0;
    // The model's own test of a lock number, made before the encoder is touched.
    virtual bool acceptsLockNo(const QString &lockNo);

    ProRflApi api;

private:
    void CloseUSB();
    bool eraseCard(LockCard *card, const QString &operation);

    bool m_initialized = false;
};
