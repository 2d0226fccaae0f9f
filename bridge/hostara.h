// The main window: shows the web application and is the page's way into the desktop. The page
// reaches it through the object published as "qtClient" (PageInterface); every request enters
// through receiveMessage and every answer leaves through sendMessage.
#pragma once

#include "lockfailure.h"
#include "qcefquery.h"
#include "readinterval.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <memory>

class AbstractLock;
struct CardOperation;
class QCefEvent;
struct IdCardInfo;
class ApiRelay;
class ChannelServer;
class OriginGuard;
class PageInterface;
class QCefView;
class QWebSocketServer;
class UpdateManager;
class WebSocketChannel;
namespace Ui {
class HostaraClass;
}

class Hostara : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr quint16 WebChannelPort = 12345;

    // channelPort exists for tests that run beside a live program, readClock for tests of the
    // continuous read; the program uses the defaults.
    explicit Hostara(QWidget *parent = nullptr, quint16 channelPort = WebChannelPort,
                     ReadInterval::Clock readClock = ReadInterval::steadyMilliseconds);
    ~Hostara() override;

    Q_INVOKABLE void receiveMessage(const QString &msg);

    // errorCode, one key of the lock-failure vocabulary, is left out when empty.
    void sendError(const QString &method, const QString &error, const QString &errorCode = QString());

    // Guest cards on the encoder the request names by "lockVer".
    void handleReadLockCard(const QJsonObject &request);
    void handleWriteLockCard(const QJsonObject &request);
    void handleClearLockCard(const QJsonObject &request);
    void handleCancelLockCard(const QJsonObject &request);
    // "cardAuditTrail": the newest entries of the card audit trail, for the console page.
    void handleCardAuditTrail(const QJsonObject &request);

    // "readIdCard": the card on the reader chosen in the title bar.
    void handleReadIdCard(const QJsonObject &request);

    // "hardwareStatus": every model's vendor library, whether it is there, loads and has the
    // exports its driver binds, and the chosen identity-card reader.
    void handleHardwareStatus(const QJsonObject &request);

    // "otaRequest": starts the page's HTTP request and answers, once the server has or the time
    // limit has passed, with the server's JSON object.
    void handleOtaRequest(const QJsonObject &request);

    // The port the channel listens on, 0 when the server could not listen.
    quint16 channelPort() const;
    QString pageUrl() const { return m_pageUrl; }
    // Null when the process runs without the browser runtime.
    QCefView *view() const { return m_view; }

signals:
    void sendMessage(const QString &msg);

public slots:
    // The query route's "readIdCard", answered as the query's response.
    void onIdCardRead(int browserId, int frameId, QCefQuery query);
    // Reads once, at most every 2 s, and pushes a read card to the page as "sendIdCardInfo".
    void onContinuRead();
    // Tells the page which identity-card reader is chosen: "idCardReaderChosen" (key, name), sent
    // after every page load and whenever the title bar's choice changes.
    void announceIdCardReader();
    void onLockCardInvokeMethod(int browserId, int frameId, QString method, QVariantList arguments);
    void onInvokeMethod(int browserId, int frameId, QCefQuery query);
    void updateChangelog(QString url);
    // A finished installer of this program's feed is started and the program makes way for it.
    void downloadFinished(QString url, QString filename);
    // Any hub message asks for an update check whose result is reported even without update.
    void checkUpdateMessageReceived(int MessageType, QVariant data);
    void handleRefreshRequest();

private:
    void createView();
    void startUpdateCheck();
    void startWebChannel(quint16 port);
    void reportChannelPortTaken(quint16 port);
    // To the request being handled; a reply that comes later names its request's id itself.
    void sendReply(const QJsonObject &reply);
    void sendReply(const QJsonObject &reply, const QJsonValue &requestId);
    // A fresh driver for the operation's "lockVer"; when none is registered the page is told.
    std::shared_ptr<AbstractLock> lockDriverFor(const CardOperation &operation, const QString &handler);
    // A card request turned away before a driver ran: the error reply and its audit line.
    void refuseCard(const CardOperation &operation, const QString &error, LockFailure failure);
    // The driver's answer: the reply, with the reason when it failed, and its audit line.
    void answerCard(const CardOperation &operation, bool succeed, const QString &error, LockFailure failure,
                    QJsonObject members);
    enum class IdCardRead { Done, NoReader, AlreadyUnderWay };
    // One read with a fresh driver for the chosen reader. Reads go one at a time: a reader's box
    // runs an event loop that lets the next request in while the reader's port is still open.
    IdCardRead readIdCard(IdCardInfo *card, const QString &handler);
    void broadcastEvent(const QCefEvent &event);

    // The "requestId" of the request being handled; undefined when it had none.
    QJsonValue m_requestId = QJsonValue::Undefined;
    QTimer m_timer;
    ReadInterval m_continuousReads;
    bool m_idCardReadUnderWay = false;
    bool m_firstLoad = true;
    QElapsedTimer m_pageLoad;
    std::unique_ptr<Ui::HostaraClass> m_form;
    QString m_pageUrl;
    QCefView *m_view = nullptr;
    QWebSocketServer *m_socketServer = nullptr;
    ChannelServer *m_channelServer = nullptr;
    WebSocketChannel *m_channel = nullptr;
    OriginGuard *m_originGuard = nullptr;
    PageInterface *m_page = nullptr;
    ApiRelay *m_relay = nullptr;
    UpdateManager *m_updater = nullptr;
};
