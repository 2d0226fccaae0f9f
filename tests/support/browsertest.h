// The main of a test that needs the embedded browser: its runtime, started before the test object
// exists, with a cache and user-data folder of its own that outlive it.
#pragma once

#include "qcefconfig.h"
#include "qcefcontext.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

template <typename Test>
int runBrowserTest(int argc, char *argv[], const std::function<void(QCefConfig &)> &configure = {})
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir profile;
    QCefContext::prepareProcess();
    QApplication application(argc, argv);
    QCefConfig config;
    config.setCachePath(profile.path() + "/cache");
    config.setUserDataPath(profile.path() + "/userdata");
    if (configure)
        configure(config);
    QCefContext context(&application, argc, argv, &config);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
