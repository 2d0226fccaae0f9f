// The settings file "localdata/setting.ini" beside the executable.
#pragma once

#include <QSettings>
#include <QString>

#include <memory>

QString settingsFilePath();

// Opened the same way by every reader and writer: INI format, UTF-8 text, whole-file replacement.
std::unique_ptr<QSettings> openSettingsFile();

// Flushes pending writes and logs when they did not reach the disk; caller names the step.
void flushSettingsFile(QSettings &settings, const QString &step);
