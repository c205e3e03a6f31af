#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

/*!
    \file qmlwarnings.h
    The warnings of QML while the tests that load the application's QML run: the messages of
    the categories "qml" and "js", those with a place in a QML or JavaScript file, and the QML
    engine's own ("Binding loop detected", "TypeError", "ReferenceError", "Unable to assign").
    None passes: the application's QML runs without one, and Qt's own components give none
    of their own there.

    \code
    void initTestCase() { QmlWarnings::record(); }
    void cleanup() { QVERIFY_NO_QML_WARNINGS(); }
    \endcode
*/
namespace QmlWarnings {

/*!
    Records the QML warnings from now on, from any thread, and passes every message on to the
    handler in force. Only the first call installs the handler: under Qt Quick Test, call it
    when a test begins (init()), since the test's log installs its own handler, which passes
    nothing on, at the start of the first test.
*/
void record();

/// The QML warnings recorded since the last call, and forgets them.
QStringList take();

/// Whether a message is a warning of QML.
bool isQmlWarning(QtMsgType type, const QMessageLogContext &context, const QString &text);

/*!
    The lines of a program's \a output that are warnings of QML, told by the engine's place
    or texts; a line of console.warn() carries neither (the application's QML calls none).
*/
QStringList inOutput(const QByteArray &output);

} // namespace QmlWarnings

/// Fails the test function when \a warnings, a QStringList of QML warnings, has any.
#define QVERIFY_NO_QML_WARNINGS_OF(warnings) \
    do { \
        const QStringList qmlWarnings = (warnings); \
        QVERIFY2(qmlWarnings.isEmpty(), \
                 qPrintable(QStringLiteral("QML warnings:\n") \
                            + qmlWarnings.join(QLatin1Char('\n')))); \
    } while (false)

/// Fails the test function with the QML warnings recorded since the last take(), if any.
#define QVERIFY_NO_QML_WARNINGS() QVERIFY_NO_QML_WARNINGS_OF(QmlWarnings::take())

/// Fails the test function with the QML warnings in a program's \a output, if any.
#define QVERIFY_NO_QML_WARNINGS_IN(output) QVERIFY_NO_QML_WARNINGS_OF(QmlWarnings::inOutput(output))
