// The viewer's page on a document with unsaved changes, on the stand-in kit (which says the
// document is changed as soon as it is loaded, and writes a small file for every save): the
// question on leaving, and each of its answers.

#include "documentview.h"
#include "lokdoublecontrol.h"
#include "recoverystore.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTranslator>
#include <QUrl>
#include <QtQuickTest>

#include <algorithm>

/// Copies of a test document, their bytes, and the recovery copies kept.
class Fixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString worker READ worker CONSTANT)

public:
    Fixture(const QString &folder, const LokDoubleSandbox &sandbox)
        : m_folder(folder)
        , m_sandbox(sandbox)
    { }

    QString worker() const { return QStringLiteral(KELPIE_DOUBLE_PROGRAM); }
    QString stateFolder() const { return QDir(m_folder).filePath(QStringLiteral("state")); }

    /// A copy of the fixture \a name of its own, for one test.
    Q_INVOKABLE QString copy(const QString &name)
    {
        const QString path = QDir(m_folder).filePath(QString::number(++m_copies) + name);
        return QFile::copy(QStringLiteral(FIXTURES_DIR "/") + name, path) ? path : QString();
    }

    /// The bytes of \a path as hex, for comparisons in QML.
    Q_INVOKABLE QString contentOf(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex())
                                              : QString();
    }

    /*!
        Leaves a recovery copy of \a path, as a worker that ended with unsaved changes does;
        returns the copy's path.
    */
    Q_INVOKABLE QString leaveRecoveryCopy(const QString &path) const
    {
        const Viewer::RecoveryStore store;
        const QString copy = store.copyPath(path, LOK_DOCTYPE_TEXT);
        QDir().mkpath(store.folder());
        return QFile::copy(path, copy) ? copy : QString();
    }

    /// Whether the stand-in kit was asked to load \a path.
    Q_INVOKABLE bool kitLoaded(const QString &path) const
    {
        const QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        const QStringList lines = m_sandbox.log().lines();
        return std::any_of(lines.begin(), lines.end(), [&url](const QString &line) {
            return line.startsWith(QLatin1String("documentLoad")) && line.contains(url);
        });
    }

    /// Whether a recovery copy of \a path is kept.
    Q_INVOKABLE bool hasRecoveryCopy(const QString &path) const
    {
        return !Viewer::RecoveryStore().copyOf(path).isEmpty();
    }

private:
    QString m_folder;
    const LokDoubleSandbox &m_sandbox;
    int m_copies = 0;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        // The recovery copies go into a folder of the test's own.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_fixture.stateFolder()));
        m_sandbox.writeScript(LokDoubleScript()
                                      .addCallback(LokDoubleScript::AfterRegistration,
                                                   LOK_CALLBACK_STATE_CHANGED,
                                                   ".uno:ModifiedStatus=true")
                                      .setSaveAsResult(LokDoubleScript::SaveWritesFile));
        m_sandbox.applyToThisProcess();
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
    LokDoubleSandbox m_sandbox;
    Fixture m_fixture {m_work.path(), m_sandbox};
};

QUICK_TEST_MAIN_WITH_SETUP(tst_viewer_unsaved, Setup)
#include "tst_viewer_unsaved.moc"
