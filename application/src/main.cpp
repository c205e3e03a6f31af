#include "buildconfig.h"
#include "converter.h"
#include "documentlistmodel.h"
#include "documentview.h"
#include "filtermodel.h"
#include "mirelledocuments.h"
#include "prestart.h"
#include "trackerdocumentprovider.h"

#include <nimbraapp.h>

#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickView>
#include <QTranslator>
#include <QtQml>

#include <memory>

namespace {

int runApplication(int argc, char *argv[])
{
    // Declaration order is creation order; the objects go in reverse order at the end,
    // the view first while the application still exists, the application last.
    QGuiApplication app(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setOrganizationName(QString::fromUtf8(BuildConfig::organizationName));
    QCoreApplication::setApplicationName(QString::fromUtf8(BuildConfig::applicationName));

    const QDir translations(QStringLiteral("/usr/share/translations"));
    QTranslator englishTranslator;
    englishTranslator.load(QStringLiteral("mirelle_eng_en"), translations.absolutePath());
    QTranslator localeTranslator;
    localeTranslator.load(QLocale(), QStringLiteral("mirelle"), QStringLiteral("-"),
                          translations.absolutePath());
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

    const std::unique_ptr<QQuickView> view(Nimbra::Application::createView());
    view->setSource(Nimbra::Application::pathTo(QString::fromUtf8(BuildConfig::rootQml)));
    if (BuildConfig::setsWindowTitle)
        view->setTitle(qtTrId("mirelle-ap-name"));
    QObject::connect(view->engine(), &QQmlEngine::quit, &app, &QCoreApplication::quit);

    if (!isPrestarted(argc, argv))
        view->showFullScreen();

    const int status = app.exec();
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    // Every object of the run is gone by now; a converter may have left the kit running.
    Converter::endProcess(runApplication(argc, argv));
}
