#include "browserconfiguration.h"
#include "framelesswindow.h"
#include "hostara.h"
#include "qcefcontext.h"
#include "stylemanager.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QDebug>

#include <memory>

int main(int argc, char *argv[])
{
    QCefContext::prepareProcess();
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    quitOnTerminationSignals();
    StyleManager::applyTheme(StyleManager::Dark);

    // The browser runtime needs a real display; on the offscreen platform the program serves
    // the web channel alone.
    std::unique_ptr<QCefConfig> config;
    std::unique_ptr<QCefContext> context;
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        config = std::make_unique<QCefConfig>(browserConfiguration());
        context = std::make_unique<QCefContext>(&application, argc, argv, config.get());
    } else {
        qDebug() << "Offscreen platform: running without the embedded browser.";
    }

    // The frame owns the host window once it holds it.
    auto *host = new Hostara();
    auto frame = std::make_unique<FramelessWindow>(host);
    frame->setContent(host);
    frame->setWindowState(Qt::WindowMaximized);
    frame->show();
    const int result = application.exec();

    frame.reset();
    context.reset();
    config.reset();
    return result;
}
