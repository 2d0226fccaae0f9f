// Stands in for the desktop's table of programs by file type: an xdg-mime first on PATH that
// names the given program for every type, or none when it is empty.
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

class DesktopPrograms
{
public:
    explicit DesktopPrograms(const QByteArray &program) : m_savedPath(qgetenv("PATH"))
    {
        QFile script(m_dir.filePath("xdg-mime"));
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\n");
            if (!program.isEmpty())
                script.write("echo '" + program + "'\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + m_savedPath);
    }
    ~DesktopPrograms() { qputenv("PATH", m_savedPath); }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedPath;
};
