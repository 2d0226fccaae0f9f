// The YGS RF50 guest-card encoder (library 4.82), on the TP interface: plain read and cancel
// calls, and failures worded from the vendor's table of result codes.
#pragma once

#include "tplock.h"

#include <QHash>

class YGSDLL : public TpLock
{
    Q_OBJECT
public:
    YGSDLL();

    // Result code to its text; built on first use and shared by every instance.
    static const QHash<int, QString> &errorTable();
    // The table's text for the code, or the unknown-error text, followed by the code.
    static QString errorMessage(int code);

private:
    bool bindModelExports(HMODULE library) override;
    int readGuestCard(char *cardNo, char *lockNo, char *checkin, char *expire, int *flags) override;
    int cancelCard(char *cardNo) override;
    QString failureText(Step step, int code) const override;

    int(WINAPI *TP_ReadGuestCardEx)(char *cardNo, char *lockNo, char *checkin, char *expire,
                                    int *flags) = nullptr;
    int(WINAPI *TP_CancelCard)(char *cardNo) = nullptr;
};
