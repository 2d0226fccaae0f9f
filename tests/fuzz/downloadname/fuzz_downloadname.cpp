// A server's Content-Disposition header, or a name from the feed, into the file name a download is
// saved under: always a plain name that stays inside the download folder.
#include "contentdisposition.h"
#include "fuzztarget.h"

#include <QDir>

namespace {

void checkSavedName(const QString &given, const QByteArray &input)
{
    const QString name = downloadFileName(given);
    FUZZ_CHECK(!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."), input);
    FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')), input);
    const QString path = QDir::cleanPath(QDir(QStringLiteral("/downloads")).filePath(name));
    FUZZ_CHECK(path.startsWith(QLatin1String("/downloads/")) && path.count(QLatin1Char('/')) == 2,
               (given + QLatin1Char('\n') + path).toUtf8());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    checkSavedName(contentDispositionFileName(input), input);
    checkSavedName(QString::fromUtf8(input), input);
    return 0;
}
