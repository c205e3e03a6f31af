#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

/*!
    Records the texts of one kind of message written to Qt's log while it lives, from any
    thread, and passes every message on to the handler it replaced.
*/
class MessageLog
{
public:
    explicit MessageLog(QtMsgType type);
    ~MessageLog();

    QStringList texts() const;
    void clear();

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &text);
};
