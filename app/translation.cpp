/*
 * Installs the program's Chinese catalogue and, when found, Qt's own, and on destruction removes
 * only those installations that reported success.
 */
#include "translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

Translation::~Translation()
{
    // A failed load or a missing Qt catalogue leaves its flag false, so nothing is removed for it.
    if (m_qtInstalled)
        QCoreApplication::removeTranslator(&m_qt);
    if (m_programInstalled)
        QCoreApplication::removeTranslator(&m_program);
}

bool Translation::load(const QString &folder)
{
    if (!m_program.load(folder + QStringLiteral("/pms_zh_CN.qm")))
        return false;
    m_programInstalled = QCoreApplication::installTranslator(&m_program);
    // A system without Qt's catalogues keeps its standard buttons in English.
    if (m_qt.load(QStringLiteral("qt_zh_CN"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        m_qtInstalled = QCoreApplication::installTranslator(&m_qt);
    return true;
}
