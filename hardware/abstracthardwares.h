// The driver interfaces: one encoder or reader model per driver class.
#pragma once

#include "idcardinfo.h"
#include "lockcard.h"
#include "lockfailure.h"

class AbstractHardwares
{
public:
    virtual ~AbstractHardwares() = default;
};

// One instance serves exactly one page request; every operation prepares the device itself.
class AbstractLock : public AbstractHardwares
{
public:
    virtual bool Init() = 0;
    // The card as a NUL-terminated UTF-8 text from malloc, released by the caller with free;
    // null on failure.
    virtual char *ReadCard(LockCard *card) = 0;
    virtual bool ClearCard(LockCard *card) = 0;
    virtual bool WriteCard(LockCard *card) = 0;
    virtual bool CancelCard(LockCard *card) = 0;

    // Why the last operation failed; Unknown where the driver cannot tell.
    LockFailure failure() const { return m_failure; }

protected:
    void setFailure(LockFailure failure) { m_failure = failure; }

private:
    LockFailure m_failure = LockFailure::Unknown;
};

class AbstractIdCard : public AbstractHardwares
{
public:
    // Fills the record on success and leaves it untouched on failure (empty idNumber).
    virtual void ReadCard(IdCardInfo *info) = 0;
};
