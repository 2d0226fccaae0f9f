#include "hostara.h"

#include "applicationquit.h"
#include "applog.h"
#include "bridgereply.h"
#include "deployment.h"
#include "driverfactory.h"
#include "logmask.h"
#include "methodtable.h"
#include "operatormessage.h"
#include "originguard.h"
#include "processuptime.h"
#include "qcefcontext.h"
#include "qcefview.h"
#include "ui_hostara.h"
#include "updatemanager.h"
#include "versiontext.h"
#include "websocketchannel.h"
#include "widmessagemanage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QWebSocketServer>

Hostara::Hostara(QWidget *parent, quint16 channelPort)
    : QMainWindow(parent), m_form(std::make_unique<Ui::HostaraClass>())
{
    m_form->setupUi(this);

    m_pageUrl = Deployment::webAppUrl() + QStringLiteral("?random=") +
                QString::number(QRandomGenerator::global()->bounded(1000000000));
    qDebug() << "Updated URL:" << m_pageUrl;
    createView();

    m_timer.start(1000);
    m_lastReadTime = QTime::currentTime().addSecs(-2);

    startWebChannel(channelPort);
    startUpdateCheck();

    statusBar()->showMessage(fileVersionText(Deployment::statusNotice()), 0);
}

Hostara::~Hostara()
{
    m_timer.stop();
    m_channel->deregisterObject(this);
    delete m_channel;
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
    if (!m_socketServer->listen(QHostAddress::LocalHost, port))
        qDebug() << "Failed to open web socket server.";
    m_channel = new WebSocketChannel(m_socketServer);
    m_channel->registerObject(QStringLiteral("qtClient"), this);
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
    if (url != Deployment::updateFeedUrl())
        return;
    // The program may only go once the installer has been taken over by the system.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(filename))) {
        const QString path = QDir::toNativeSeparators(filename);
        AppLog(QStringLiteral("[ERROR] Failed to start the installer: ") + path);
        OperatorMessage::critical(QStringLiteral("错误"), QStringLiteral("无法启动安装程序: %1").arg(path));
        return;
    }
    ApplicationQuit::request();
}

quint16 Hostara::channelPort() const
{
    return m_socketServer->isListening() ? m_socketServer->serverPort() : 0;
}

void Hostara::receiveMessage(const QString &msg)
{
    AppLog(maskCredentials(msg));

    QByteArray bytes = msg.toUtf8();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (document.isNull() || error.error != QJsonParseError::NoError)
        return;

    const QJsonObject request = document.object();
    const QString method = request.value(QStringLiteral("method")).toString();
    const MethodTable &table = methodTable();
    const auto handler = table.constFind(method);
    if (handler == table.constEnd()) {
        sendReply(unsupportedMethodReply(method));
        return;
    }
    (*handler)(*this, request);
}

void Hostara::sendError(const QString &method, const QString &error)
{
    sendReply(errorReply(method, error));
}

void Hostara::sendReply(const QJsonObject &reply)
{
    emit sendMessage(replyText(reply));
}

void Hostara::onInvokeMethod(int browserId, int frameId, QCefQuery query)
{
    Q_UNUSED(browserId)
    Q_UNUSED(frameId)
    const QJsonDocument document = QJsonDocument::fromJson(query.request().toUtf8());
    if (document.isNull())
        return;
    const QJsonObject request = document.object();
    if (request.value(QStringLiteral("method")).toString() == QLatin1String("readLockCard"))
        LockFactory::instance()->create(request.value(QStringLiteral("lockVer")).toString());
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
