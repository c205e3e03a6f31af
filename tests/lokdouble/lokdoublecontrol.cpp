/*
 * Turns setter calls into script text for the double and reads back its call log, so a test and
 * the process that loads the double communicate through files. Setters append to one line list
 * through addLine(), and nothing reaches the disk until writeTo(). Log queries go through lines(),
 * which rereads the file, and gate releases go through touch(), which creates an empty file. The
 * sandbox gives script, log and gate fixed names in one temporary folder and passes the first two
 * paths on as environment variables.
 */
#include "lokdoublecontrol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QThread>

namespace LokDouble {

QString programDir()
{
    return QStringLiteral(LOKDOUBLE_PROGRAM_DIR);
}

QByteArray scriptText(const QByteArray &text)
{
    // Null and empty must stay apart: a null array becomes the bare word, while an empty one falls
    // through to a pair of quotes.
    if (text.isNull())
        return QByteArrayLiteral("null");
    QByteArray quoted("\"");
    for (const char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            // The cast keeps bytes from 0x80 up, negative where char is signed, out of this
            // branch, so UTF-8 text passes unchanged. Padding gives two hex digits: byte 7 becomes
            // \x07.
            if (uchar(c) < 0x20)
                quoted += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
            else
                quoted += c;
        }
    }
    return quoted + '"';
}

} // namespace LokDouble

using LokDouble::scriptText;

LokDoubleScript &LokDoubleScript::setStartFails(bool nullKit)
{
    return addLine(nullKit ? "init null" : "init emptyclass");
}

LokDoubleScript &LokDoubleScript::setDocumentType(int type)
{
    return addLine("type " + QByteArray::number(type));
}

LokDoubleScript &LokDoubleScript::setLoadFails(const QByteArray &errorText)
{
    // Needs two instructions, the failure itself and the text getError returns, so one call adds
    // two lines.
    addLine("load fail");
    return addLine("error " + scriptText(errorText));
}

LokDoubleScript &LokDoubleScript::setPageRectangles(const QByteArray &text)
{
    return addLine("rectangles " + scriptText(text));
}

LokDoubleScript &LokDoubleScript::addPart(const QSize &sizeInTwips, const QByteArray &name)
{
    return addLine("part " + QByteArray::number(sizeInTwips.width()) + ' '
                   + QByteArray::number(sizeInTwips.height()) + ' ' + scriptText(name));
}

LokDoubleScript &LokDoubleScript::setCurrentPart(int part)
{
    return addLine("currentpart " + QByteArray::number(part));
}

LokDoubleScript &LokDoubleScript::addProgress(int type, const QByteArray &payload)
{
    return addLine("progress " + QByteArray::number(type) + ' ' + scriptText(payload));
}

LokDoubleScript &LokDoubleScript::requestPassword(int type)
{
    return addLine("password " + QByteArray::number(type));
}

LokDoubleScript &LokDoubleScript::setGate(const QString &directory)
{
    // The folder goes in as file name bytes in the local encoding, then quoted, so blanks in the
    // path don't split the argument.
    return addLine("gate " + scriptText(QFile::encodeName(directory)));
}

LokDoubleScript &LokDoubleScript::holdLoad()
{
    return addLine("holdload");
}

LokDoubleScript &LokDoubleScript::holdDocumentType()
{
    return addLine("holdtype");
}

LokDoubleScript &LokDoubleScript::setFill(quint32 pixel)
{
    return addLine("fill 0x" + QByteArray::number(pixel, 16));
}

LokDoubleScript &LokDoubleScript::addCallback(Trigger trigger, int type, const QByteArray &payload)
{
    // Indexed by Trigger, so the words must keep the order of the enumerators: OnKeyEvent is 2 and
    // gives "key".
    static const char *const triggers[] = {"register", "paint", "key", "mouse", "uno"};
    return addLine(QByteArray("callback ") + triggers[trigger] + ' ' + QByteArray::number(type)
                   + ' ' + scriptText(payload));
}

LokDoubleScript &LokDoubleScript::setTextSelection(const QByteArray &text)
{
    return addLine("textselection " + scriptText(text));
}

LokDoubleScript &LokDoubleScript::setCommandValues(const QByteArray &text)
{
    return addLine("commandvalues " + scriptText(text));
}

LokDoubleScript &LokDoubleScript::setSaveAsResult(SaveAsResult result)
{
    // Indexed by SaveAsResult; a new enumerator needs its word at the same position.
    static const char *const results[] = {"ok", "fail", "write"};
    return addLine(QByteArray("saveas ") + results[result]);
}

LokDoubleScript &LokDoubleScript::addLine(const QByteArray &line)
{
    m_lines.append(line);
    return *this;
}

QByteArray LokDoubleScript::text() const
{
    QByteArray text;
    for (const QByteArray &line : m_lines)
        text += line + '\n';
    return text;
}

bool LokDoubleScript::writeTo(const QString &path) const
{
    // Written whole and renamed into place: a process may read the script at any moment.
    QSaveFile file(path);
    // An empty script writes 0 bytes and still succeeds, hence >= 0. If open or write fails,
    // commit() is not reached and a file already at the path keeps its content.
    return file.open(QIODevice::WriteOnly) && file.write(text()) >= 0 && file.commit();
}

LokDoubleLog::LokDoubleLog(const QString &path)
    : m_path(path)
{ }

QString LokDoubleLog::path() const
{
    return m_path;
}

QStringList LokDoubleLog::lines() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // split() yields at least one element even for an empty file, so removeLast() has something to
    // take. "a\nb\n" gives a, b and an empty tail that is dropped; "a\nb" loses the unfinished b.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A line still being written has no line break yet; it is not a call record yet.
    lines.removeLast();
    return lines;
}

QStringList LokDoubleLog::calls(const QString &entry) const
{
    QStringList found;
    for (const QString &line : lines()) {
        // Compares the whole first word, so asking for "getPart" does not also return "getParts"
        // lines.
        if (line.section(QLatin1Char(' '), 0, 0) == entry)
            found.append(line);
    }
    return found;
}

QStringList LokDoubleLog::matching(const QRegularExpression &pattern) const
{
    return lines().filter(pattern);
}

bool LokDoubleLog::contains(const QString &line) const
{
    return lines().contains(line);
}

int LokDoubleLog::indexOf(const QString &line, int from) const
{
    // Positions count from the start of the file as it is now, so an index taken before clear() no
    // longer applies after it.
    return lines().indexOf(line, from);
}

bool LokDoubleLog::waitFor(const QRegularExpression &pattern, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // The log is checked before the deadline, so a timeout of 0 still gets one look, and a
        // line arriving during the last sleep is still found.
        if (!matching(pattern).isEmpty())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
}

bool LokDoubleLog::clear() const
{
    QFile file(m_path);
    // Opening with Truncate does the work; it also creates the file when there is none yet.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

LokDoubleGate::LokDoubleGate(const QString &directory)
    : m_directory(directory)
{ }

QString LokDoubleGate::directory() const
{
    return m_directory;
}

bool LokDoubleGate::release(int paintNumber) const
{
    return touch(QStringLiteral("release-%1").arg(paintNumber));
}

bool LokDoubleGate::releaseAll() const
{
    return touch(QStringLiteral("release-all"));
}

bool LokDoubleGate::releaseLoad() const
{
    return touch(QStringLiteral("release-load"));
}

bool LokDoubleGate::touch(const QString &name) const
{
    QFile file(QDir(m_directory).filePath(name));
    // The file's existence is the signal, so opening it for writing is enough and nothing is
    // written. Fails when the folder does not exist.
    return file.open(QIODevice::WriteOnly);
}

LokDoubleSandbox::LokDoubleSandbox()
{
    // Without a valid temporary folder, path() is no base to create the gate in.
    if (m_dir.isValid())
        QDir(m_dir.path()).mkdir(QStringLiteral("gate"));
}

bool LokDoubleSandbox::isValid() const
{
    return m_dir.isValid();
}

QString LokDoubleSandbox::scriptPath() const
{
    return m_dir.filePath(QStringLiteral("script"));
}

QString LokDoubleSandbox::logPath() const
{
    return m_dir.filePath(QStringLiteral("calls.log"));
}

bool LokDoubleSandbox::writeScript(const LokDoubleScript &script) const
{
    return script.writeTo(scriptPath());
}

LokDoubleLog LokDoubleSandbox::log() const
{
    return LokDoubleLog(logPath());
}

LokDoubleGate LokDoubleSandbox::gate() const
{
    // The returned gate holds just the path; the folder goes away with the sandbox, which must
    // therefore outlive its use.
    return LokDoubleGate(m_dir.filePath(QStringLiteral("gate")));
}

QProcessEnvironment LokDoubleSandbox::environment(const QProcessEnvironment &base) const
{
    QProcessEnvironment env = base;
    // insert() replaces values that base already has for these names.
    env.insert(QStringLiteral("LOKDOUBLE_SCRIPT"), scriptPath());
    env.insert(QStringLiteral("LOKDOUBLE_LOG"), logPath());
    return env;
}

void LokDoubleSandbox::applyToThisProcess() const
{
    // Call before the double reads its variables. qputenv() takes bytes, hence the encoded file
    // names.
    qputenv("LOKDOUBLE_SCRIPT", QFile::encodeName(scriptPath()));
    qputenv("LOKDOUBLE_LOG", QFile::encodeName(logPath()));
}
