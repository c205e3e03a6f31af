#include "qmlwarnings.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

// The texts by which the QML engine's warnings are known even without a place.
const char *const engineTexts[] = {
        "Binding loop detected", "TypeError", "ReferenceError", "Unable to assign", "is not a type",
        "Cannot read property",  "QML ",      "QQmlComponent",  "QQmlExpression"};

bool hasQmlPlace(const QString &text)
{
    // "file:///…/Page.qml:12:5: …", "qrc:/…/formats.js:3: …" as the engine writes a place.
    static const QRegularExpression place(QStringLiteral(R"(\.(qml|js)(:\d+)+:? )"));
    return place.match(text).hasMatch();
}

bool isEngineText(const QString &text)
{
    for (const char *known : engineTexts) {
        if (text.contains(QLatin1String(known)))
            return true;
    }
    return false;
}

// The one handler Qt calls has no user data: the record lives here.
QMutex s_mutex;
QStringList s_warnings;
QtMessageHandler s_previous = nullptr;
bool s_recording = false;

void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (QmlWarnings::isQmlWarning(type, context, text)) {
        QMutexLocker locker(&s_mutex);
        s_warnings << text;
    }
    if (s_previous)
        s_previous(type, context, text);
}

} // namespace

void QmlWarnings::record()
{
    QMutexLocker locker(&s_mutex);
    // Once: a second handler of ours over one that passes messages on to us would go round.
    if (s_recording)
        return;
    s_recording = true;
    s_previous = qInstallMessageHandler(handle);
}

QStringList QmlWarnings::take()
{
    QMutexLocker locker(&s_mutex);
    QStringList taken;
    taken.swap(s_warnings);
    return taken;
}

bool QmlWarnings::isQmlWarning(QtMsgType type, const QMessageLogContext &context,
                               const QString &text)
{
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
        return false;
    const QLatin1String category(context.category ? context.category : "");
    const QString file = QString::fromLatin1(context.file ? context.file : "");
    const bool qml = category == QLatin1String("qml") || category == QLatin1String("js")
            || file.endsWith(QLatin1String(".qml")) || file.endsWith(QLatin1String(".js"))
            || hasQmlPlace(text) || isEngineText(text);
    return qml;
}

QStringList QmlWarnings::inOutput(const QByteArray &output)
{
    QStringList found;
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (hasQmlPlace(line) || isEngineText(line))
            found << line;
    }
    return found;
}
