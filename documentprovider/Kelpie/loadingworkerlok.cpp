#include "loadingworkerlok.h"

#include "kitloaddialogs.h"
#include "loevent.h"
#include "tsanhandoff.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include <QDebug>

namespace {

// Without the two password features the kit would not ask: a protected document would fail
// to load, or open read-only, without the user being asked.
constexpr unsigned long long loadFeatures = LOK_FEATURE_DOCUMENT_PASSWORD
        | LOK_FEATURE_DOCUMENT_PASSWORD_TO_MODIFY | LOK_FEATURE_NO_TILED_ANNOTATIONS
        | LOK_FEATURE_RANGE_HEADERS | LOK_FEATURE_VIEWID_IN_VISCURSOR_INVALIDATION_CALLBACK;
static_assert(loadFeatures == 0x3B, "the worker's kit features");

} // namespace

LoadingWorkerLok::LoadingWorkerLok(lok::Office *office, const QByteArray &url, SetUp setUp,
                                   AskPassword askPassword)
    : m_office(office)
    , m_url(url)
    , m_setUp(std::move(setUp))
    , m_askPassword(std::move(askPassword))
{ }

void LoadingWorkerLok::run()
{
    m_office->registerCallback(progressCallback, this);
    m_office->setOptionalFeatures(loadFeatures);
    lok::Document *document = m_office->documentLoad(m_url.constData(), "");
    if (!document) {
        // The kit forgets its last error at the next call on the office, the registerCallback
        // below included, so the text is taken here, before anything else is asked.
        char *error = m_office->getError();
        const QString errorText = QString::fromLatin1(error);
        m_office->freeError(error);
        TsanHandOff::queued();
        Q_EMIT loadFailed(errorText);
    }
    // Taken away before the document is set up and handed on: once the result is out, another
    // thread owns the kit, and the office's callbacks must not reach a loader about to go.
    m_office->registerCallback(nullptr, nullptr);
    const QVector<LoEvent::Message> description = document ? m_setUp(document)
                                                           : QVector<LoEvent::Message>();
    TsanHandOff::queued();
    Q_EMIT documentReady(document, description);
}

void LoadingWorkerLok::progressCallback(int nType, const char *pPayload, void *pData)
{
    auto *self = static_cast<LoadingWorkerLok *>(pData);
    if (nType == LOK_CALLBACK_STATUS_INDICATOR_SET_VALUE) {
        TsanHandOff::queued();
        Q_EMIT self->progress(QByteArray(pPayload).toInt());
        return;
    }

    // Named as the plain int: the kit may send types beyond the enumeration of our headers,
    // and such a value made into that enumeration is undefined.
    qInfo() << "Loading call back type:" << qPrintable(LoEvent::callbackTypeName(nType))
            << "data:" << QByteArray(pPayload);

    if (nType == LOK_CALLBACK_DOCUMENT_PASSWORD
        || nType == LOK_CALLBACK_DOCUMENT_PASSWORD_TO_MODIFY) {
        self->answerPasswordRequest(nType, pPayload);
    }
    if (nType == LOK_CALLBACK_JSDIALOG)
        KitLoadDialogs::answer(self->m_office, pPayload);
}

void LoadingWorkerLok::answerPasswordRequest(int nType, const char *pPayload)
{
    // Told apart from a damaged document by its own signal, whatever the logging rules drop.
    // Only the password that opens the document fails the load; without the one to modify,
    // the kit opens the document read-only.
    if (nType == LOK_CALLBACK_DOCUMENT_PASSWORD) {
        TsanHandOff::queued();
        Q_EMIT passwordRequested();
    }
    // The kit waits inside documentLoad until it is answered, and asks again after a wrong
    // password; no password (null) ends its asking.
    const int kind = nType == LOK_CALLBACK_DOCUMENT_PASSWORD ? LoEvent::PasswordToOpen
                                                             : LoEvent::PasswordToModify;
    QByteArray password = m_askPassword ? m_askPassword(kind) : QByteArray();
    m_office->setDocumentPassword(pPayload, password.isNull() ? nullptr : password.constData());
    LoEvent::wipe(password);
}
