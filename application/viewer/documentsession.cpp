#include "documentsession.h"

#include "basedocumentprovider.h"
#include "editkeys.h"
#include "exportrun.h"
#include "kelpielink.h"
#include "pdfname.h"
#include "pdfsource.h"
#include "readmark.h"
#include "saverun.h"
#include "sparepool.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <algorithm>
#include <memory>
#include <optional>

Q_LOGGING_CATEGORY(lcViewer, "nimbra.office.viewer")
// What the worker says, its log lines included; off unless the logging rules ask for it.
Q_LOGGING_CATEGORY(lcWorkerMessages, "nimbra.office.viewer.worker", QtInfoMsg)

namespace Viewer {

namespace {

// The kit's left mouse button and Ctrl key modifier (its MOUSE_LEFT and KEY_MOD1).
constexpr int MouseLeftButton = 1;
constexpr int KeyModifierControl = 0x2000;

// The kit takes keys and clicks in later, on its own loop, and commands at once: a select-all
// sent after a letter selects before the letter is typed, which then replaces the document.
// It also loses an editing key, or what follows it, when the next input comes at its heels
// (measured with LibreOffice 7.4: Backspace, Left and a letter sent at once lose the first
// and the last; 30 ms apart all arrive). So each input waits for the kit's first report
// after the one before (its cursor, its tiles, a command's result), KeyAnswerMs at most, and
// after an editing key, a click or a command KeyGapMs at least.
constexpr int KeyGapMs = 25;
constexpr int KeyAnswerMs = 250;
constexpr int NotPaced = -1;

QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::PreferLocalFile);
}

QByteArray searchArguments(const QString &text, bool backward, bool allSheets)
{
    QJsonObject arguments {
            {QStringLiteral("SearchItem.SearchString"),
             QJsonObject {{QStringLiteral("type"), QStringLiteral("string")},
                          {QStringLiteral("value"), text}}},
            {QStringLiteral("SearchItem.Backward"),
             QJsonObject {{QStringLiteral("type"), QStringLiteral("boolean")},
                          {QStringLiteral("value"),
                           backward ? QStringLiteral("true") : QStringLiteral("false")}}},
            {QStringLiteral("SearchItem.Command"),
             QJsonObject {{QStringLiteral("type"), QStringLiteral("long")},
                          {QStringLiteral("value"), QStringLiteral("0")}}}};
    // Without it the office searches the sheet shown and says "not found" of the others.
    if (allSheets)
        arguments.insert(QStringLiteral("SearchItem.AllTables"),
                         QJsonObject {{QStringLiteral("type"), QStringLiteral("boolean")},
                                      {QStringLiteral("value"), QStringLiteral("true")}});
    return QJsonDocument(arguments).toJson(QJsonDocument::Compact);
}

// "x, y, w, h; x, y, w, h" as the kit writes selections.
QVector<QRect> parseRectangles(const QString &text)
{
    QVector<QRect> rectangles;
    const QStringList entries = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const QStringList fields = entry.split(QLatin1Char(','));
        if (fields.size() < 4)
            continue;
        const QRect rect(fields.at(0).trimmed().toInt(), fields.at(1).trimmed().toInt(),
                         fields.at(2).trimmed().toInt(), fields.at(3).trimmed().toInt());
        if (rect.width() > 0 && rect.height() > 0)
            rectangles.append(rect);
    }
    return rectangles;
}

// "x, y, w, h" as the kit writes a cursor; a cursor may have no width.
std::optional<QRect> parseRectangle(const QByteArray &text)
{
    const QList<QByteArray> fields = text.split(',');
    if (fields.size() < 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = fields.at(i).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return QRect(values[0], values[1], values[2], values[3]);
}

LoEvent::PayloadMakeTile tileRequest(const TileKey &key, const QRect &twips, double scale)
{
    LoEvent::PayloadMakeTile request;
    request.pageIndex = key.part;
    request.rect = twips;
    request.canvasSize = QSize(TileSize, TileSize);
    request.zoom = scale;
    request.renderRequest = LoEvent::Visible;
    return request;
}

// The command and state of a state report: ".uno:Bold=true", or that as an object of
// "commandName" and "state".
struct CommandState
{
    QByteArray command;
    QByteArray state;
};

CommandState commandStateOf(const QByteArray &payload)
{
    CommandState report;
    if (payload.trimmed().startsWith('{')) {
        const QJsonObject object = QJsonDocument::fromJson(payload).object();
        report.command = object.value(QStringLiteral("commandName")).toString().toUtf8();
        report.state = object.value(QStringLiteral("state")).toVariant().toString().toUtf8();
        return report;
    }
    const int equals = payload.indexOf('=');
    if (equals < 0)
        return report;
    report.command = payload.left(equals).trimmed();
    report.state = payload.mid(equals + 1).trimmed();
    return report;
}

} // namespace

DocumentSession::DocumentSession(QObject *parent)
    : QObject(parent)
{
    // Whatever holds up the worker, the user gets a way out.
    m_loadSilence.setSingleShot(true);
    connect(&m_loadSilence, &QTimer::timeout, this, [this] {
        qCWarning(lcViewer, "The worker said nothing for %d ms while loading; giving it up",
                  m_loadTimeout);
        stopWorker();
        setStatus(Error, NotResponding);
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &DocumentSession::stopWorker);
    // Only an editable document is edited: a worker gone, a document reopened, the kit's
    // read-only word end the editing.
    connect(this, &DocumentSession::editabilityChanged, this, [this] {
        if (m_editing && !isEditable()) {
            m_editing = false;
            emit editingChanged();
        }
    });
    m_inputPace.setSingleShot(true);
    connect(&m_inputPace, &QTimer::timeout, this, [this] {
        m_inputHeld = false;
        sendInput();
    });
}

DocumentSession::~DocumentSession()
{
    stopWorker();
}

QString DocumentSession::defaultWorkerProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Kelpie");
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef MIRELLE_BUILD_KELPIE
    return QStringLiteral(MIRELLE_BUILD_KELPIE);
#else
    return beside;
#endif
}

void DocumentSession::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    // A recovery copy asked for belongs to the document before.
    m_recoveryToLoad.clear();
    emit sourceChanged();
    if (m_startAllowed)
        start();
}

void DocumentSession::setStartAllowed(bool allowed)
{
    if (allowed == m_startAllowed)
        return;
    m_startAllowed = allowed;
    if (allowed && !m_source.isEmpty())
        start();
}

void DocumentSession::setWorkerProgram(const QString &program)
{
    if (program == m_workerProgram)
        return;
    m_workerProgram = program;
    emit workerProgramChanged();
}

qint64 DocumentSession::workerProcessId() const
{
    return m_link ? m_link->workerProcessId() : 0;
}

void DocumentSession::setLoadTimeout(int milliseconds)
{
    if (milliseconds == m_loadTimeout)
        return;
    m_loadTimeout = milliseconds;
    if (m_loadSilence.isActive())
        m_loadSilence.start(m_loadTimeout);
    emit loadTimeoutChanged();
}

void DocumentSession::resetDocument()
{
    m_pageRects.clear();
    m_partSizes.clear();
    m_partSizeTileTwips.clear();
    m_lastTileTwips = KitTileTwips;
    m_paintedTileTwips = KitTileTwips;
    m_partNames.clear();
    m_highlights.clear();
    m_sheets.clear();
    m_geometryAnswers.clear();
    m_endMoves.clear();
    m_cursorAnswers.clear();
    m_errorDetail.clear();
    m_documentType = Text;
    m_currentPart = 0;
    m_progress = 0;
    m_copyPending = false;
    m_isPdf = false;
    m_fileFacts = Editability::Facts();
    m_kitStates.clear();
    m_kitReadOnly.reset();
    setBusy(false);
    resetEditing();
    const bool wasModified = isModified();
    m_modified = false;
    m_recovered = false;
    m_saveFailed = false;
    modifiedMayHaveChanged(wasModified);
    setRecoveryAvailable(false);
    emit documentReset();
    emit editabilityChanged();
    emit progressChanged();
    emit documentTypeChanged();
    emit layoutChanged();
    emit currentPartChanged();
    emit highlightsChanged();
}

void DocumentSession::stopWorker()
{
    if (m_status == Ready && !m_loadedPath.isEmpty())
        emit releasing();
    // Changes that were neither saved nor discarded keep their copy, for the next opening.
    if (!m_loadedPath.isEmpty() && !isModified() && !m_recoveryAvailable)
        m_recovery.clear();
    m_recovery.setDocument(QString(), Text, nullptr);
    m_loadedPath.clear();
    if (m_pdf) {
        // Not at once: the source may be what called here, from one of its own answers. Its
        // thread ends when it goes, at the latest with the session.
        m_pdf->disconnect(this);
        m_pdf->deleteLater();
        m_pdf = nullptr;
    }
    m_passwordPending = false;
    m_input.clear();
    m_inputHeld = false;
    m_inputPace.stop();
    if (!m_link)
        return;
    KelpieLink *link = m_link;
    m_link = nullptr;
    link->disconnect(this);
    // Closing the socket ends the worker. The link goes once it has reaped it, so nothing
    // here waits for the process; whatever is left at the end goes with the application.
    link->setParent(QCoreApplication::instance());
    const qint64 pid = link->workerProcessId();
    connect(link, &KelpieLink::workerFinished, this,
            [this, pid](int exitCode, QProcess::ExitStatus status) {
                emit workerEnded(pid, exitCode, status == QProcess::NormalExit);
            });
    connect(link, &KelpieLink::workerFinished, link, &QObject::deleteLater);
    if (!link->process() || link->process()->state() == QProcess::NotRunning)
        link->deleteLater();
    // An export or a save under way runs to its end, the session gone or not: the link stays
    // open until the worker has written the file, which then goes to its place.
    int writes = 0;
    for (WorkerWrite *run :
         {static_cast<WorkerWrite *>(m_export), static_cast<WorkerWrite *>(m_save)}) {
        if (!run)
            continue;
        ++writes;
        run->disconnect(this);
        run->setParent(link);
        connect(run, &WorkerWrite::finished, link, [link, run] {
            run->deleteLater();
            const auto runs = link->findChildren<WorkerWrite *>(QString(),
                                                                Qt::FindDirectChildrenOnly);
            if (std::none_of(runs.begin(), runs.end(),
                             [](WorkerWrite *other) { return other->isRunning(); }))
                link->close();
        });
    }
    if (m_save) {
        m_save = nullptr;
        emit savingChanged();
    }
    m_export = nullptr;
    setBusy(false);
    if (!writes)
        link->close();
    emit workerProcessIdChanged();
}

void DocumentSession::stop()
{
    stopWorker();
}

void DocumentSession::close()
{
    stopWorker();
    resetDocument();
    setStatus(Null);
}

void DocumentSession::reopen()
{
    start();
}

void DocumentSession::start()
{
    stopWorker();
    resetDocument();
    if (m_source.isEmpty()) {
        setStatus(Null);
        return;
    }
    const QString path = localPath(m_source);
    if (!QFileInfo::exists(path)) {
        setStatus(Error, FileMissing);
        return;
    }
    // The kit takes an empty file for an empty text of one blank page, or for a damaged one,
    // by its name; either way the user would not learn that the file holds nothing.
    if (QFileInfo(path).size() == 0) {
        setStatus(Error, Empty);
        return;
    }
    setStatus(Loading);
    if (PdfSource::isPdf(path)) {
        startPdf(path);
        return;
    }

    const QString program = m_workerProgram.isEmpty() ? defaultWorkerProgram() : m_workerProgram;
    // A spare worker has its office up already: the document is all that is left to load.
    SparePool *spares = SparePool::current();
    KelpieLink *spare = spares ? spares->take(program) : nullptr;
    m_link = spare ? spare : new KelpieLink(this);
    m_link->setParent(this);
    m_loadSilence.start(m_loadTimeout);
    m_passwordQuestions = 0;
    m_passwordPending = false;
    connectLink(m_link);
    // The worker and the kit read the document as a URL: as a plain path, a name with "#",
    // "?" or "%" in it would name another file.
    const QString loaded = m_recoveryToLoad.isEmpty() ? path : m_recoveryToLoad;
    const QString document = QUrl::fromLocalFile(loaded).toString(QUrl::FullyEncoded);
    if (spare)
        m_link->loadDocument(document);
    else
        m_link->start(program, document);
    emit workerProcessIdChanged();
}

void DocumentSession::connectLink(KelpieLink *link)
{
    connect(link, &KelpieLink::messageReceived, this, [this](const LoEvent::Message &message) {
        qCDebug(lcWorkerMessages).noquote() << LoEvent::describe(message);
        // The user may take as long as they like over a password; the worker's log lines
        // meanwhile do not start the clock again.
        if (m_status == Loading && !m_passwordPending)
            m_loadSilence.start(m_loadTimeout);
    });
    connect(link, &KelpieLink::passwordRequested, this, &DocumentSession::onPasswordRequested);
    connect(link, &KelpieLink::failed, this, [this](const QString &why) {
        m_errorDetail = why;
        stopWorker();
        setStatus(Error, UnknownError);
    });
    connect(link, &KelpieLink::loadProgress, this, [this](int percent) {
        m_progress = qBound(0, percent, 100) / 100.0;
        emit progressChanged();
    });
    connect(link, &KelpieLink::documentType, this, [this](int type) {
        m_documentType = type >= Text && type <= Other ? DocumentType(type) : Other;
        emit documentTypeChanged();
    });
    connect(link, &KelpieLink::pageRectangles, this,
            [this](const QList<QRect> &rectangles) { m_pageRects = rectangles; });
    connect(link, &KelpieLink::pageCount, this, [this](int count) {
        const int parts = qBound(0, count, 10000);
        m_partSizes.fill(QSize(), parts);
        m_partNames = QVector<QString>(parts).toList();
    });
    connect(link, &KelpieLink::pageSize, this, [this](const LoEvent::PayloadPageSize &size) {
        if (size.pageIndex >= 0 && size.pageIndex < m_partSizes.size())
            m_partSizes[size.pageIndex] = size.size;
    });
    connect(link, &KelpieLink::pageName, this, [this](const LoEvent::PayloadPageName &name) {
        if (name.pageIndex >= 0 && name.pageIndex < m_partNames.size())
            m_partNames[name.pageIndex] = name.name;
    });
    connect(link, &KelpieLink::loadStatus, this, [this](bool ok) {
        if (ok)
            onLoaded();
        else
            failWithCode(BaseDocumentProvider::UnknownError);
    });
    connect(link, &KelpieLink::error, this, &DocumentSession::failWithCode);
    connect(link, &KelpieLink::newTile, this,
            [this](const LoEvent::PayloadNewTile &tile, const QImage &image) {
                m_paintedTileTwips = tile.rect.width();
                emit tileArrived(image, tile.pageIndex, tile.rect, tile.zoom);
            });
    connect(link, &KelpieLink::callbackEvent, this, &DocumentSession::onCallback);
    connect(link, &KelpieLink::unoCommandValues, this,
            [this](const LoEvent::PayloadUnoEvent &values) {
                onCommandValues(values.command, values.arguments);
            });
    connect(link, &KelpieLink::textSelection, this, &DocumentSession::copyToClipboard);
    connect(link, &KelpieLink::workerFinished, this, [this](int, QProcess::ExitStatus) {
        if (m_status == Null)
            return;
        emit tilesLost();
        // The writes under way will not be answered: they end now, as failed.
        if (m_export) {
            const QString target = m_export->target();
            delete m_export;
            m_export = nullptr;
            setBusy(false);
            emit exportFinished(false, target);
        }
        if (m_save) {
            delete m_save;
            m_save = nullptr;
            m_saveFailed = true;
            emit savingChanged();
            emit saveFinished(false, qtTrId("mirelle-vw-save_office_stopped"));
        }
        stopWorker();
        if (m_status != Error)
            setStatus(Error, WorkerStopped);
    });
}

void DocumentSession::onPasswordRequested(int kind)
{
    if (!m_link || m_status != Loading)
        return;
    if (kind == LoEvent::PasswordToModify) {
        m_link->cancelPassword();
        return;
    }
    ++m_passwordQuestions;
    if (m_passwordQuestions > PasswordAttempts) {
        // The kit asks until it is told there is none; the load then ends in Protected.
        m_link->cancelPassword();
        return;
    }
    m_passwordPending = true;
    m_loadSilence.stop();
    emit passwordRequested(m_passwordQuestions > 1, PasswordAttempts - m_passwordQuestions + 1);
}

void DocumentSession::providePassword(const QString &password)
{
    if (m_pdf) {
        if (m_passwordPending)
            m_pdf->unlock(password);
        return;
    }
    if (takePasswordQuestion())
        m_link->sendPassword(password);
}

void DocumentSession::cancelPassword()
{
    if (m_pdf) {
        // Poppler has no question waiting to be told "none": the session gives up itself.
        if (m_passwordPending) {
            setStatus(Error, Protected);
            stopWorker();
        }
        return;
    }
    if (takePasswordQuestion())
        m_link->cancelPassword();
}

bool DocumentSession::takePasswordQuestion()
{
    if (!m_link || !m_passwordPending)
        return false;
    m_passwordPending = false;
    m_loadSilence.start(m_loadTimeout);
    return true;
}

void DocumentSession::failWithCode(int code)
{
    if (m_status == Error)
        return;
    ErrorKind kind = UnknownError;
    switch (code) {
    case BaseDocumentProvider::FileNotFound:
    case BaseDocumentProvider::EmptyUrl:
        kind = FileMissing;
        break;
    case BaseDocumentProvider::UnsupportedFileType:
    case BaseDocumentProvider::CorruptedDocument:
        kind = Damaged;
        break;
    case BaseDocumentProvider::PasswordProtected:
        kind = Protected;
        break;
    default:
        break;
    }
    m_errorDetail.clear();
    setStatus(Error, kind);
    // A document that failed keeps no worker: nothing of it is of use any more.
    stopWorker();
}

void DocumentSession::setStatus(Status status, ErrorKind error)
{
    if (status == m_status && error == m_error)
        return;
    m_status = status;
    m_error = status == Error ? error : NoError;
    if (status != Loading)
        m_loadSilence.stop();
    emit statusChanged();
    emit editabilityChanged();
}

QString DocumentSession::errorString() const
{
    switch (m_error) {
    case NoError:
        return QString();
    case FileMissing:
        return qtTrId("mirelle-vw-error_missing");
    case Damaged:
        return qtTrId("mirelle-vw-error_damaged");
    case Protected:
        return qtTrId("mirelle-vw-error_protected");
    case WorkerStopped:
        return qtTrId("mirelle-vw-error_stopped");
    case NotResponding:
        return qtTrId("mirelle-vw-error_not_responding");
    case Empty:
        return qtTrId("mirelle-vw-error_empty");
    case UnknownError:
        break;
    }
    // The link says in its own words why no worker could be reached (a socket path too long
    // for the temporary folder, say), which is of more use than no reason at all.
    if (!m_errorDetail.isEmpty())
        return m_errorDetail;
    return qtTrId("mirelle-vw-error_unknown");
}

void DocumentSession::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void DocumentSession::onLoaded()
{
    if (!m_partSizes.isEmpty()) {
        // The first part, where the worker leaves the office once it has described them all.
        m_currentPart = 0;
        m_link->setPart(0);
    }
    emit layoutChanged();
    emit currentPartChanged();
    if (m_documentType == Spreadsheet) {
        m_sheets = QVector<Sheet>(m_partSizes.size());
        surveySheet(true);
    }
    m_loadedPath = localPath(m_source);
    if (m_link) {
        m_recovery.setDocument(m_loadedPath, m_documentType, m_link);
        const bool wasModified = isModified();
        m_recovered = !m_recoveryToLoad.isEmpty();
        m_recoveryToLoad.clear();
        modifiedMayHaveChanged(wasModified);
        setRecoveryAvailable(!m_recovered && !m_recovery.store().copyOf(m_loadedPath).isEmpty());
    }
    // After the load the kit's own lock file is beside the document: a lock of someone else
    // is one that was there before and that the kit left alone.
    m_fileFacts = Editability::examine(m_loadedPath);
    emit loaded();
    markRead(m_loadedPath);
    setStatus(Ready);
    emit editabilityChanged();
}

int DocumentSession::pageCount() const
{
    return m_partSizes.isEmpty() ? m_pageRects.size() : m_partSizes.size();
}

bool DocumentSession::setCurrentPart(int part)
{
    if (m_partSizes.isEmpty() || part < 0 || part >= m_partSizes.size() || part == m_currentPart)
        return false;
    m_currentPart = part;
    if (m_link)
        m_link->setPart(part);
    m_highlights.clear();
    emit highlightsChanged();
    emit currentPartChanged();
    surveySheet();
    emit sheetChanged();
    return true;
}

SheetGeometry DocumentSession::sheetGeometry() const
{
    return m_sheets.value(m_currentPart).geometry;
}

QPoint DocumentSession::usedEnd() const
{
    return m_sheets.value(m_currentPart, Sheet()).usedEnd;
}

void DocumentSession::surveySheet(bool withUsedEnd)
{
    if (!m_link || m_currentPart < 0 || m_currentPart >= m_sheets.size())
        return;
    Sheet &sheet = m_sheets[m_currentPart];
    if (sheet.asked)
        return;
    sheet.asked = true;
    // Answered at once, in turn with the part switches sent before: of the part asked about.
    m_geometryAnswers.append(m_currentPart);
    m_link->getUnoCommandValues(".uno:SheetGeometryData");
    if (!withUsedEnd)
        return;
    // The office names its last used cell only where its cursor is: there and back again, so
    // that a search still starts at the top. Only for the sheet a document opens at, where
    // no search has placed the cursor yet.
    m_endMoves.append(m_currentPart);
    m_link->postUnoCommand(".uno:GoToEndOfData", QByteArray(), true);
}

void DocumentSession::askUsedEnd()
{
    if (!m_link || m_endMoves.isEmpty())
        return;
    const int part = m_endMoves.takeFirst();
    // Moved on meanwhile, the cursor would be asked of another sheet.
    if (part == m_currentPart) {
        m_cursorAnswers.append(part);
        m_link->getUnoCommandValues(".uno:CellCursor");
    }
    m_link->postUnoCommand(".uno:GoToStart", QByteArray(), false);
}

void DocumentSession::onCommandValues(const QByteArray &command, const QByteArray &values)
{
    QVector<int> *answers = command == ".uno:SheetGeometryData" ? &m_geometryAnswers
            : command == ".uno:CellCursor"                       ? &m_cursorAnswers
                                                                 : nullptr;
    if (!answers || answers->isEmpty())
        return;
    const int part = answers->takeFirst();
    if (part < 0 || part >= m_sheets.size())
        return;
    if (answers == &m_geometryAnswers)
        m_sheets[part].geometry = SheetGeometry::fromCommandValues(values);
    else
        m_sheets[part].usedEnd = cellOfCursor(values);
    if (part == m_currentPart)
        emit sheetChanged();
}

void DocumentSession::onSizeChanged(const QByteArray &payload)
{
    // "width, height" of the part shown, in twips.
    const QList<QByteArray> fields = payload.split(',');
    if (m_documentType != Spreadsheet || fields.size() < 2 || m_currentPart < 0
        || m_currentPart >= m_partSizes.size())
        return;
    bool widthOk = false;
    bool heightOk = false;
    const QSize size(fields.at(0).trimmed().toInt(&widthOk), fields.at(1).trimmed().toInt(&heightOk));
    if (!widthOk || !heightOk || size.isEmpty() || size == m_partSizes.at(m_currentPart))
        return;
    const QSize before = m_partSizes.at(m_currentPart);
    m_partSizes[m_currentPart] = size;
    while (m_partSizeTileTwips.size() < m_partSizes.size())
        m_partSizeTileTwips.append(KitTileTwips);
    // Told by the cells: the size ends at their edges at the zoom it was measured at.
    int measured = m_paintedTileTwips;
    const SheetGeometry geometry = sheetGeometry();
    if (geometry.isValid()) {
        for (const int tileTwips : {m_paintedTileTwips, m_lastTileTwips, int(KitTileTwips)}) {
            if (geometry.endsAtEdge(SheetGeometry::Columns, size.width(), tileTwips)
                && geometry.endsAtEdge(SheetGeometry::Rows, size.height(), tileTwips)) {
                measured = tileTwips;
                break;
            }
        }
    }
    m_partSizeTileTwips[m_currentPart] = measured;
    emit partResized(m_currentPart, before);
}

void DocumentSession::requestTile(const TileKey &key, const QRect &twips, double scale)
{
    m_lastTileTwips = twips.width();
    if (m_link)
        m_link->makeTile(tileRequest(key, twips, scale));
    else if (m_pdf)
        m_pdf->requestTile(twips, scale);
}

void DocumentSession::withdrawTile(const TileKey &key, const QRect &twips, double scale)
{
    // A withdrawal names its request by the same record.
    if (m_link)
        m_link->stopRender(tileRequest(key, twips, scale));
    else if (m_pdf)
        m_pdf->withdrawTile(twips, scale);
}

void DocumentSession::withdrawAll()
{
    if (m_link)
        m_link->clearTasks();
    else if (m_pdf)
        m_pdf->withdrawAll();
}

void DocumentSession::onCallback(int type, const QByteArray &payload)
{
    if (m_inputHeld && !m_inputAnswered) {
        // The kit has taken the held key in; the next input may go once the gap is over.
        m_inputAnswered = true;
        m_inputPace.start(std::max<qint64>(0, m_inputGap - m_inputSent.elapsed()));
    }
    emit kitCallback(type, payload);
    switch (type) {
    case LOK_CALLBACK_INVALIDATE_TILES: {
        // What is drawn anew while the document has unsaved changes is, as a rule, an edit.
        if (isModified())
            m_recovery.noteChange();
        const Invalidation change = parseInvalidation(payload, shownPart());
        if (!change.valid)
            return;
        emit tilesInvalidated(change.part, change.everything ? QRect() : change.twips);
        break;
    }
    case LOK_CALLBACK_SEARCH_RESULT_SELECTION:
        onSearchResult(payload);
        break;
    case LOK_CALLBACK_HYPERLINK_CLICKED: {
        // A plain URL, or an object with it as "url".
        QString url = QString::fromUtf8(payload.trimmed());
        if (url.startsWith(QLatin1Char('{')))
            url = QJsonDocument::fromJson(payload).object().value(QStringLiteral("url")).toString();
        if (!url.isEmpty())
            emit linkClicked(url);
        break;
    }
    case LOK_CALLBACK_STATE_CHANGED:
        onStateChanged(payload);
        break;
    case LOK_CALLBACK_CURSOR_VISIBLE: {
        const bool visible = payload.trimmed() != "false";
        if (visible != m_cursorVisible) {
            m_cursorVisible = visible;
            emit cursorChanged();
        }
        break;
    }
    case LOK_CALLBACK_TEXT_SELECTION: {
        const QVector<QRect> selection = parseRectangles(QString::fromUtf8(payload));
        if (selection != m_selection) {
            m_selection = selection;
            emit selectionChanged();
        }
        break;
    }
    case LOK_CALLBACK_TEXT_SELECTION_START:
    case LOK_CALLBACK_TEXT_SELECTION_END: {
        // Sent before the selection itself, which then tells whether there is one.
        QRect &end = type == LOK_CALLBACK_TEXT_SELECTION_START ? m_selectionStart : m_selectionEnd;
        end = parseRectangle(payload).value_or(QRect());
        break;
    }
    case LOK_CALLBACK_INVALIDATE_VISIBLE_CURSOR: {
        // "x, y, width, height", or that as the "rectangle" of an object.
        QString text = QString::fromUtf8(payload);
        if (payload.trimmed().startsWith('{'))
            text = QJsonDocument::fromJson(payload)
                           .object()
                           .value(QStringLiteral("rectangle"))
                           .toString();
        const QStringList fields = text.split(QLatin1Char(','));
        if (fields.size() != 4)
            return;
        bool xOk = false;
        bool yOk = false;
        const QRect cursor(fields.at(0).trimmed().toInt(&xOk), fields.at(1).trimmed().toInt(&yOk),
                           fields.at(2).trimmed().toInt(), fields.at(3).trimmed().toInt());
        if (!xOk || !yOk)
            return;
        if (cursor != m_cursor) {
            m_cursor = cursor;
            emit cursorChanged();
        }
        emit cursorMoved(cursor);
        break;
    }
    case LOK_CALLBACK_UNO_COMMAND_RESULT:
        if (payload.contains("\".uno:SelectAll\""))
            requestSelectedText();
        else if (payload.contains("\".uno:GoToEndOfData\""))
            askUsedEnd();
        break;
    case LOK_CALLBACK_DOCUMENT_SIZE_CHANGED:
        onSizeChanged(payload);
        break;
    case LOK_CALLBACK_INVALIDATE_SHEET_GEOMETRY:
    case LOK_CALLBACK_INVALIDATE_HEADER:
        // An edit changed a row's height or a column's width: the headers and the cell
        // anchoring would go on with the sizes from before.
        if (m_currentPart >= 0 && m_currentPart < m_sheets.size()
            && !m_geometryAnswers.contains(m_currentPart)) {
            m_sheets[m_currentPart].asked = false;
            surveySheet();
        }
        break;
    case LOK_CALLBACK_SEARCH_NOT_FOUND:
        clearHighlights();
        emit findFinished(false);
        break;
    case LOK_CALLBACK_SET_PART: {
        bool ok = false;
        const int part = payload.trimmed().toInt(&ok);
        if (ok && !m_partSizes.isEmpty() && part != m_currentPart && part >= 0
            && part < m_partSizes.size()) {
            // Not asked about: the kit also reports the parts it went through while the
            // document was described, long after.
            m_currentPart = part;
            emit currentPartChanged();
            emit sheetChanged();
        }
        break;
    }
    default:
        break;
    }
}

void DocumentSession::onStateChanged(const QByteArray &payload)
{
    const CommandState report = commandStateOf(payload);
    noteModifiedState(report.command, report.state);
    takeCommandState(report.command, report.state);
    // Only the first reports tell how the kit opened the document: later an editable one
    // disables commands where they do not apply (a comment inside a cell being edited).
    if (m_kitReadOnly)
        return;
    const int equals = payload.indexOf('=');
    if (equals <= 0)
        return;
    m_kitStates.insert(payload.left(equals), payload.mid(equals + 1));
    m_kitReadOnly = Editability::kitOpenedReadOnly(m_kitStates);
    if (m_kitReadOnly) {
        m_kitStates.clear();
        emit editabilityChanged();
    }
}

Editability::Facts DocumentSession::editabilityFacts() const
{
    Editability::Facts facts = m_fileFacts;
    facts.openedReadOnly = m_kitReadOnly.value_or(false);
    return facts;
}

bool DocumentSession::isEditable() const
{
    return m_status == Ready && !m_isPdf && m_kitReadOnly
            && Editability::obstacle(editabilityFacts()) == Editability::Obstacle::None;
}

QString DocumentSession::readOnlyReason() const
{
    // A PDF is read, never edited: there is nothing to explain.
    if (m_status != Ready || m_isPdf)
        return QString();
    // What the file says is known at once; whether the kit has a reason of its own only once
    // it reported.
    const Editability::Facts facts = editabilityFacts();
    if (!m_kitReadOnly && Editability::obstacle(facts) == Editability::Obstacle::None)
        return QString();
    return Editability::reason(facts);
}

bool DocumentSession::postMouse(int type, const QPoint &twips, int count)
{
    if (!m_link || m_status != Ready)
        return false;
    LoEvent::PayloadMouseEvent event;
    event.type = type;
    event.x = twips.x();
    event.y = twips.y();
    event.count = count;
    event.buttons = 1; // the left one
    event.pageIndex = shownPart();
    // A press waits for nothing; what follows a release waits for the kit.
    queueInput(type == LOK_MOUSEEVENT_MOUSEBUTTONUP ? KeyGapMs : NotPaced,
               [this, event] { m_link->postMouseEvent(event); });
    return true;
}

bool DocumentSession::postKey(int charCode, int keyCode)
{
    if (!m_link || m_status != Ready)
        return false;
    queueKey(KitKeyStroke {charCode, keyCode});
    return true;
}

bool DocumentSession::postUnoCommand(const QByteArray &command, const QByteArray &arguments)
{
    if (!m_link || m_status != Ready)
        return false;
    queueInput(KeyGapMs,
               [this, command, arguments] { m_link->postUnoCommand(command, arguments); });
    return true;
}

bool DocumentSession::canEditAnyway() const
{
    return m_status == Ready && !m_isPdf
            && Editability::obstacle(m_fileFacts) == Editability::Obstacle::Lock;
}

bool DocumentSession::editAnyway()
{
    if (!canEditAnyway())
        return false;
    if (!Editability::removeLockFile(m_loadedPath, m_fileFacts.lockContent))
        return false;
    qCInfo(lcViewer) << "Removed the lock file of" << m_loadedPath << "the user agreed to break";
    reopen();
    return true;
}

void DocumentSession::onSearchResult(const QByteArray &payload)
{
    const QJsonObject result = QJsonDocument::fromJson(payload).object();
    const QJsonArray selections = result.value(QStringLiteral("searchResultSelection")).toArray();
    QVector<QRect> rectangles;
    int part = m_currentPart;
    for (const QJsonValue &selection : selections) {
        const QJsonObject entry = selection.toObject();
        part = entry.value(QStringLiteral("part")).toVariant().toInt();
        rectangles += parseRectangles(entry.value(QStringLiteral("rectangles")).toString());
    }
    showSearchHit(rectangles, part);
}

void DocumentSession::showSearchHit(const QVector<QRect> &rectangles, int part)
{
    if (rectangles.isEmpty()) {
        emit findFinished(false);
        return;
    }
    if (!m_partSizes.isEmpty())
        setCurrentPart(part);
    m_highlights = rectangles;
    m_highlightPart = m_partSizes.isEmpty() ? 0 : part;
    emit highlightsChanged();
    emit searchHit(rectangles.first());
    emit findFinished(true);
}

void DocumentSession::clearHighlights()
{
    m_highlights.clear();
    emit highlightsChanged();
}

void DocumentSession::findText(const QString &text, bool backward, int fromPage)
{
    if ((!m_link && !m_pdf) || m_status != Ready || text.isEmpty()) {
        emit findFinished(false);
        return;
    }
    if (m_pdf) {
        m_pdf->find(text, backward, fromPage);
        return;
    }
    m_link->postUnoCommand(".uno:ExecuteSearch",
                           searchArguments(text, backward, m_documentType == Spreadsheet), false);
}

bool DocumentSession::followLinkAt(const QPointF &twips)
{
    // Only text: a click selects a cell or a shape in the other kinds, with frames and
    // handles a reader has no use for.
    if (!m_link || m_status != Ready || m_documentType != Text)
        return false;
    LoEvent::PayloadMouseEvent event;
    event.x = qRound(twips.x());
    event.y = qRound(twips.y());
    event.count = 1;
    event.buttons = MouseLeftButton;
    // The office follows a link on a plain click only in a read-only document, otherwise on
    // Ctrl and a click; with Ctrl it follows it either way.
    event.modifier = KeyModifierControl;
    for (const int type : {LOK_MOUSEEVENT_MOUSEBUTTONDOWN, LOK_MOUSEEVENT_MOUSEBUTTONUP}) {
        event.type = type;
        m_link->postMouseEvent(event);
    }
    return true;
}

void DocumentSession::copyAll()
{
    if (m_pdf && m_status == Ready) {
        m_pdf->extractText();
        return;
    }
    if (!m_link || m_status != Ready)
        return;
    // The office selects asynchronously; the text is asked for once it reports the command
    // done, or after a while in any case.
    m_copyPending = true;
    // After what was typed before, which it is to copy too.
    queueInput(KeyGapMs, [this] {
        m_link->postUnoCommand(".uno:SelectAll", QByteArray(), true);
        // Its cursor, at the end of the document, is no place the user went to.
        emit inputSent(false);
        QTimer::singleShot(3000, this, &DocumentSession::requestSelectedText);
    });
}

void DocumentSession::copyToClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    emit textCopied(text.size());
}

void DocumentSession::requestSelectedText()
{
    if (!m_copyPending || !m_link)
        return;
    m_copyPending = false;
    m_link->getTextSelection(QStringLiteral("text/plain;charset=utf-8"));
}

void DocumentSession::exportPdf(const QString &target)
{
    // A PDF is one already.
    if (!m_link || m_status != Ready || m_busy) {
        emit exportFinished(false, QString());
        return;
    }
    const QString document = localPath(m_source);
    QString path = target.startsWith(QLatin1String("file:")) ? QUrl(target).toLocalFile() : target;
    if (path.isEmpty())
        path = QFileInfo(document).absolutePath();
    const bool folder = QFileInfo(path).isDir();
    if (folder)
        path = freePdfPath(path, document);
    auto run = std::make_unique<ExportRun>(path, folder ? document : QString(), this);
    if (!run->isValid()) {
        emit exportFinished(false, path);
        return;
    }
    m_export = run.release();
    setBusy(true);
    connect(m_export, &WorkerWrite::finished, this, [this](bool ok) {
        std::unique_ptr<ExportRun> done(m_export);
        m_export = nullptr;
        setBusy(false);
        emit exportFinished(ok, done->target());
    });
    m_export->start(m_link);
}

void DocumentSession::save()
{
    if (m_save)
        return;
    if (!m_link || m_status != Ready) {
        emit saveFinished(false, qtTrId("mirelle-vw-save_office_failed"));
        return;
    }
    m_save = new SaveRun(localPath(m_source), this);
    emit savingChanged();
    connect(m_save, &WorkerWrite::finished, this, [this](bool ok, const QString &why) {
        m_save->deleteLater();
        m_save = nullptr;
        const bool wasModified = isModified();
        m_saveFailed = !ok;
        if (ok) {
            m_recovered = false;
            m_recovery.clear();
        }
        emit savingChanged();
        modifiedMayHaveChanged(wasModified);
        emit saveFinished(ok, why);
    });
    m_save->start(m_link);
}

void DocumentSession::discardChanges()
{
    const bool wasModified = isModified();
    m_recovery.clear();
    m_modified = false;
    m_recovered = false;
    m_saveFailed = false;
    modifiedMayHaveChanged(wasModified);
}

void DocumentSession::recover()
{
    const QString copy = m_recovery.store().copyOf(localPath(m_source));
    if (!m_recoveryAvailable || copy.isEmpty())
        return;
    m_recoveryToLoad = copy;
    start();
}

void DocumentSession::discardRecovery()
{
    if (!m_recoveryAvailable)
        return;
    m_recovery.store().remove(localPath(m_source));
    setRecoveryAvailable(false);
}

void DocumentSession::setRecoveryStore(const RecoveryStore &store)
{
    m_recovery.setStore(store);
}

void DocumentSession::setRecoveryAvailable(bool available)
{
    if (available == m_recoveryAvailable)
        return;
    m_recoveryAvailable = available;
    emit recoveryAvailableChanged();
}

void DocumentSession::modifiedMayHaveChanged(bool before)
{
    if (isModified() != before)
        emit modifiedChanged();
    if (isModified())
        m_recovery.noteChange();
}

void DocumentSession::noteModifiedState(const QByteArray &command, const QByteArray &state)
{
    if (command != ".uno:ModifiedStatus")
        return;
    const bool wasModified = isModified();
    m_modified = state == "true";
    modifiedMayHaveChanged(wasModified);
}

// A PDF: Poppler in place of the worker, answering the same tile requests.

void DocumentSession::startPdf(const QString &path)
{
    m_isPdf = true;
    emit documentTypeChanged();
    m_pdf = new PdfSource(path, this);
    connect(m_pdf, &PdfSource::loaded, this, [this](const QList<QRect> &pages) {
        m_passwordPending = false;
        m_pageRects = pages;
        m_progress = 1;
        emit progressChanged();
        onLoaded();
    });
    connect(m_pdf, &PdfSource::passwordNeeded, this, [this](bool wrong) {
        m_passwordPending = true;
        // Poppler is asked again for as long as the user tries: no count of tries left.
        emit passwordRequested(wrong, 0);
    });
    connect(m_pdf, &PdfSource::failed, this, [this] {
        setStatus(Error, Damaged);
        stopWorker();
    });
    connect(m_pdf, &PdfSource::tilePainted, this,
            [this](const QImage &image, const QRect &twips, double scale) {
                emit tileArrived(image, 0, twips, scale);
            });
    connect(m_pdf, &PdfSource::found, this, [this](int, const QVector<QRect> &twips) {
        // Not found clears the last hit, as the office's answer does.
        if (twips.isEmpty())
            clearHighlights();
        showSearchHit(twips, 0);
    });
    connect(m_pdf, &PdfSource::textExtracted, this, &DocumentSession::copyToClipboard);
}

} // namespace Viewer

namespace Viewer {

// Editing: input to the kit, and what it reports back of the cursor, the selection and the
// state of its commands.

void DocumentSession::setEditing(bool editing)
{
    editing = editing && isEditable();
    if (editing == m_editing)
        return;
    m_editing = editing;
    emit editingChanged();
}

void DocumentSession::resetEditing()
{
    const bool wasEditing = m_editing;
    m_editing = false;
    m_canUndo = m_canRedo = false;
    m_bold = m_italic = m_underline = false;
    m_cursor = QRect();
    m_cursorVisible = true;
    m_selection.clear();
    m_selectionStart = m_selectionEnd = QRect();
    if (wasEditing)
        emit editingChanged();
    emit undoStateChanged();
    emit formatChanged();
    emit cursorChanged();
    emit selectionChanged();
}

void DocumentSession::takeCommandState(const QByteArray &command, const QByteArray &state)
{
    const bool on = state == "true" || state == "enabled";
    auto take = [on](bool &value) {
        if (value == on)
            return false;
        value = on;
        return true;
    };
    // .uno:ModifiedStatus is the save's (noteModifiedState()).
    if (command == ".uno:Undo" || command == ".uno:Redo") {
        if (take(command == ".uno:Undo" ? m_canUndo : m_canRedo))
            emit undoStateChanged();
    } else if (command == ".uno:Bold" || command == ".uno:Italic" || command == ".uno:Underline") {
        bool &value = command == ".uno:Bold" ? m_bold
                : command == ".uno:Italic"   ? m_italic
                                             : m_underline;
        if (take(value))
            emit formatChanged();
    }
}

void DocumentSession::queueInput(int gap, std::function<void()> send)
{
    m_input.push_back({gap, std::move(send)});
    sendInput();
}

void DocumentSession::sendInput()
{
    while (!m_inputHeld && !m_input.empty() && m_link) {
        const Input input = std::move(m_input.front());
        m_input.pop_front();
        input.send();
        if (input.gap >= 0) {
            m_inputHeld = true;
            m_inputAnswered = false;
            m_inputGap = input.gap;
            m_inputSent.start();
            m_inputPace.start(KeyAnswerMs);
        }
    }
}

void DocumentSession::queueKey(const KitKeyStroke &stroke)
{
    queueInput(stroke.keyCode != 0 ? KeyGapMs : 0, [this, stroke] {
        m_link->postKeyEvent(LOK_KEYEVENT_KEYINPUT, stroke.charCode, stroke.keyCode);
        m_link->postKeyEvent(LOK_KEYEVENT_KEYUP, stroke.charCode, stroke.keyCode);
        emit inputSent(true);
    });
}

bool DocumentSession::insertText(const QString &text)
{
    if (!m_editing || !m_link)
        return false;
    const QVector<KitKeyStroke> strokes = kitKeysForText(text);
    for (const KitKeyStroke &stroke : strokes)
        queueKey(stroke);
    return true;
}

bool DocumentSession::pressKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (!m_editing || !m_link)
        return false;
    const std::optional<KitKeyStroke> stroke = kitKeyFor(key, modifiers);
    if (!stroke)
        return false;
    queueKey(*stroke);
    return true;
}

bool DocumentSession::runCommand(const QByteArray &command)
{
    if (!m_editing || !m_link)
        return false;
    queueInput(KeyGapMs, [this, command] {
        m_link->postUnoCommand(command, QByteArray(), false);
        emit inputSent(true);
    });
    return true;
}

bool DocumentSession::clickAt(const QPointF &twips, int count)
{
    if (!m_editing || !m_link)
        return false;
    LoEvent::PayloadMouseEvent event;
    event.x = qRound(twips.x());
    event.y = qRound(twips.y());
    event.count = count;
    event.buttons = MouseLeftButton;
    event.pageIndex = shownPart();
    // The user has gone on from the search hit, as the kit has from its selection of it.
    if (!m_highlights.isEmpty())
        clearHighlights();
    queueInput(KeyGapMs, [this, event]() mutable {
        for (const int type : {LOK_MOUSEEVENT_MOUSEBUTTONDOWN, LOK_MOUSEEVENT_MOUSEBUTTONUP}) {
            event.type = type;
            m_link->postMouseEvent(event);
        }
    });
    return true;
}

bool DocumentSession::moveSelection(SelectionEnd end, const QPointF &twips)
{
    if (!m_editing || !m_link)
        return false;
    const int type = end == SelectionStart ? LOK_SETTEXTSELECTION_START : LOK_SETTEXTSELECTION_END;
    const QPoint at = twips.toPoint();
    queueInput(KeyGapMs, [this, type, at] { m_link->postSelectEvent(type, at.x(), at.y()); });
    return true;
}

void DocumentSession::copySelection()
{
    if (!m_link || m_status != Ready || !hasSelection())
        return;
    m_copyPending = false;
    // Answered at once, after what came before; nothing waits for it.
    queueInput(NotPaced,
               [this] { m_link->getTextSelection(QStringLiteral("text/plain;charset=utf-8")); });
}

bool DocumentSession::cutSelection()
{
    if (!m_editing || !hasSelection())
        return false;
    copySelection();
    // The input goes in order: the text is read before it goes.
    return pressKey(Qt::Key_Delete);
}

bool DocumentSession::paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (!m_editing || !m_link || text.isEmpty())
        return false;
    queueInput(KeyGapMs, [this, text] {
        m_link->paste(text);
        emit inputSent(true);
    });
    return true;
}

} // namespace Viewer
