/*
 * Claims a bus name for this process or passes the start on to the process that owns it. The
 * sending half is start(), which turns paths into file URLs and waits for the answer; the
 * receiving half is the adaptor, which turns URLs back into paths and emits the service's signals.
 * Both halves meet at the path that objectPath() derives from the id. A failure on the bus ends in
 * Alone, not in an error for the caller.
 */
#include "applicationservice.h"

#include "commandline.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcService, "mirelle.service")

namespace {

const char interfaceName[] = "org.freedesktop.Application";

// A hung instance must not keep a second start waiting for ever; a healthy one answers at
// once, since it only queues the request.
const int handOverTimeout = 10000;

} // namespace

ApplicationService::ApplicationService(const QString &applicationId, QObject *parent)
    : QObject(parent)
    , m_applicationId(applicationId)
    , m_bus(QDBusConnection::sessionBus())
{
    // Owned by this object as its child. ExportAdaptors looks for adaptors among the children, so
    // it has to exist before start() registers the object.
    new ApplicationAdaptor(this);
}

ApplicationService::Start ApplicationService::start(const QStringList &documents, bool quietly)
{
    // Checked first because interface(), dereferenced below, needs a working connection.
    if (!m_bus.isConnected())
        return Alone;
    const QString path = objectPath(m_applicationId);
    // The object comes before the name: a caller that sees the name may call at once.
    if (!m_bus.registerObject(path, this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcService) << "Could not register the object" << path << "on the session bus:"
                             << m_bus.lastError().message();
        return Alone;
    }
    // DontQueueService makes the bus refuse a taken name at once instead of putting this process
    // in line for it; DontAllowReplacement keeps a later instance from taking the name away.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken =
            m_bus.interface()->registerService(m_applicationId,
                                               QDBusConnectionInterface::DontQueueService,
                                               QDBusConnectionInterface::DontAllowReplacement);
    if (taken.isValid() && taken.value() == QDBusConnectionInterface::ServiceRegistered)
        return Primary;
    // Without the name nobody should find the object here, and a path still occupied would make a
    // later registerObject() fail.
    m_bus.unregisterObject(path);
    if (!taken.isValid()) {
        qCWarning(lcService) << "Could not ask the session bus for the name" << m_applicationId
                             << ":" << taken.error().message();
        return Alone;
    }

    // Another instance holds the name.
    if (documents.isEmpty() && quietly)
        return HandedOver;
    QDBusMessage call;
    if (documents.isEmpty()) {
        call = QDBusMessage::createMethodCall(m_applicationId, path,
                                              QLatin1String(interfaceName), QStringLiteral("Activate"));
        call << platformData();
    } else {
        QStringList uris;
        for (const QString &document : documents)
            uris << documentUri(document);
        call = QDBusMessage::createMethodCall(m_applicationId, path,
                                              QLatin1String(interfaceName), QStringLiteral("Open"));
        call << uris << platformData();
    }
    // A timeout comes back as an error message, as a refusal does, so both lead to Alone.
    const QDBusMessage answer = m_bus.call(call, QDBus::Block, handOverTimeout);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return HandedOver;
    qCWarning(lcService).noquote() << "The running instance did not take the call" << call.member()
                                   << "; this one runs on its own:" << answer.errorName()
                                   << answer.errorMessage();
    return Alone;
}

QString ApplicationService::objectPath(const QString &applicationId)
{
    // replace() edits in place, hence the copy of the const argument.
    return QLatin1Char('/') + QString(applicationId).replace(QLatin1Char('.'), QLatin1Char('/'));
}

QVariantMap ApplicationService::platformData()
{
    // An unset variable and an empty one are treated alike: the key is left out, and the map may
    // end up empty.
    QVariantMap data;
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(startupId));
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty())
        data.insert(QStringLiteral("activation-token"), QString::fromUtf8(token));
    return data;
}

ApplicationAdaptor::ApplicationAdaptor(ApplicationService *service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{
}

// The reply goes out after this slot returns, so a directly connected receiver that is slow keeps
// the sender blocked in start().
void ApplicationAdaptor::Activate(const QVariantMap &platformData)
{
    emit m_service->activateRequested(platformData);
}

void ApplicationAdaptor::Open(const QStringList &uris, const QVariantMap &platformData)
{
    QStringList paths;
    for (const QString &uri : uris) {
        // A caller's working directory is unknown here: only URLs and absolute paths count.
        const QString path = QDir::isAbsolutePath(uri) || uri.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)
                ? localDocumentPath(uri, QDir::rootPath())
                : QString();
        if (path.isEmpty())
            qCWarning(lcService) << "Not a local document, left out:" << uri;
        else
            paths << path;
    }
    // An error is due only when something was sent and none of it was usable. It takes the place
    // of the ordinary reply, and a sender in start() then runs on its own.
    if (paths.isEmpty() && !uris.isEmpty()) {
        m_service->sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("No local document among %1").arg(uris.join(QLatin1String(", "))));
        return;
    }
    // An empty request acts like Activate, so openRequested() never carries an empty list.
    if (paths.isEmpty())
        emit m_service->activateRequested(platformData);
    else
        emit m_service->openRequested(paths, platformData);
}

void ApplicationAdaptor::ActivateAction(const QString &name, const QVariantList &parameter,
                                        const QVariantMap &platformData)
{
    Q_UNUSED(parameter)
    Q_UNUSED(platformData)
    m_service->sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No action named \"%1\"").arg(name));
}
