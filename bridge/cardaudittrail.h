// The card audit trail: one JSON line per guest-card operation in "localdata/card-audit.jsonl",
// so the hotel can tell which cards were made for a room, on which encoder model, and whether
// they worked. Lines are only ever appended; a line that would take the file past RotationSize
// starts "card-audit.1.jsonl" afresh, one older generation kept, so the two together never pass
// twice that size. Every text member is cut to MaxTextLength characters: a page's oversized
// values cannot make a line the reader passes over, nor wash the older entries out in a few
// writes. The trail never stops a card operation: a file that cannot be written costs a
// "[WARNING] " log line and nothing else.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class CardAuditTrail
{
public:
    static constexpr qint64 RotationSize = qint64(10) * 1024 * 1024;
    static constexpr int MaxTextLength = 128;

    // Beside the settings file.
    static QString defaultPath();

    explicit CardAuditTrail(QString path = defaultPath());

    void append(const QJsonObject &entry) const;

    // At most count entries, newest first, read from the end of the file and, while it holds
    // fewer, of its older generation. Lines that are not JSON objects (one cut short by a crash)
    // are skipped. error, when given, is set to the reason a file that exists could not be read.
    QJsonArray latest(int count, QString *error = nullptr) const;

    QString path() const { return m_path; }
    QString olderPath() const;

private:
    QString m_path;
};
