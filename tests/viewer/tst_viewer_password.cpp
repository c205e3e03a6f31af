// The viewer's page on documents that open only with a password, on the installed office: the
// dialog, a wrong password asked again, the right one painted, Cancel and the tries running
// out ending in the message; and the password in nothing the application or the worker prints.

#include "documentview.h"
#include "messagelog.h"
#include "qmlwarnings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtQuickTest>

#include <memory>

/// Copies of the protected documents, the worker behind a shell that keeps what it prints,
/// and everything printed.
class Fixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString password READ password CONSTANT)
    Q_PROPERTY(QString worker READ worker CONSTANT)

public:
    explicit Fixture(const QString &folder)
        : m_folder(folder)
    {
        QFile known(QStringLiteral(FIXTURES_DIR "/protected.txt"));
        if (known.open(QIODevice::ReadOnly))
            m_password = QString::fromUtf8(known.readAll()).trimmed();
        QFile script(workerScript());
        if (script.open(QIODevice::WriteOnly)) {
            script.write(QStringLiteral("#!/bin/sh\nexec '%1' \"$@\" >>'%2' 2>&1\n")
                                 .arg(QStringLiteral(KELPIE_PROGRAM), workerOutput())
                                 .toUtf8());
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    QString password() const { return m_password; }
    QString worker() const { return workerScript(); }

    /// A copy of the fixture \a name of its own, for one run: the office's lock file of an
    /// earlier run would open it read-only without asking.
    Q_INVOKABLE QString copy(const QString &name)
    {
        // Here and not at the start: the test's log installs its handler when it begins. The
        // application's lines, the worker's among them, are debug lines.
        if (!m_log)
            m_log = std::make_unique<MessageLog>(QtDebugMsg);
        const QString path = QDir(m_folder).filePath(QString::number(++m_copies) + name);
        return QFile::copy(QStringLiteral(FIXTURES_DIR "/") + name, path) ? path : QString();
    }

    /// Records the warnings of QML from now on (see QmlWarnings).
    Q_INVOKABLE void recordQmlWarnings() { QmlWarnings::record(); }
    /// The warnings of QML since the last call.
    Q_INVOKABLE QStringList takeQmlWarnings() { return QmlWarnings::take(); }

    /// What the application logged and the worker printed so far.
    Q_INVOKABLE QString output() const
    {
        QFile worker(workerOutput());
        const QString printed = worker.open(QIODevice::ReadOnly)
                ? QString::fromUtf8(worker.readAll())
                : QString();
        return (m_log ? m_log->texts().join(QLatin1Char('\n')) : QString()) + printed;
    }

private:
    QString workerScript() const { return QDir(m_folder).filePath(QStringLiteral("worker.sh")); }
    QString workerOutput() const { return QDir(m_folder).filePath(QStringLiteral("worker.out")); }

    QString m_folder;
    QString m_password;
    int m_copies = 0;
    std::unique_ptr<MessageLog> m_log;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        // Every log line of the worker, and the application's own, with what it received.
        qputenv("QT_LOGGING_RULES", "*=true");
        QLoggingCategory::setFilterRules(QStringLiteral("nimbra.*=true"));
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_work.filePath(QStringLiteral("state"))));
        m_english.load(QStringLiteral("mirelle_eng_en"),
                       QStringLiteral(APP_STAGE_DIR "/translations"));
        QCoreApplication::installTranslator(&m_english);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        Viewer::registerTypes();
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), &m_fixture);
    }

private:
    QTemporaryDir m_work;
    QTranslator m_english;
    Fixture m_fixture {m_work.path()};
};

QUICK_TEST_MAIN_WITH_SETUP(tst_viewer_password, Setup)
#include "tst_viewer_password.moc"
