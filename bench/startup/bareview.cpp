// The baseline of the start-up benchmark: a plain QtWebEngine view, without the host window, the
// web channel server, the page bridge or the update check, showing the bundled page the way the
// program does (the my:// scheme served from the page folder, a maximised window). With
// --program-switches it hands Chromium the program's own switches. It prints the program's load
// line, measured from the same process start, to standard output.
//
//   bench_startup_bare [--program-switches] PAGE_FOLDER URL
#include "browserconfiguration.h"
#include "localfolderschemehandler.h"
#include "processuptime.h"
#include "qcefcontext.h"

#include <QApplication>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCefContext::prepareProcess();
    QApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const bool programSwitches = arguments.removeAll(QStringLiteral("--program-switches")) > 0;
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: bench_startup_bare [--program-switches] PAGE_FOLDER URL\n");
        return 2;
    }
    const QString folder = arguments.at(0);
    const QUrl url(arguments.at(1));

    // Chromium reads them when the first profile starts, as in the program.
    if (programSwitches)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                browserConfiguration().chromiumArguments().join(' ').toLocal8Bit());

    LocalFolderSchemeHandler pageFolder;
    pageFolder.addFolder(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery), folder, 0);
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(url.scheme().toLatin1(), &pageFolder);

    QWebEngineView view;
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) {
        std::printf("[INFO] Page load finished (%s) %lld ms after the program started.\n",
                    ok ? "ok" : "failed", static_cast<long long>(millisecondsSinceProcessStart()));
        std::fflush(stdout);
    });
    view.setUrl(url);
    view.showMaximized();
    return application.exec();
}
