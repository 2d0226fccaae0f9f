// The program's version as the status bar shows it, read from the executable's version resource.
#pragma once

#include <QString>

// The notice followed by "major.minor.build.revision", or the error text of the step that failed.
QString fileVersionText(const QString &notice);
