/*
 * Keeps a list model in step with the documents folder by scanning it in the calling thread. The
 * first scan runs when the QML component is complete, and later requests go through the same scan.
 * Each scan marks the rows, looks through the folder and drops the rows still marked, then tells
 * QML. Deleting a file takes its row out directly, without a new scan.
 */
#include "trackerdocumentprovider.h"

#include "buildconfig.h"
#include "documentlistmodel.h"
#include "documentscan.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString documentGraph = QStringLiteral(
        "http://tracker.api.gnome.org/ontology/v3/tracker#Documents");

// Adjacent literals join into one string, which the scan splits at the commas. Each entry but the
// last must therefore end in a comma and hold no spaces: a forgotten comma fuses two types into
// one name, and a comma after the last would add an empty entry.
const QString supportMimeTypes = QStringLiteral(
        "application/vnd.oasis.opendocument.spreadsheet,"
        "application/x-kspread,"
        "application/vnd.ms-excel,"
        "text/csv,"
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet,"
        "application/vnd.openxmlformats-officedocument.spreadsheetml.template,"
        "application/vnd.oasis.opendocument.presentation,"
        "application/vnd.oasis.opendocument.presentation-template,"
        "application/x-kpresenter,"
        "application/vnd.ms-powerpoint,"
        "application/vnd.openxmlformats-officedocument.presentationml.presentation,"
        "application/vnd.openxmlformats-officedocument.presentationml.template,"
        "application/vnd.oasis.opendocument.text-master,"
        "application/vnd.oasis.opendocument.text,"
        "application/vnd.oasis.opendocument.text-template,"
        "application/msword,"
        "application/rtf,"
        "text/plain,"
        "application/x-mswrite,"
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document,"
        "application/vnd.openxmlformats-officedocument.wordprocessingml.template,"
        "application/vnd.ms-works,"
        // Drawings, and the templates, flat XML and macro-enabled forms of the kinds above:
        // the viewer opens them as it opens their families.
        "application/vnd.oasis.opendocument.graphics,"
        "application/vnd.oasis.opendocument.graphics-template,"
        "application/vnd.oasis.opendocument.graphics-flat-xml,"
        "application/vnd.oasis.opendocument.text-flat-xml,"
        "application/vnd.oasis.opendocument.text-master-template,"
        "application/vnd.oasis.opendocument.spreadsheet-template,"
        "application/vnd.oasis.opendocument.spreadsheet-flat-xml,"
        "application/vnd.oasis.opendocument.presentation-flat-xml,"
        "application/msword-template,"
        "application/vnd.ms-word.document.macroEnabled.12,"
        "application/vnd.ms-word.template.macroEnabled.12,"
        "application/vnd.ms-excel.sheet.macroEnabled.12,"
        "application/vnd.ms-excel.template.macroEnabled.12,"
        "application/vnd.ms-excel.sheet.binary.macroEnabled.12,"
        "application/vnd.openxmlformats-officedocument.presentationml.slideshow,"
        "application/vnd.ms-powerpoint.presentation.macroEnabled.12,"
        "application/vnd.ms-powerpoint.template.macroEnabled.12,"
        "application/vnd.ms-powerpoint.slideshow.macroEnabled.12");

} // namespace

class TrackerDocumentProvider::Private
{
public:
    DocumentListModel *model = nullptr;
    // Turns true at the end of the first scan and never goes back, so a rescan does not make the
    // provider look unready.
    bool ready = false;
};

TrackerDocumentProvider::TrackerDocumentProvider(QObject *parent)
    : DocumentProvider(parent)
    , d(new Private)
{
    // The model gets no parent, so its lifetime is in the destructor's hands.
    d->model = new DocumentListModel;
    d->model->setObjectName(QStringLiteral("TrackerDocumentList"));
}

TrackerDocumentProvider::~TrackerDocumentProvider()
{
    // QML may still hold the model in a binding that is torn down after us.
    d->model->deleteLater();
    // Just the holder goes at once; the model lives on until the event loop carries out its
    // deferred deletion.
    delete d;
}

int TrackerDocumentProvider::count() const
{
    return d->model->rowCount();
}

QUrl TrackerDocumentProvider::icon() const
{
    return QUrl();
}

QString TrackerDocumentProvider::title() const
{
    // qtTrId() returns the ID itself when no loaded translation has it, so a missing catalogue
    // shows up as the raw ID.
    return qtTrId("mirelle-he-localfiles_title");
}

QString TrackerDocumentProvider::description() const
{
    return qtTrId("mirelle-la-localfiles_description");
}

QObject *TrackerDocumentProvider::model() const
{
    return d->model;
}

QUrl TrackerDocumentProvider::thumbnail() const
{
    return QUrl();
}

bool TrackerDocumentProvider::isReady() const
{
    return d->ready;
}

// The parser interface demands this method, but the scan waits for componentComplete(), when QML
// has set the initial properties.
void TrackerDocumentProvider::classBegin() { }

void TrackerDocumentProvider::componentComplete()
{
    if (BuildConfig::providerDebug)
        qDebug() << "componentComplete";
    startSearch();
}

void TrackerDocumentProvider::startSearch()
{
    searchFinished();
}

void TrackerDocumentProvider::stopSearch() { }

void TrackerDocumentProvider::trackerGraphChanged(const QString &graphName)
{
    if (graphName == documentGraph)
        searchFinished();
}

// Does the scan itself, as mark and sweep. With rows A and B, and a folder that now holds A and C,
// both rows are marked, A is found again, C is inserted and B, still marked, is dropped. The
// marking must come before the scan and the sweep after it, or rows of vanished files would stay.
void TrackerDocumentProvider::searchFinished()
{
    d->model->setAllItemsDirty(true);

    const QDir directory = documentsDirectory();
    if (BuildConfig::providerDebug)
        qDebug() << "Scanning for files in the" << directory.absolutePath() << "directory...";

    addDocumentsOfFolder(d->model, directory, supportMimeTypes.split(QLatin1Char(',')));

    d->model->removeItemsDirty();

    // Emitted once, after the model is filled, so a handler of readyChanged() can read the rows.
    // An empty folder makes the provider ready too.
    if (!d->ready) {
        d->ready = true;
        emit readyChanged();
    }
    // Goes out after every scan, even when the number of rows is the same as before.
    emit countChanged();
}

void TrackerDocumentProvider::deleteFile(const QUrl &file)
{
    // A URL that is not local gives an empty path here, which the existence test then turns away.
    const QString localPath = file.toLocalFile();
    if (!QFile::exists(localPath))
        return;

    // Keep the row while the file is still there, so the list never shows a file as gone
    // that is still on disk.
    if (!removeDocumentFile(localPath))
        return;

    // The count can be taken once, because the loop ends as soon as a row is removed.
    const int rows = d->model->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QString path = d->model->data(d->model->index(row, 0),
                                            DocumentListModel::FilePathRole)
                                     .toString();
        if (QUrl::fromLocalFile(path) == file) {
            d->model->removeAt(row);
            return;
        }
    }
}

// Judges by content, not by suffix. The argument has to be a "file:" URL: a bare path has no
// scheme, gives an empty local path and so returns false.
bool TrackerDocumentProvider::isPdf(const QString &url) const
{
    QFile file(QUrl(url, QUrl::TolerantMode).toLocalFile());
    // Only a regular file holds a PDF; opening a named pipe would wait for a writer, here on
    // the GUI thread.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than 5 bytes yields fewer, and the comparison then fails without a case of
    // its own.
    const QByteArray head = file.read(5);
    file.close();
    return head == "%PDF-";
}
