// The program's Chinese translation and, with it, Qt's own, so that standard buttons and
// dialogs speak the same language as the messages in them.
#pragma once

#include <QString>
#include <QTranslator>

class Translation
{
public:
    ~Translation();

    // Installs "pms_zh_CN.qm" from the folder and then Qt's Chinese catalogue; false, with
    // nothing installed, when the program's own file is missing.
    bool load(const QString &folder);

private:
    QTranslator m_program;
    QTranslator m_qt;
    bool m_programInstalled = false;
    bool m_qtInstalled = false;
};
