/*
 * Starts a companion executable from the application's folder, handing it the logged-in session
 * values read from the settings file in an environment variable named params. launchCompanion
 * checks for a login code and for the executable, builds the parameter string and starts the
 * process. createCompanionProcess parents the QProcess to the caller's object, forwards errors,
 * stderr and stdout to the log, and deletes the process when it finishes.
 */
#include "companionlauncher.h"

#include "applog.h"
#include "operatormessage.h"
#include "settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

namespace {

// Both waits block the calling thread: up to 5 s for the start, then up to 2 s for an early exit.
constexpr int StartWaitMs = 5000;
constexpr int FinishWaitMs = 2000;

QString companionPath()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/varnel-eye.exe"));
}

QProcess *createCompanionProcess(QObject *owner, const QString &program, const QString &params)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The companion inherits the whole system environment, with params added on top.
    environment.insert(QStringLiteral("params"), params);

    auto *process = new QProcess(owner);
    process->setWorkingDirectory(QCoreApplication::applicationDirPath());
    process->setProgram(program);
    process->setProcessEnvironment(environment);

    // Each handler uses process as its context, so the connections end when the process object is
    // deleted.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        AppLog(QStringLiteral("Process error: %1 - %2")
                   .arg(static_cast<int>(error))
                   .arg(process->errorString()));
    });
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process] {
        AppLog(QStringLiteral("Stderr: ") + QString::fromUtf8(process->readAllStandardError()));
    });
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process] {
        AppLog(QStringLiteral("Stdout: ") + QString::fromUtf8(process->readAllStandardOutput()));
    });
    // A finished process deletes itself. One that never starts emits no finished, so
    // launchCompanion deletes it on that path.
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     &QObject::deleteLater);
    return process;
}

} // namespace

void launchCompanion(QObject *owner)
{
    AppLog(QStringLiteral("Eye button clicked - checking settings..."));
    const QString configPath = settingsFilePath();
    AppLog(QStringLiteral("Config file path: ") + configPath);

    // The page writes these values as plain ASCII; read straight from the file, not the snapshot.
    QSettings settings(configPath, QSettings::IniFormat);
    const QString gcode = settings.value(QStringLiteral("localStorage/gcode")).toString();
    // A missing code or "0" is taken as no login; the operator gets an information box and nothing
    // starts.
    if (gcode.isEmpty() || gcode == QLatin1String("0")) {
        AppLog(QStringLiteral("Login required - gcode not found or is 0"));
        OperatorMessage::information(QStringLiteral("提示"), QStringLiteral("请先登录哦!"));
        return;
    }

    const QString program = companionPath();
    if (!QFile::exists(program)) {
        AppLog(QStringLiteral("Error: Executable not found at ") + program);
        OperatorMessage::critical(QStringLiteral("错误"), QStringLiteral("程序文件不存在！"));
        return;
    }

    const QString hcode = settings.value(QStringLiteral("localStorage/hcode")).toString();
    const QString env = settings.value(QStringLiteral("localStorage/env")).toString();
    // For example, gcode G1, hcode H2, token T and env E give "GCODE:G1;HCODE:H2;TOKEN:T;ENV:E".
    // An absent value leaves its field empty.
    const auto paramsWithToken = [&](const QString &token) {
        return QStringLiteral("GCODE:%1;HCODE:%2;TOKEN:%3;ENV:%4").arg(gcode, hcode, token, env);
    };
    const QString params = paramsWithToken(settings.value(QStringLiteral("localStorage/token")).toString());
    // The companion needs the login token; the log does not.
    AppLog(QStringLiteral("Starting program with params: ") + paramsWithToken(QStringLiteral("***")));

    QProcess *process = createCompanionProcess(owner, program, params);
    AppLog(QStringLiteral("Starting process with environment variables..."));
    process->start(QIODevice::ReadWrite);

    // On a failed or timed-out start, the reason is logged and shown in a critical box.
    if (!process->waitForStarted(StartWaitMs)) {
        const QString reason = process->errorString();
        AppLog(QStringLiteral("Start failed: ") + reason);
        process->deleteLater();
        OperatorMessage::critical(QStringLiteral("错误"), QStringLiteral("启动失败: %1").arg(reason));
        return;
    }
    // If the companion exits within 2 s its exit code is logged; otherwise it keeps running and
    // the call returns. The PID line follows in both cases and reads 0 once the process has
    // exited.
    if (process->waitForFinished(FinishWaitMs))
        AppLog(QStringLiteral("Process finished with exit code: %1").arg(process->exitCode()));
    AppLog(QStringLiteral("Process started successfully. PID: %1").arg(process->processId()));
}
