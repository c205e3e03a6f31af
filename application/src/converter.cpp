#include "converter.h"

#include "buildconfig.h"
#include "kitloaddialogs.h"
#include "tsanhandoff.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <LibreOfficeKit/LibreOfficeKitInit.h>

#include <QDebug>
#include <QThreadPool>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {
// Set once a kit has started in this process; it cannot be shut down again.
std::atomic_bool kitStarted {false};

// lok_init_2 hands every caller in a process the same kit instance, so whether a conversion
// drives it is the process's to know, not one converter's.
std::atomic_bool kitInUse {false};

// Password prompts, password-to-modify, no tiled annotations, range headers and view ids
// in cursor invalidations; part numbers in invalidations stay off.
constexpr unsigned long long officeFeatures = LOK_FEATURE_DOCUMENT_PASSWORD
        | LOK_FEATURE_DOCUMENT_PASSWORD_TO_MODIFY | LOK_FEATURE_NO_TILED_ANNOTATIONS
        | LOK_FEATURE_RANGE_HEADERS | LOK_FEATURE_VIEWID_IN_VISCURSOR_INVALIDATION_CALLBACK;
static_assert(officeFeatures == 59, "the converter runs the kit with features 59");

bool isFinal(Converter::State state)
{
    return state == Converter::Saved || state == Converter::Failed;
}
} // namespace

Converter::Converter(QObject *parent)
    : Converter(QString::fromUtf8(BuildConfig::officeKitPath), parent)
{ }

Converter::Converter(const QString &officeKitPath, QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<Converter::State>("Converter::State");
    startOffice(officeKitPath);
}

// The kit instance is never shut down: the kit cannot start again in the same process, and a
// conversion still running on the pool keeps using it.
Converter::~Converter() = default;

void Converter::startOffice(const QString &officeKitPath)
{
    LibreOfficeKit *kit = lok_init_2(officeKitPath.toUtf8().constData(), nullptr);
    if (kit && kit->pClass && kit->pClass->nSize != 0) {
        m_office = new lok::Office(kit);
        kitStarted.store(true);
        return;
    }
    setState(Failed);
    qWarning() << "Worker error: can't init the office instance";
}

void Converter::endProcess(int status)
{
    if (!kitStarted.load())
        std::exit(status);
    // exit() would destroy the kit's static objects under its running threads, which wake on
    // their own timers and lock them. The leak check, which would run at exit, runs now.
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    _exit(status);
}

Converter::State Converter::state() const
{
    return m_state;
}

void Converter::setState(Converter::State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void Converter::convert(const QString &fileSourcePath, const QString &fileResultPath)
{
    // The flags, not the state, decide: the state only moves once the worker's queued reports
    // arrive, so two calls in a row would otherwise both start on the one kit. The kit is let
    // go by the worker itself, which outlives a converter deleted while it runs; this
    // converter's own flag waits for the final report, so that the report of a conversion
    // always comes after those of the one before.
    if (!m_office || m_running || kitInUse.exchange(true, std::memory_order_acquire))
        return;
    m_running = true;

    auto *worker = new ConverterWorker(m_office, fileSourcePath.toUtf8(), fileResultPath.toUtf8());
    // The flag is cleared before the final state is announced, so that a receiver of
    // stateChanged() can start the next conversion right away.
    connect(worker, &ConverterWorker::satateChanged, this, [this](Converter::State state) {
        TsanHandOff::delivered();
        if (isFinal(state))
            m_running = false;
        setState(state);
        if (state == Saved)
            emit fileConverted();
    });
    TsanHandOff::toPool(worker);
    QThreadPool::globalInstance()->start(worker, 0);
}

ConverterWorker::ConverterWorker(lok::Office *office, const QByteArray &srcUrl,
                                 const QByteArray &dstUrl)
    : m_office(office)
    , m_srcUrl(srcUrl)
    , m_dstUrl(dstUrl)
{ }

// A worker the pool drops unrun still holds the kit.
ConverterWorker::~ConverterWorker()
{
    releaseKit();
}

void ConverterWorker::releaseKit()
{
    if (!m_holdsKit)
        return;
    m_holdsKit = false;
    kitInUse.store(false, std::memory_order_release);
}

void ConverterWorker::loadCallback(int type, const char *payload, void *data)
{
    auto *self = static_cast<ConverterWorker *>(data);
    if (type == LOK_CALLBACK_JSDIALOG) {
        KitLoadDialogs::answer(self->m_office, payload);
    } else if (type == LOK_CALLBACK_DOCUMENT_PASSWORD
               || type == LOK_CALLBACK_DOCUMENT_PASSWORD_TO_MODIFY) {
        // The converter knows no password: the document does not open, or opens read-only,
        // which is all an export needs.
        self->m_office->setDocumentPassword(payload, nullptr);
    }
}

void ConverterWorker::run()
{
    TsanHandOff::fromPool(this);
    emit satateChanged(Converter::Opening);
    m_office->setOptionalFeatures(officeFeatures);
    qDebug() << "Converting" << m_srcUrl << m_dstUrl;

    // Heard during the load alone: the kit waits inside documentLoad in a dialog or a password
    // question until it is answered.
    m_office->registerCallback(loadCallback, this);
    std::unique_ptr<lok::Document> document(m_office->documentLoad(m_srcUrl.constData(), ""));
    m_office->registerCallback(nullptr, nullptr);
    if (!document) {
        releaseKit();
        TsanHandOff::queued();
        emit satateChanged(Converter::Failed);
        return;
    }
    emit satateChanged(Converter::Opened);
    emit satateChanged(Converter::Saving);

    const bool saved = document->saveAs(m_dstUrl.constData());
    // Released before the final report: once it is out, the converter may hand the kit to the
    // next conversion.
    document.reset();
    releaseKit();
    TsanHandOff::queued();

    if (saved) {
        emit satateChanged(Converter::Saved);
        qDebug() << "Converted" << m_dstUrl;
    } else {
        emit satateChanged(Converter::Failed);
        qDebug() << "Failed" << m_srcUrl << m_dstUrl;
    }
}
