/*
 * Reads an identity card through SynIDCardAPI.dll, which is loaded on first use and kept until
 * destruction. ReadCard finds the USB reader's port, sets the output formats, resets the SAM and
 * opens the port, then finds, selects and reads the card into the member cardData.
 * decodeSynCardData turns that fixed record into IdCardInfo text, and deleteLeftFiles removes the
 * files the library wrote before the port is closed. Failures before the port opens are only
 * reported through fail; later ones go through failAndClose, so the port is not left open.
 */
#include "xingzhongxingdll.h"

#include "applog.h"
#include "driverfactory.h"
#include "operatormessage.h"
#include "vendorlibrary.h"
#include "vendortext.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>

#include <cstddef>

namespace {

// Must stay in the order in which LoadDLL passes the api pointers to bindExports.
constexpr ExportNames<16> synExports{
    "Syn_FindUSBReader",    "Syn_SetPhotoPath",  "Syn_SetPhotoType", "Syn_SetPhotoName",
    "Syn_SetSexType",       "Syn_SetNationType", "Syn_SetBornType",  "Syn_SetUserLifeBType",
    "Syn_SetUserLifeEType", "Syn_ResetSAM",      "Syn_OpenPort",     "Syn_SetMaxRFByte",
    "Syn_StartFindIDCard",  "Syn_SelectIDCard",  "Syn_ReadMsg",      "Syn_ClosePort"};
const DriverLibrary driverLibrary{"/idcard/F200", "/SynIDCardAPI.dll", exportList(synExports)};
const IdCardDriverRegistrar<XingZhongXingDLL> registrar("F200", driverLibrary);

const QString noReaderText = QStringLiteral("初始化身份证阅读器失败，请检查设备是否连接、驱动是否安装!");
const QString unreadableBirthday = QStringLiteral("0000-00-00");

// The slot size comes from the array type, so decoding is bounded by the slot even when the
// library fills it to the end with no terminator.
template <std::size_t Size> QString slotText(const char (&slot)[Size])
{
    return VendorText::fromGbk(slot, static_cast<int>(Size));
}

// The library delivers "1990年01月02日" under the born type the driver sets; the page wants ISO.
QString normalisedBirthday(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("(\\d{4})年(\\d{2})月(\\d{2})日"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        AppLog(QStringLiteral("ERROR: Date format does not match expected pattern - ") + text);
        return unreadableBirthday;
    }
    // For "1990年01月02日" the captures join to "1990-01-02"; "1990年13月40日" matches the pattern but
    // fails the QDate check below and yields "0000-00-00".
    const QString joined =
        match.captured(1) + QLatin1Char('-') + match.captured(2) + QLatin1Char('-') + match.captured(3);
    const QDate date = QDate::fromString(joined, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        AppLog(QStringLiteral("ERROR: Invalid date format after cleanup - ") + joined);
        return unreadableBirthday;
    }
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The WLT file is named after the number on the card; a name that reaches into another folder
// must not make the program delete a file there.
bool isPlainFileName(const QString &name)
{
    static const QRegularExpression separator(QStringLiteral("[/\\\\:]"));
    return !name.contains(separator) && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

void decodeSynCardData(const SynCardData &data, IdCardInfo *info)
{
    // samId is not part of the record and keeps whatever the caller held.
    info->name = slotText(data.name).trimmed();
    info->sex = slotText(data.sex).trimmed();
    info->nation = slotText(data.nation).trimmed();
    info->birthday = normalisedBirthday(slotText(data.born).trimmed());
    info->address = slotText(data.address).trimmed();
    info->idNumber = slotText(data.idNumber).trimmed();
    info->department = slotText(data.department).trimmed();
    info->validFrom = slotText(data.validFrom).trimmed();
    info->validTo = slotText(data.validTo).trimmed();
}

XingZhongXingDLL::XingZhongXingDLL() : pluginDir(driverLibrary.pluginDir()) {}

// The port is closed inside every read; only the library is left to release.
XingZhongXingDLL::~XingZhongXingDLL()
{
    if (hDll_)
        FreeLibrary(hDll_);
}

// Loaded at run time rather than linked, so that a desk without this reader still starts.
bool XingZhongXingDLL::LoadDLL()
{
    // A load failure is only logged here; ReadCard is what tells the operator.
    if (hDll_)
        return true;
    const QString path = VendorLibrary::windowsPath(pluginDir + QLatin1String(driverLibrary.file));
    hDll_ = LoadLibraryA(path.toLocal8Bit().constData());
    if (!hDll_) {
        AppLog(QStringLiteral("[ERROR] LoadDLL: Failed to load %1, error code: %2")
                   .arg(path)
                   .arg(GetLastError()));
        return false;
    }

    const char *missing =
        bindExports(hDll_, synExports, api.Syn_FindUSBReader, api.Syn_SetPhotoPath, api.Syn_SetPhotoType,
                    api.Syn_SetPhotoName, api.Syn_SetSexType, api.Syn_SetNationType, api.Syn_SetBornType,
                    api.Syn_SetUserLifeBType, api.Syn_SetUserLifeEType, api.Syn_ResetSAM, api.Syn_OpenPort,
                    api.Syn_SetMaxRFByte, api.Syn_StartFindIDCard, api.Syn_SelectIDCard, api.Syn_ReadMsg,
                    api.Syn_ClosePort);
    if (missing) {
        AppLog(QStringLiteral("[ERROR] LoadDLL: %1 has no export %2.").arg(path, QLatin1String(missing)));
        FreeLibrary(hDll_);
        hDll_ = nullptr;
        // Clearing the pointers along with hDll_ lets the next read retry the load from the start.
        api = Api();
        return false;
    }
    return true;
}

void XingZhongXingDLL::fail(const QString &text)
{
    lastError = text;
    OperatorMessage::information(QStringLiteral("提示"), text);
}

// Used only once Syn_OpenPort has succeeded, so port is the open one.
void XingZhongXingDLL::failAndClose(const QString &text)
{
    fail(text);
    api.Syn_ClosePort(port);
}

void XingZhongXingDLL::ReadCard(IdCardInfo *info)
{
    if (!info)
        return;
    // A missing or incomplete library is, to the operator, a reader that is not there.
    if (!LoadDLL()) {
        fail(noReaderText);
        return;
    }
    port = api.Syn_FindUSBReader();
    // The finder returns the reader's port number; zero or below means no reader was found.
    if (port <= 0) {
        fail(noReaderText);
        return;
    }

    // The format setters run on every read, before the port opens; born type 1 gives the form that
    // normalisedBirthday parses.
    api.Syn_SetPhotoPath(1, photoDirectory);
    api.Syn_SetPhotoType(0);
    api.Syn_SetPhotoName(2);
    api.Syn_SetSexType(1);
    api.Syn_SetNationType(1);
    api.Syn_SetBornType(1);
    api.Syn_SetUserLifeBType(1);
    api.Syn_SetUserLifeEType(1, 1);
    api.Syn_ResetSAM(port, ifOpen);

    // A port that failed to open is not closed, hence fail rather than failAndClose.
    lastResult = api.Syn_OpenPort(port);
    if (lastResult != 0) {
        fail(QStringLiteral("打开设备端口失败，错误码: ") + QString::number(lastResult));
        return;
    }
    lastResult = api.Syn_SetMaxRFByte(port, 80, ifOpen);
    if (lastResult != 0) {
        failAndClose(QStringLiteral("设置射频适配器失败"));
        return;
    }
    lastResult = api.Syn_StartFindIDCard(port, cardSerial, ifOpen);
    if (lastResult != 0) {
        failAndClose(QStringLiteral("未读取到卡片，请将身份证放置在阅读器上"));
        return;
    }
    lastResult = api.Syn_SelectIDCard(port, cardSelectNumber, ifOpen);
    if (lastResult != 0) {
        failAndClose(QStringLiteral("选卡出错"));
        return;
    }
    lastResult = api.Syn_ReadMsg(port, ifOpen, &cardData);
    // 1 is a read whose record is complete as well.
    if (lastResult != 0 && lastResult != 1) {
        failAndClose(QStringLiteral("读取身份证信息出错，错误码: ") + QString::number(lastResult));
        return;
    }

    // Decoding comes before deleteLeftFiles, which reads the photo name and the number from the
    // same cardData.
    decodeSynCardData(cardData, info);

    // Only a complete read reaches here; on the failure paths the library's files are not removed.
    deleteLeftFiles();
    api.Syn_ClosePort(port);
}

// The library leaves the portrait and the card's raw image behind; neither may stay on the desk.
void XingZhongXingDLL::deleteLeftFiles()
{
    const QString portrait = slotText(cardData.photoFileName);
    // An empty slot means the library named no portrait.
    if (!portrait.isEmpty())
        QFile::remove(portrait);

    // The name is relative, so QFile resolves it against the process's current directory.
    const QString wltName = slotText(cardData.idNumber);
    if (isPlainFileName(wltName))
        QFile::remove(wltName + QStringLiteral(".WLT"));
    else
        AppLog(QStringLiteral("[WARNING] ReadCard: The identity number is no plain file name; no WLT file "
                              "was deleted."));
}
