#include "systemopen.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

namespace {

// The desktop's program for a type, as xdg-open would choose it; empty when there is none.
QString defaultProgramFor(const QString &mimeType)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

} // namespace

// xdg-open is started detached, so QDesktopServices reports success even when it then finds no
// program for the file (as for a Windows installer here); ask the desktop first.
bool openWithSystem(const QString &path)
{
    if (defaultProgramFor(QMimeDatabase().mimeTypeForFile(path).name()).isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
