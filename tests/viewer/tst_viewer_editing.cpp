// The viewer's page editing documents on the installed office: the reason in words where the
// Edit button would be for a document the office opens read-only, "Edit anyway" for someone
// else's lock, which breaks the lock only once the user has agreed and opens the document
// editable, and a sheet's cells edited in the sheet and in the formula bar.

#include "documentview.h"
#include "immutablefile.h"
#include "viewerharness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtQuickTest>

#include <memory>

/// Copies of the test documents, each in a folder of its own, as the rows need them.
class Fixture : public QObject
{
    Q_OBJECT

public:
    explicit Fixture(const QString &folder)
        : m_folder(folder)
    { }

    /// A copy of the fixture \a name in a new folder; empty when it cannot be made.
    Q_INVOKABLE QString copy(const QString &name)
    {
        const QString folder = QDir(m_folder).filePath(QString::number(++m_copies));
        const QString path = QDir(folder).filePath(name);
        return QDir().mkpath(folder) && QFile::copy(QStringLiteral(FIXTURES_DIR "/") + name, path)
                ? path
                : QString();
    }

    /// Saves the test's window as the screenshot \a name; false when it cannot.
    Q_INVOKABLE bool saveScreenshot(const QString &name) const
    {
        const auto windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (quick && quick->isVisible()) {
                QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
                return quick->grabWindow().save(
                        QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name));
            }
        }
        return false;
    }

    /// Writes the office's lock file of \a content beside \a path.
    Q_INVOKABLE bool lock(const QString &path, const QString &content)
    {
        QFile lock(lockFile(path));
        return lock.open(QIODevice::WriteOnly) && lock.write(content.toUtf8()) > 0;
    }

    /// What the lock file beside \a path holds; empty when there is none.
    Q_INVOKABLE QString lockContent(const QString &path) const
    {
        QFile lock(lockFile(path));
        return lock.open(QIODevice::ReadOnly) ? QString::fromUtf8(lock.readAll()) : QString();
    }

    /// Makes the folder of \a path unwritable, root included, until reset(); why not, else.
    Q_INVOKABLE QString freezeFolder(const QString &path)
    {
        m_frozen = std::make_unique<ImmutableFile>(QFileInfo(path).absolutePath());
        return m_frozen->isSet() ? QString() : m_frozen->errorString();
    }

    Q_INVOKABLE void reset() { m_frozen.reset(); }

private:
    static QString lockFile(const QString &path)
    {
        const QFileInfo document(path);
        return document.absoluteDir().filePath(
                QStringLiteral(".~lock.%1#").arg(document.fileName()));
    }

    QString m_folder;
    int m_copies = 0;
    std::unique_ptr<ImmutableFile> m_frozen;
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
        // The time of a lock is said with the month's name.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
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

// As QUICK_TEST_MAIN_WITH_SETUP, in a display where the window can be grabbed.
int main(int argc, char **argv)
{
    enterVirtualDisplay(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "tst_viewer_editing", QUICK_TEST_SOURCE_DIR,
                                      &setup);
}
#include "tst_viewer_editing.moc"
