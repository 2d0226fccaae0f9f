// Running a script in a view's page and waiting for its result, for tests of the browser view.
#pragma once

#include "qcefview.h"

#include <QDebug>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

inline QVariant evaluateInView(QCefView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->webView()->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning() << "script did not finish:" << script;
    return result;
}
