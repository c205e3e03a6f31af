#include "documentlistmodel.h"
#include "documentrequests.h"
#include "documentview.h"
#include "filtermodel.h"
#include "mirelledocuments.h"
#include "trackerdocumentprovider.h"

#include "documentrequests.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <QtQml>
#include <QtQuickTest>

#include "programtree.h"
#include "qmlwarnings.h"

/*!
    The documents folder the page lists: the provider of this build scans "Documents" in the
    working folder, which the test points at a temporary folder.
*/
class Fixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString documents READ documents CONSTANT)
    /// The URLs given to the system's handler of https, in order.
    Q_PROPERTY(QStringList openedUrls READ openedUrls NOTIFY openedUrlsChanged)

public:
    QStringList openedUrls() const { return m_openedUrls; }

    QString documents() const
    {
        return QDir::current().absoluteFilePath(QStringLiteral("Documents"));
    }

    /// Replaces the folder's content; each entry is [name, content, last read in hours from now].
    Q_INVOKABLE bool reset(const QVariantList &files)
    {
        // The worker of the previous test's document may still be ending (it gets seconds to),
        // and it removes its lock file beside the document when it does.
        QDir folder(documents());
        QDeadlineTimer deadline(10000);
        while (!folder.removeRecursively() && !deadline.hasExpired())
            QThread::msleep(50);
        if (folder.exists() || !QDir().mkpath(documents()))
            return false;
        for (const QVariant &entry : files) {
            if (!add(entry.toList()))
                return false;
        }
        return true;
    }

    /// Replaces the folder's content with one document of every format the list shows.
    Q_INVOKABLE bool resetToFormats()
    {
        if (!reset({}))
            return false;
        const QDir formats(QStringLiteral(FORMATS_DIR));
        const QStringList names = formats.entryList(QDir::Files);
        for (const QString &name : names) {
            if (!QFile::copy(formats.filePath(name), documents() + QLatin1Char('/') + name))
                return false;
        }
        return !names.isEmpty();
    }

    Q_INVOKABLE bool add(const QVariantList &file)
    {
        const QString path = documents() + QLatin1Char('/') + file.value(0).toString();
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(file.value(1).toString().toUtf8());
        out.close();
        return setLastRead(path, file.value(2).toInt());
    }

    /// Makes the file \a name \a bytes long, sparse, keeping its last-read time.
    Q_INVOKABLE bool resize(const QString &name, qint64 bytes)
    {
        const QString path = documents() + QLatin1Char('/') + name;
        const QDateTime read = QFileInfo(path).lastRead();
        QFile file(path);
        return file.resize(bytes) && file.open(QIODevice::ReadWrite)
                && file.setFileTime(read, QFileDevice::FileAccessTime);
    }

    /// Sets the last-read time of the file \a name to \a seconds from now.
    Q_INVOKABLE bool readIn(const QString &name, int seconds)
    {
        QFile file(documents() + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadWrite)
                && file.setFileTime(QDateTime::currentDateTime().addSecs(seconds),
                                    QFileDevice::FileAccessTime);
    }

    /// Copies the test document \a name (made by tests/fixtures) into the folder.
    Q_INVOKABLE bool addFixture(const QString &name)
    {
        return QFile::copy(QStringLiteral(FIXTURES_DIR "/") + name,
                           documents() + QLatin1Char('/') + name);
    }

    Q_INVOKABLE bool remove(const QString &name)
    {
        return QFile::remove(documents() + QLatin1Char('/') + name);
    }

    Q_INVOKABLE bool exists(const QString &name) const
    {
        return QFile::exists(documents() + QLatin1Char('/') + name);
    }

    /// Makes \a name the locale Qt.locale() gives; empty: the one the test started with.
    Q_INVOKABLE void setLocale(const QString &name)
    {
        QLocale::setDefault(name.isEmpty() ? m_startLocale : QLocale(name));
    }

    /// Records the warnings of QML from now on (see QmlWarnings).
    Q_INVOKABLE void recordQmlWarnings() { QmlWarnings::record(); }
    /// The warnings of QML since the last call.
    Q_INVOKABLE QStringList takeQmlWarnings() { return QmlWarnings::take(); }

    /// The "Binding loop" warnings of the QML engine since the last call.
    Q_INVOKABLE QStringList takeBindingLoops()
    {
        QStringList taken;
        taken.swap(m_bindingLoops);
        return taken;
    }

signals:
    void openedUrlsChanged();

public slots:
    void noteWarnings(const QList<QQmlError> &warnings)
    {
        for (const QQmlError &warning : warnings) {
            if (warning.description().contains(QLatin1String("Binding loop")))
                m_bindingLoops << warning.toString();
        }
    }

    /// Stands for the system's handler (QDesktopServices::setUrlHandler).
    void openUrl(const QUrl &url)
    {
        m_openedUrls.append(url.toString());
        emit openedUrlsChanged();
    }

private:
    QStringList m_bindingLoops;
    QStringList m_openedUrls;
    const QLocale m_startLocale;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QDir::setCurrent(m_work.path());
        // The viewer keeps where each document was left in the state folder: one of the test's.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_work.filePath(QStringLiteral("state"))));
        // The test's own catalogue, so that the page shows the texts a user reads.
        m_english.load(QStringLiteral("mirelle_eng_en"),
                       QStringLiteral(APP_STAGE_DIR "/translations"));
        QCoreApplication::installTranslator(&m_english);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        const char uri[] = "Nimbra.Office.Files";
        qmlRegisterType<DocumentListModel>(uri, 1, 0, "DocumentListModel");
        qmlRegisterType<FilterModel>(uri, 1, 0, "FilterModel");
        qmlRegisterType<TrackerDocumentProvider>(uri, 1, 0, "TrackerDocumentProvider");
        registerMirelleDocuments();
        // The application's root stacks the viewer over the list and opens what it is asked for.
        Viewer::registerTypes();
        qmlRegisterSingletonInstance("Mirelle.Documents", 1, 0, "DocumentRequests", &m_requests);
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), &m_fixture);
        connect(engine, &QQmlEngine::warnings, &m_fixture, &Fixture::noteWarnings);
        // Links the viewer opens reach the fixture, not a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_fixture, "openUrl");
    }

private:
    QTemporaryDir m_work;
    QTranslator m_english;
    Fixture m_fixture;
    DocumentRequests m_requests;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_documentspage, Setup)
#include "tst_documentspage.moc"
