/*
 * Turns each LockFailure into the two forms the page receives: a stable machine key and a Chinese
 * hint telling the desk clerk what to do. Both switches name every enumerator without a default,
 * and Unknown breaks out to share the closing fallback with any value outside the enum.
 */
#include "lockfailure.h"

QString lockFailureKey(LockFailure failure)
{
    // Each key is hyphenated lower case and differs from every other key, so the page can tell any
    // two reasons apart.
    switch (failure) {
    case LockFailure::NoDriver:
        return QStringLiteral("no-driver");
    case LockFailure::LibraryMissing:
        return QStringLiteral("library-missing");
    case LockFailure::LibraryIncompatible:
        return QStringLiteral("library-incompatible");
    case LockFailure::EncoderNotFound:
        return QStringLiteral("encoder-not-found");
    case LockFailure::NoCard:
        return QStringLiteral("no-card");
    case LockFailure::WrongCard:
        return QStringLiteral("wrong-card");
    case LockFailure::Refused:
        return QStringLiteral("refused");
    case LockFailure::InvalidInput:
        return QStringLiteral("invalid-input");
    case LockFailure::NotSupported:
        return QStringLiteral("not-supported");
    case LockFailure::CloudFailed:
        return QStringLiteral("cloud-failed");
    case LockFailure::Unknown:
        // Unknown and any out-of-range value cast to LockFailure both reach the final return and
        // give "unknown".
        break;
    }
    return QStringLiteral("unknown");
}

QString lockFailureHint(LockFailure failure)
{
    switch (failure) {
    case LockFailure::NoDriver:
        return QStringLiteral("本软件不支持此门锁型号，请在酒店系统中检查门锁型号设置或联系管理员。");
    case LockFailure::LibraryMissing:
        return QStringLiteral("发卡器驱动未安装，请重新安装本软件或联系管理员。");
    case LockFailure::LibraryIncompatible:
        return QStringLiteral("发卡器驱动版本不符，请重新安装本软件或联系管理员。");
    case LockFailure::EncoderNotFound:
        return QStringLiteral("未找到发卡器，请检查发卡器的 USB 线和电源后重试。");
    case LockFailure::NoCard:
        return QStringLiteral("发卡器上没有卡，请把房卡放在发卡器上后重试。");
    case LockFailure::WrongCard:
        return QStringLiteral("这张卡无法识别或不属于本酒店，请换一张房卡后重试。");
    case LockFailure::Refused:
        return QStringLiteral("发卡器拒绝了这次操作，请核对房卡和房间信息后重试。");
    case LockFailure::InvalidInput:
        return QStringLiteral("房卡信息不完整或有误，请在酒店系统中核对房间和入住信息后重试。");
    case LockFailure::NotSupported:
        return QStringLiteral("此型号的发卡器不支持该操作。");
    case LockFailure::CloudFailed:
        return QStringLiteral("无法连接门锁云平台，请检查网络后重试。");
    case LockFailure::Unknown:
        break;
    }
    // This generic retry-then-ask-the-administrator sentence covers Unknown and any value no case
    // names.
    return QStringLiteral("操作未成功，请重试；如果仍然失败，请联系管理员。");
}
