// The F200 identity-card reader, driven through SynIDCardAPI.dll.
#pragma once

#include "abstracthardwares.h"
#include "winapi.h"

#include <QObject>
#include <QString>

// What Syn_ReadMsg writes: fixed slots of NUL-terminated GBK text.
struct SynCardData
{
    char name[32];
    char sex[6];
    char nation[20];
    char born[18];
    char address[72];
    char idNumber[38];
    char department[32];
    char validFrom[18];
    char validTo[18];
    char reserved[38];
    // Path of the portrait the library wrote; deleteLeftFiles removes it.
    char photoFileName[255];
};
// All slots are char, so there is no padding: 32+6+20+18+72+38+32+18+18+38+255 = 547, and changing
// any slot's size trips this check.
static_assert(sizeof(SynCardData) == 547, "the library writes 547 bytes");

// The record's texts as the page gets them, trimmed, the birthday as yyyy-MM-dd ("0000-00-00"
// when the record's is no date).
void decodeSynCardData(const SynCardData &data, IdCardInfo *info);

class XingZhongXingDLL : public QObject, public AbstractIdCard
{
    Q_OBJECT
public:
    XingZhongXingDLL();
    ~XingZhongXingDLL() override;

    void ReadCard(IdCardInfo *info) override;

private:
    // Entry points that LoadDLL binds in the order of synExports; all null until a load succeeds,
    // and reset when one fails.
    struct Api
    {
        int(WINAPI *Syn_FindUSBReader)() = nullptr;
        int(WINAPI *Syn_SetPhotoPath)(int option, char *directory) = nullptr;
        int(WINAPI *Syn_SetPhotoType)(int type) = nullptr;
        int(WINAPI *Syn_SetPhotoName)(int type) = nullptr;
        int(WINAPI *Syn_SetSexType)(int type) = nullptr;
        int(WINAPI *Syn_SetNationType)(int type) = nullptr;
        int(WINAPI *Syn_SetBornType)(int type) = nullptr;
        int(WINAPI *Syn_SetUserLifeBType)(int type) = nullptr;
        int(WINAPI *Syn_SetUserLifeEType)(int type, int option) = nullptr;
        int(WINAPI *Syn_ResetSAM)(int port, int ifOpen) = nullptr;
        int(WINAPI *Syn_OpenPort)(int port) = nullptr;
        int(WINAPI *Syn_SetMaxRFByte)(int port, unsigned char byte, int ifOpen) = nullptr;
        int(WINAPI *Syn_StartFindIDCard)(int port, unsigned char *serial, int ifOpen) = nullptr;
        int(WINAPI *Syn_SelectIDCard)(int port, unsigned char *selectNumber, int ifOpen) = nullptr;
        int(WINAPI *Syn_ReadMsg)(int port, int ifOpen, SynCardData *data) = nullptr;
        int(WINAPI *Syn_ClosePort)(int port) = nullptr;
    };

    bool LoadDLL();
    void fail(const QString &text);
    void failAndClose(const QString &text);
    void deleteLeftFiles();

    HMODULE hDll_ = nullptr;
    Api api;
    QString pluginDir;
    // -1 until Syn_FindUSBReader gives a port; failAndClose and the final Syn_ClosePort use it.
    int port = -1;
    // Stays 0 here and is passed as the ifOpen argument of every call that takes one.
    int ifOpen = 0;
    int lastResult = 0;
    char photoDirectory[256] = {};
    // Buffers handed to the find and select calls; this class does not read them.
    unsigned char cardSerial[4] = {};
    unsigned char cardSelectNumber[8] = {};
    // Kept as a member so that deleteLeftFiles can read the file names after ReadCard has decoded
    // the record.
    SynCardData cardData;
    QString lastError;
};
