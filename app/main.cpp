/*
 * Starts the desktop program: a second start exits at once; otherwise it loads the Chinese
 * translation when present, applies the dark theme, brings up the embedded browser runtime unless
 * the platform is offscreen, and shows a maximised frameless window around the host. After the
 * event loop ends, objects are destroyed in an order that keeps each one's dependencies alive.
 */
#include "browserconfiguration.h"
#include "crashrecords.h"
#include "framelesswindow.h"
#include "hostara.h"
#include "qcefcontext.h"
#include "singleapplication.h"
#include "stylemanager.h"
#include "terminationsignals.h"
#include "translation.h"

#include <QDebug>

#include <cstdlib>
#include <iostream>
#include <memory>

int main(int argc, char *argv[])
{
    installCrashFilter();
    QCefContext::prepareProcess();
    // Qt reads these two settings only when the application object is built, so they must come
    // before it.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    auto application = std::make_unique<SingleApplication>(argc, argv);
    if (application->isRunning())
        return 0;
    quitOnTerminationSignals();

    auto translator = std::make_unique<Translation>();
    if (translator->load(QCoreApplication::applicationDirPath() + QStringLiteral("/translations"))) {
        std::cout << "Loaded Chinese translation." << std::endl;
    } else {
        translator.reset();
        std::cout << "Loaded English translation (default)." << std::endl;
    }

    StyleManager::applyTheme(StyleManager::Dark);

    // The browser runtime needs a real display; on the offscreen platform the program serves
    // the web channel alone.
    std::unique_ptr<QCefConfig> config;
    std::unique_ptr<QCefContext> context;
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        config = std::make_unique<QCefConfig>(browserConfiguration());
        context = std::make_unique<QCefContext>(application.get(), argc, argv, config.get());
    } else {
        qDebug() << "Offscreen platform: running without the embedded browser.";
    }

    // The frame owns the host window once it holds it.
    auto *host = new Hostara();
    auto frame = std::make_unique<FramelessWindow>(host);
    frame->setContent(host);
    frame->setWindowState(Qt::WindowMaximized);
    frame->show();
    frame->update();
    application->setWindow(frame.get());
    std::atexit(writeExitRecord);

    const int result = application->exec();

    // The context was given the config and the application, and the translator's destructor
    // removes catalogues from the application, so all of them must go before the application does.
    frame.reset();
    context.reset();
    config.reset();
    translator.reset();
    application.reset();
    return result;
}
