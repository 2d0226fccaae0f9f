#include "hostara.h"

#include "apirelay.h"
#include "applicationquit.h"
#include "applog.h"
#include "bridgereply.h"
#include "channelserver.h"
#include "deployment.h"
#include "driverfactory.h"
#include "methodtable.h"
#include "operatormessage.h"
#include "originguard.h"
#include "pageinterface.h"
#include "processuptime.h"
#include "qcefcontext.h"
#include "qcefview.h"
#include "requestdispatch.h"
#include "systemopen.h"
#include "ui_hostara.h"
#include "updatemanager.h"
#include "updater.h"
#include "versiontext.h"
#include "websocketchannel.h"
#include "widmessagemanage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QGridLayout>
#include <QRandomGenerator>
#include <QWebSocketServer>

#include <optional>
#include <utility>

namespace {

// The request's "requestId" stands for replies sent while its handler runs; a request that starts
// inside another's nested event loop hands the outer one back when it is done. An invalid one
// stands for nothing: no reply carries it back.
class RequestIdScope
{
public:
    RequestIdScope(QJsonValue &current, const QJsonObject &request)
        : m_current(current), m_outer(std::exchange(current, validRequestId(request)))
    {
    }
    ~RequestIdScope() { m_current = std::move(m_outer); }
    RequestIdScope(const RequestIdScope &) = delete;
    RequestIdScope &operator=(const RequestIdScope &) = delete;

private:
    QJsonValue &m_current;
    QJsonValue m_outer;
};

} // namespace

Hostara::Hostara(QWidget *parent, quint16 channelPort, ReadInterval::Clock readClock)
    : QMainWindow(parent), m_continuousReads(std::move(readClock)),
      m_form(std::make_unique<Ui::HostaraClass>()), m_relay(new ApiRelay(this))
{
    m_form->setupUi(this);

    m_pageUrl = Deployment::webAppUrl() + QStringLiteral("?random=") +
                QString::number(QRandomGenerator::global()->bounded(1000000000));
    qDebug() << "Updated URL:" << m_pageUrl;
    createView();

    m_timer.start(1000);

    startWebChannel(channelPort);
    startUpdateCheck();

    statusBar()->showMessage(fileVersionText(Deployment::statusNotice()), 0);
}

Hostara::~Hostara()
{
    m_timer.stop();
    m_channel->deregisterObject(m_page);
    delete m_channel;
    m_channelServer->close();
    m_socketServer->close();
    m_socketServer->deleteLater();
    delete m_view;
}

// Without the browser runtime (tools and tests that only need the bridge) the window has no view.
void Hostara::createView()
{
    QCefContext *context = QCefContext::instance();
    if (!context)
        return;
    context->addLocalFolderResource(
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/html")),
        Deployment::localFolderUrl(), 0);

    QCefSetting setting;
    m_view = new QCefView(m_pageUrl, &setting, this);
    auto *layout = new QGridLayout(m_form->widgetHtml);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 0, 0, 1, 1);
    // The first load is timed from the program's start, for the front desk's support and the
    // start-up benchmark; a reload from its own start.
    connect(m_view, &QCefView::loadStarted, this, [this] {
        if (!m_firstLoad)
            m_pageLoad.start();
    });
    connect(m_view, &QCefView::loadFinished, this, [this](bool ok) {
        announceIdCardReader();
        const QString result = ok ? QStringLiteral("ok") : QStringLiteral("failed");
        if (m_firstLoad) {
            m_firstLoad = false;
            AppLog(QStringLiteral("[INFO] Page load finished (%1) %2 ms after the program started.")
                       .arg(result)
                       .arg(millisecondsSinceProcessStart()));
        } else if (m_pageLoad.isValid()) {
            AppLog(QStringLiteral("[INFO] Page load finished (%1) %2 ms after the load started.")
                       .arg(result)
                       .arg(m_pageLoad.elapsed()));
        }
    });
    connect(m_view, &QCefView::cefQueryRequest, this,
            [this](int browserId, qint64 frameId, const QCefQuery &query) {
                onInvokeMethod(browserId, static_cast<int>(frameId), query);
            });
}

void Hostara::startWebChannel(quint16 port)
{
    m_socketServer =
        new QWebSocketServer(QStringLiteral("QWebChannel Server"), QWebSocketServer::NonSecureMode);
    QStringList allowed = Deployment::allowedOrigins();
    allowed << Deployment::webAppUrl() << Deployment::localFolderUrl();
    m_originGuard = new OriginGuard(allowed, m_socketServer);
    m_originGuard->guard(m_socketServer);
    m_channelServer = new ChannelServer(m_socketServer, m_socketServer);
    if (!m_channelServer->listen(QHostAddress::LocalHost, port))
        reportChannelPortTaken(port);
    m_channel = new WebSocketChannel(m_socketServer);
    m_page = new PageInterface(this);
    m_channel->registerObject(QStringLiteral("qtClient"), m_page);
}

// Otherwise the page would talk to whatever holds the port, and cards and identity cards would
// fail without a word. Said once the window is up, so that the box stands in front of it.
void Hostara::reportChannelPortTaken(quint16 port)
{
    qDebug() << "Failed to open web socket server.";
    const QString text =
        QStringLiteral("端口 %1 已被其他程序占用，制卡和读身份证功能不可用。请关闭该程序后重新启动本软件。")
            .arg(port);
    AppLog(QStringLiteral("[ERROR] ") + text);
    QTimer::singleShot(0, this, [text] { OperatorMessage::information(QStringLiteral("提示"), text); });
}

void Hostara::startUpdateCheck()
{
    const QString feed = Deployment::updateFeedUrl();
    m_updater = UpdateManager::getInstance();
    m_updater->setUseCustomInstallProcedures(feed, true);
    m_updater->setNotifyOnFinish(feed, false);
    // The update boxes name the product, not the executable.
    m_updater->setModuleName(feed, QStringLiteral("Hostara"));
    m_updater->checkForUpdates(feed);
    connect(WidMessageManage::instance(), &WidMessageManage::messageReceived, this,
            &Hostara::checkUpdateMessageReceived);
    connect(m_updater, &UpdateManager::downloadFinished, this, &Hostara::downloadFinished);
}

void Hostara::checkUpdateMessageReceived(int MessageType, QVariant data)
{
    Q_UNUSED(MessageType)
    Q_UNUSED(data)
    const QString feed = Deployment::updateFeedUrl();
    m_updater->setNotifyOnFinish(feed, true);
    m_updater->checkForUpdates(feed);
}

void Hostara::downloadFinished(QString url, QString filename)
{
    // After a redirect the checker (and so its downloader) goes by the address it was sent to.
    if (url != m_updater->getUpdater(Deployment::updateFeedUrl())->url())
        return;
    // The program may only go once the installer has been taken over by the system.
    if (!openWithSystem(filename)) {
        const QString path = QDir::toNativeSeparators(filename);
        AppLog(QStringLiteral("[ERROR] Failed to start the installer: ") + path);
        OperatorMessage::critical(QStringLiteral("错误"), QStringLiteral("无法启动安装程序: %1").arg(path));
        return;
    }
    ApplicationQuit::request();
}

quint16 Hostara::channelPort() const
{
    return m_channelServer->isListening() ? m_channelServer->serverPort() : 0;
}

void Hostara::receiveMessage(const QString &msg)
{
    const std::optional<QJsonObject> request = readRequest(msg);
    if (!request)
        return;
    const RequestIdScope requestId(m_requestId, *request);
    routeRequest(*request, methodTable(), *this, [this](const QJsonObject &reply) { sendReply(reply); });
}

void Hostara::sendError(const QString &method, const QString &error, const QString &errorCode)
{
    sendReply(errorReply(method, error, errorCode));
}

void Hostara::sendReply(const QJsonObject &reply)
{
    sendReply(reply, m_requestId);
}

void Hostara::sendReply(const QJsonObject &reply, const QJsonValue &requestId)
{
    emit sendMessage(replyText(withRequestId(reply, requestId)));
}

// The query route serves "readIdCard" only. Every other query the host leaves unanswered, and
// the view settles it for the page at once instead of letting the page wait for ever.
void Hostara::onInvokeMethod(int browserId, int frameId, QCefQuery query)
{
    const std::optional<QJsonObject> request = parseRequest(query.request());
    const QString method = request ? request->value(QStringLiteral("method")).toString() : QString();
    const RequestIdScope requestId(m_requestId, request.value_or(QJsonObject()));
    if (method == QLatin1String("readIdCard")) {
        onIdCardRead(browserId, frameId, query);
        return;
    }
    if (method == QLatin1String("readLockCard"))
        LockFactory::instance()->create(request->value(QStringLiteral("lockVer")).toString());
    if (m_view)
        m_view->declineQCefQuery(query);
}

void Hostara::onLockCardInvokeMethod(int browserId, int frameId, QString method, QVariantList arguments)
{
    Q_UNUSED(browserId)
    Q_UNUSED(frameId)
    Q_UNUSED(method)
    if (!arguments.isEmpty())
        LockFactory::instance()->create(arguments.first().toString());
}

void Hostara::updateChangelog(QString url)
{
    Q_UNUSED(url)
}

void Hostara::handleRefreshRequest()
{
    if (m_view)
        m_view->browserReload();
}
