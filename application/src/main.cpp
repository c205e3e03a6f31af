#include "applicationservice.h"
#include "buildconfig.h"
#include "commandline.h"
#include "converter.h"
#include "documentlistmodel.h"
#include "documentrequests.h"
#include "documentview.h"
#include "filtermodel.h"
#include "sparepool.h"
#include "mirelledocuments.h"
#include "qttranslations.h"
#include "trackerdocumentprovider.h"

#include <nimbraapp.h>

#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickView>
#include <QTranslator>
#include <QtQml>

#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcStart, "mirelle.start")

int runApplication(int argc, char *argv[])
{
    // Qt takes the options it knows out of the arguments. Those after "--" are names of
    // documents, which it must not read as its own (a document called "-reverse"), so it
    // sees only the arguments before.
    int qtArgc = argc;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--") == 0) {
            qtArgc = i;
            break;
        }
    }
    const int namesFrom = qtArgc;

    // Declaration order is creation order; the objects go in reverse order at the end,
    // the view first while the application still exists, the application last.
    QGuiApplication app(qtArgc, argv);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setOrganizationName(QString::fromUtf8(BuildConfig::organizationName));
    QCoreApplication::setApplicationName(QString::fromUtf8(BuildConfig::applicationName));

    QByteArrayList arguments;
    for (int i = 0; i < qtArgc; ++i)
        arguments << QByteArray(argv[i]);
    for (int i = namesFrom; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    const CommandLine commandLine(arguments, QDir::currentPath());
    for (const QString &refused : commandLine.refused())
        qCWarning(lcStart) << "Not a local document, ignored (put -- before a name that begins with a dash):"
                           << refused;

    // A second start of this build gives its documents to the first and ends.
    ApplicationService service(QString::fromUtf8(BuildConfig::applicationId));
    if (service.start(commandLine.documents(), commandLine.isPrestarted() || commandLine.isService())
        == ApplicationService::HandedOver)
        return 0;

    const QDir translations(QStringLiteral("/usr/share/translations"));
    QTranslator englishTranslator;
    englishTranslator.load(QStringLiteral("mirelle_eng_en"), translations.absolutePath());
    QTranslator localeTranslator;
    localeTranslator.load(QLocale(), QStringLiteral("mirelle"), QStringLiteral("-"),
                          translations.absolutePath());
    // Qt's own words (a dialog's Cancel) in the same language as ours.
    QTranslator qtTranslator;
    if (loadQtTranslations(&qtTranslator, QLocale()))
        QCoreApplication::installTranslator(&qtTranslator);
    // The translator installed last is asked first: the locale's texts win and the
    // English catalogue fills the ids the locale lacks.
    QCoreApplication::installTranslator(&englishTranslator);
    QCoreApplication::installTranslator(&localeTranslator);

    const char uri[] = "Nimbra.Office.Files";
    qmlRegisterType<DocumentListModel>(uri, 1, 0, "DocumentListModel");
    qmlRegisterType<FilterModel>(uri, 1, 0, "FilterModel");
    qmlRegisterType<TrackerDocumentProvider>(uri, 1, 0, "TrackerDocumentProvider");
    // The interface's own types, in a module apart from the catalogue's.
    registerMirelleDocuments();
    Viewer::registerTypes();
    // Before the view, so that it goes after it: the views hand their workers back first.
    Viewer::SparePool spares;
    DocumentRequests requests;
    qmlRegisterSingletonInstance("Mirelle.Documents", 1, 0, "DocumentRequests", &requests);
    if (!commandLine.documents().isEmpty())
        requests.request(commandLine.documents().constFirst());

    const std::unique_ptr<QQuickView> view(Nimbra::Application::createView());
    view->setSource(Nimbra::Application::pathTo(QString::fromUtf8(BuildConfig::rootQml)));
    if (BuildConfig::setsWindowTitle)
        view->setTitle(qtTrId("mirelle-ap-name"));
    QObject::connect(view->engine(), &QQmlEngine::quit, &app, &QCoreApplication::quit);

    // The bus's callers come to the front: the window shows (a prestarted one too) and asks
    // for the focus. Only the first document is shown; the viewer holds one at a time.
    const auto toFront = [&view]() {
        view->showFullScreen();
        view->raise();
        view->requestActivate();
    };
    QObject::connect(&service, &ApplicationService::activateRequested, view.get(), toFront);
    QObject::connect(&service, &ApplicationService::openRequested, view.get(),
                     [&requests, toFront](const QStringList &paths) {
                         requests.request(paths.constFirst());
                         toFront();
                     });

    // Started by the bus, the window waits for the caller's Activate or Open.
    if (!commandLine.isPrestarted() && !commandLine.isService())
        view->showFullScreen();
    // A tap on a document then costs only its load. A prestarted program gets its spare
    // while its window is still hidden, ready for the first tap.
    spares.warmWhenIdle(commandLine.isPrestarted() ? nullptr : view.get());

    const int status = app.exec();
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    // Every object of the run is gone by now; a converter may have left the kit running.
    Converter::endProcess(runApplication(argc, argv));
}
