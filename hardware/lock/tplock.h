// Guest-card encoders driven through the TP interface of a LockSDK.dll. The models' builds of
// the library differ in how a card is read and cancelled and in how failures are worded; the
// rest, card form included, is this class.
#pragma once

#include "abstracthardwares.h"
#include "driverlibrary.h"
#include "winapi.h"

#include <QObject>
#include <QString>

class TpLock : public QObject, public AbstractLock
{
    Q_OBJECT
public:
    // Every model's build has these; a model's library lists them before its own.
    static constexpr ExportNames<2> commonExports{"TP_Configuration", "TP_MakeGuestCardEx"};

    ~TpLock() override;

    // Loads the library once per driver and configures the encoder on every call.
    bool Init() override;
    char *ReadCard(LockCard *card) override;
    // These encoders cannot clear a card.
    bool ClearCard(LockCard *card) override;
    bool WriteCard(LockCard *card) override;
    bool CancelCard(LockCard *card) override;

protected:
    enum class Step { Configure, Read, Write, Cancel };

    // library: the model's own declaration, which outlives every driver.
    explicit TpLock(const DriverLibrary &library);

    // The model's own read and cancel exports, bound by name; false when one is missing.
    virtual bool bindModelExports(HMODULE library) = 0;
    virtual int readGuestCard(char *cardNo, char *lockNo, char *checkin, char *expire, int *flags) = 0;
    virtual int cancelCard(char *cardNo) = 0;
    // What the operator reads when a library call answers code instead of 1.
    virtual QString failureText(Step step, int code) const;

    // Whether a binding found every export; the one it missed is logged.
    static bool bound(const char *missingExport);

private:
    bool loadLibrary();
    void reportFailure(Step step, int code);

    HMODULE hDll_ = nullptr;
    int(WINAPI *TP_Configuration)(int) = nullptr;
    int(WINAPI *TP_MakeGuestCardEx)(char *cardNo, const char *lockNo, const char *checkin, const char *expire,
                                    int flags) = nullptr;
    QString lastErrorText;
    const DriverLibrary &library;
    QString pluginDir;
};
