#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

/*!
    One running instance per build: the freedesktop application interface
    (org.freedesktop.Application) on the session bus, under the application id as bus name and
    the id with slashes for dots as object path ("/io/mirelle/Inkvale").

    start() takes the name when no instance holds it yet; otherwise it hands the documents to
    the instance that does (Open, or Activate when there are none) and says so, and the caller
    ends. Without a session bus each start runs on its own.
*/
class ApplicationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    // The bus gives the call's context to the object an adaptor serves, not to the adaptor.
    friend class ApplicationAdaptor;

public:
    enum Start {
        /// This instance holds the name and receives the calls.
        Primary,
        /// The running instance took the documents; this one has nothing left to do.
        HandedOver,
        /// No session bus, or the name could neither be taken nor its holder reached: this
        /// instance runs on its own.
        Alone
    };
    Q_ENUM(Start)

    explicit ApplicationService(const QString &applicationId, QObject *parent = nullptr);

    /*!
        Takes the application id's name, or hands \a documents (absolute local paths) to the
        instance that holds it. With no documents the running instance is activated unless
        \a quietly is set (a prestart, which wants nothing shown).
    */
    Start start(const QStringList &documents, bool quietly = false);

    /// "/io/mirelle/Inkvale" for "io.mirelle.Inkvale".
    static QString objectPath(const QString &applicationId);
    /// What the starting process tells the instance that shows its window: its startup
    /// notification id, when the launcher gave one.
    static QVariantMap platformData();

signals:
    /// A caller asked for the window to come to the front; \a platformData as sent.
    void activateRequested(const QVariantMap &platformData);
    /// A caller asked for \a paths (absolute local paths) to be opened; the window comes to
    /// the front as well.
    void openRequested(const QStringList &paths, const QVariantMap &platformData);

private:
    QString m_applicationId;
    QDBusConnection m_bus;
};

/*!
    The org.freedesktop.Application methods of an ApplicationService, as the bus calls them.
    The program declares no actions, so ActivateAction answers every name with an error.
*/
class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationAdaptor(ApplicationService *service);

public slots:
    void Activate(const QVariantMap &platformData);
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(const QString &name, const QVariantList &parameter,
                        const QVariantMap &platformData);

private:
    ApplicationService *m_service;
};
