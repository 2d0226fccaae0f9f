// What reader libraries hand back: the F200's 547-byte record into the card's fields (the
// birthday a date or the unreadable mark), and any bytes as the GBK texts every reader decodes.
#include "fuzztarget.h"
#include "idcard/xingzhongxingdll.h"
#include "vendortext.h"

#include <QCoreApplication>
#include <QDate>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication<QCoreApplication>();
    const QByteArray input = Fuzz::bytes(data, size);

    if (size >= sizeof(SynCardData)) {
        SynCardData record;
        std::memcpy(&record, data, sizeof record);
        IdCardInfo info;
        decodeSynCardData(record, &info);
        FUZZ_CHECK(info.birthday == QLatin1String("0000-00-00") ||
                       (info.birthday.size() == 10 &&
                        QDate::fromString(info.birthday, QStringLiteral("yyyy-MM-dd")).isValid()),
                   info.birthday.toUtf8());
        for (const QString &field : {info.name, info.sex, info.nation, info.address, info.idNumber,
                                     info.department, info.validFrom, info.validTo})
            FUZZ_CHECK(!field.contains(QChar(0)), input);
    }

    // A text that came from GBK and goes back to a library comes back the same.
    const QString text = VendorText::fromGbk(input.constData(), int(size));
    FUZZ_CHECK(!text.contains(QChar(0)), input);
    FUZZ_CHECK(VendorText::fromGbk(input) == VendorText::fromGbk(input.constData()), input);
    if (const std::optional<QByteArray> gbk = VendorText::toGbk(text))
        FUZZ_CHECK(VendorText::fromGbk(*gbk) == text, input);
    return 0;
}
