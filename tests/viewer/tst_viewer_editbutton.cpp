// The viewer's page and its Edit button on the installed office: there for an editable
// document and then the editing buttons; dimmed with its reason said for one that is not.

#include "documentview.h"

#include <QCoreApplication>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtQuickTest>

/// Copies of the test documents, one for each test, as read-only as asked.
class Fixture : public QObject
{
    Q_OBJECT

public:
    explicit Fixture(const QString &folder)
        : m_folder(folder)
    { }

    /// A copy of the fixture \a name of its own (another's lock file would keep it read-only).
    Q_INVOKABLE QString copy(const QString &name, bool readOnly)
    {
        const QString path = m_folder + QLatin1Char('/') + QString::number(++m_copies) + name;
        if (!QFile::copy(QStringLiteral(FIXTURES_DIR "/") + name, path))
            return QString();
        const QFile::Permissions permissions = readOnly
                ? QFile::ReadOwner | QFile::ReadGroup
                : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        return QFile::setPermissions(path, permissions) ? path : QString();
    }

private:
    QString m_folder;
    int m_copies = 0;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_work.filePath(QStringLiteral("state"))));
        m_english.load(QStringLiteral("mirelle_eng_en"),
                       QStringLiteral(APP_STAGE_DIR "/translations"));
        QCoreApplication::installTranslator(&m_english);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        Viewer::registerTypes();
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), &m_fixture);
        engine->rootContext()->setContextProperty(QStringLiteral("worker"),
                                                  QStringLiteral(KELPIE_PROGRAM));
    }

private:
    QTemporaryDir m_work;
    QTranslator m_english;
    Fixture m_fixture {m_work.path()};
};

QUICK_TEST_MAIN_WITH_SETUP(tst_viewer_editbutton, Setup)
#include "tst_viewer_editbutton.moc"
