// What a server sends before and after an answer's body, read line by line as the HTTP engine
// hands the lines over: the status, reason and fields of the final answer, with interim answers
// (1xx) passed over. Every line counts towards one size cap, interim answers and trailers
// included, so a server cannot keep a request busy with header data that never ends.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class ResponseHead
{
public:
    static constexpr int MaxSize = 256 * 1024;
    // Servers send one or two interim answers (100 Continue, 103 Early Hints); a stream of them
    // is a server keeping the request, and the program's time, busy.
    static constexpr int MaxInterimAnswers = 16;
    // Lines, interim answers and trailers included. Each costs the event loop about as much as a
    // kilobyte of body; a short-line flood within the size cap would hold it for seconds.
    static constexpr int MaxLines = 300;

    enum class Step { More, Complete, Failed };

    // Takes one line with its line end. Complete once, when the final answer's fields end;
    // Failed from the first fault on, with error() saying what it was.
    Step addLine(const QByteArray &line);

    QString error() const { return m_error; }
    bool isComplete() const { return m_complete; }
    int status() const { return m_status; }
    QByteArray reason() const { return m_reason; }
    // The first field of that name, in any letter case; null when absent.
    QByteArray field(const QByteArray &name) const;
    // The announced body length, -1 when none was announced.
    qint64 contentLength() const { return m_contentLength; }

private:
    Step fail(const QString &error);
    bool takeStatusLine(const QByteArray &line);
    bool takeContentLength(const QByteArray &value);
    Step endOfFields();

    int m_size = 0;
    int m_interimAnswers = 0;
    int m_lines = 0;
    bool m_inFields = false;
    bool m_complete = false;
    int m_status = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_fields;
    qint64 m_contentLength = -1;
    QString m_error;
};
