/*
 * Qt hands messages to record(), which stores matching texts in a mutex-guarded list for texts()
 * to copy, then forwards them.
 */
#include "messagelog.h"

#include <QMutexLocker>

namespace {
// The one handler Qt calls has no user data: the log in force lives here.
QMutex s_mutex;
QtMsgType s_type = QtDebugMsg;
QStringList s_texts;
QtMessageHandler s_previous = nullptr;
} // namespace

MessageLog::MessageLog(QtMsgType type)
{
    QMutexLocker locker(&s_mutex);
    s_type = type;
    s_texts.clear();
    // Only one log may live at a time: a second would save record() as its own predecessor.
    s_previous = qInstallMessageHandler(record);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(s_previous);
    QMutexLocker locker(&s_mutex);
    s_texts.clear();
}

QStringList MessageLog::texts() const
{
    QMutexLocker locker(&s_mutex);
    return s_texts;
}

void MessageLog::clear()
{
    QMutexLocker locker(&s_mutex);
    s_texts.clear();
}

void MessageLog::record(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker locker(&s_mutex);
        // Exact match, not a threshold: a QtWarningMsg log skips QtCriticalMsg.
        if (type == s_type)
            s_texts << text;
    }
    // Called unlocked, so a slow handler does not hold up texts() or clear().
    s_previous(type, context, text);
}
