#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Doxygen needs each table row on one line, which the formatter would wrap.
// clang-format off
/**
 * @file
 * Control of the stand-in office kit ("the double") from tests.
 *
 * The double is a shared library named libsofficeapp.so in its own program folder
 * (LokDouble::programDir(), the CMake variable LOKDOUBLE_PROGRAM_DIR). Passing that folder to
 * lok_init_2() instead of the real install path gives a kit whose every entry exists, behaves as
 * a script says and records each call. A test drives it through two environment variables of
 * the process that loads it (usually the worker process the test starts):
 *
 * - LOKDOUBLE_SCRIPT: the script file, read afresh by every documentLoad.
 * - LOKDOUBLE_LOG: the log file; the double appends one line per call, on disk as soon as the
 *   call goes on.
 * - LOKDOUBLE_MARK_MAIN_THREAD: when not empty, every line of a call made on the process's main
 *   thread ends with " [main thread]".
 *
 * LokDoubleSandbox puts both files and a gate folder into one temporary folder and gives the
 * environment to start a process with; LokDoubleScript writes the script, LokDoubleLog reads the
 * log, LokDoubleGate releases blocked paints and loads.
 *
 * @section script Script format
 *
 * One instruction per line, "key arguments", separated by blanks; empty lines and lines starting
 * with '#' are ignored. A text argument is either the bare word @c null (a null pointer) or a
 * double-quoted text in which \\", \\\\, \\n, \\r, \\t and \\xHH stand for themselves. A later line
 * replaces an earlier one of the same key, except for the keys that add to a list. A line the
 * double does not understand is recorded as "scriptError line=<n> <line>" and otherwise skipped.
 *
 * | Key | Arguments | Effect (default) |
 * |---|---|---|
 * | init | ok / null / emptyclass | what the loader's hook returns: the kit, a null pointer, or a kit whose class table has size 0; read by every lok_init_2 (ok) |
 * | type | int | getDocumentType returns it; any int, e.g. 7 (0, text) |
 * | load | ok / fail | whether documentLoad returns a document (ok) |
 * | error | text | what getError returns after a failed load ("") |
 * | rectangles | text | what getPartPageRectangles returns ("0, 0, 12240, 15840") |
 * | part | width height name | adds a part: getParts counts them, getPartName(i) returns the name (null outside the list), getDocumentSize the size of the current part (0 x 0 outside the list) |
 * | currentpart | int | getPart before any setPart (0); setPart changes it |
 * | progress | type text | adds an office callback made during documentLoad, in order, before everything else |
 * | password | type | during documentLoad, after the progress callbacks: calls the office callback with this type (20 or 21) and the URL as payload, then blocks until setDocumentPassword; a null password (or a load without the matching optional feature or without an office callback) fails the load with "loadComponentFromURL returned an empty reference" |
 * | gate | directory | paint number n (counted from 1 per document, paintTile and paintPartTile alike) waits after its "begin" line until "<directory>/release-<n>" or "<directory>/release-all" exists |
 * | holdload | | with a gate: documentLoad waits, after progress and password, until "<directory>/release-load" or "release-all" exists |
 * | holdtype | | with a gate: getDocumentType waits, after its log line, until "<directory>/release-type" or "release-all" exists |
 * | fill | paint / number | every 32-bit pixel of a painted buffer: 0xff000000 plus the paint number (paint), or the number, decimal or 0x hex |
 * | callback | trigger type text | adds a document callback; trigger "register": fired, in order, from a thread of the double's own started by registerCallback with a non-null callback; "paint": on the painting thread inside every paint, before the gate; "key", "mouse", "uno": inside postKeyEvent, postMouseEvent, postUnoCommand |
 * | textselection | text | what getTextSelection returns (null) |
 * | commandvalues | text | what getCommandValues returns (null) |
 * | saveas | ok / fail / write | saveAs result; write also writes a small file at the path (a "file://" prefix is dropped) and fails when it cannot (ok) |
 *
 * Every text the double returns is malloc'ed, as with the real kit: the caller frees it.
 *
 * @section log Log lines
 *
 * A line is the entry's name followed by its arguments. Texts show as they came, @c '' when
 * empty, @c <null> when null, with line breaks as \\n; pointers as @c <set> or @c <null>.
 *
 * | Line | Made by |
 * |---|---|
 * | libreofficekit_hook_2 path=<install path> profile=<user profile> | lok_init_2 |
 * | documentLoadWithOptions url=<url> options='' | lok::Office::documentLoad (options as given: '' or <null>) |
 * | documentLoad url=<url> | the plain load entry |
 * | registerCallback office callback=<set> data=<set> | office registerCallback |
 * | registerCallback document callback=<set> data=<set> | document registerCallback |
 * | setOptionalFeatures 59 | flags in decimal |
 * | setDocumentPassword url=<url> password=<null> | |
 * | getError, freeError <text> | |
 * | callback office 10 37 | the double calling the office callback: type, payload (progress, password request) |
 * | callback document 0 0, 0, 10, 10 | the double calling the document callback, just before the call |
 * | initializeForRendering <arguments> | |
 * | setPart 2, getPart, getParts, getPartName 2, getDocumentSize, getDocumentType, getPartPageRectangles | |
 * | paintTile begin #1 canvas=256x256 tile=0,0,3840,3840 buffer=<set>, then the same with end | paintTile |
 * | paintPartTile begin #2 part=1 canvas=256x256 tile=0,0,3840,3840 buffer=<set>, then end | paintPartTile |
 * | setClientZoom 256 256 3840 3840 | |
 * | postKeyEvent 0 65 0, postMouseEvent type x y count buttons modifier, setTextSelection type x y | |
 * | postUnoCommand command=.uno:Bold args='' notify=true | |
 * | getTextSelection mime=text/plain;charset=utf-8 usedMime=<null> | |
 * | getCommandValues command=<command> | |
 * | saveAs url=<url> format=<null> filter=<null> | |
 *
 * The remaining entries record their name and their plain arguments and do nothing.
 */
// clang-format on

namespace LokDouble {

/** The folder to pass to lok_init_2() as install path to get the double. */
QString programDir();

/**
 * Encodes a text as a script argument: the bare word null for a null array, otherwise a quoted
 * text with the escapes the double reads.
 */
QByteArray scriptText(const QByteArray &text);

} // namespace LokDouble

/**
 * Builds a script for the double. Every setter returns the script, so calls chain:
 * @code
 * LokDoubleScript().setDocumentType(LOK_DOCTYPE_SPREADSHEET)
 *     .addPart(QSize(3840, 2560), "Sheet1")
 *     .addCallback(LokDoubleScript::AfterRegistration, 0, "0, 0, 100, 100")
 *     .writeTo(path);
 * @endcode
 * Texts are QByteArray: a null QByteArray is a null pointer, QByteArray("") an empty text.
 */
class LokDoubleScript
{
public:
    /** When a scripted document callback is made. */
    enum Trigger {
        AfterRegistration, ///< from a thread of the double's own, after registerCallback
        DuringPaint, ///< on the painting thread, inside every paintTile / paintPartTile
        OnKeyEvent, ///< inside postKeyEvent
        OnMouseEvent, ///< inside postMouseEvent
        OnUnoCommand, ///< inside postUnoCommand
    };

    /** What saveAs does. */
    enum SaveAsResult {
        SaveSucceeds, ///< returns true, writes nothing
        SaveFails, ///< returns false
        SaveWritesFile, ///< writes a small file at the path and returns whether that worked
    };

    /**
     * lok_init_2 gets no usable kit: a null pointer when @p nullKit, otherwise a kit whose class
     * table has size 0. Takes effect on the next lok_init_2 that reads this script.
     */
    LokDoubleScript &setStartFails(bool nullKit = true);
    /** getDocumentType returns @p type, which may lie outside the kit's types. */
    LokDoubleScript &setDocumentType(int type);
    /** documentLoad returns no document; getError then returns @p errorText (may be empty or null).
     */
    LokDoubleScript &setLoadFails(const QByteArray &errorText);
    /** Text returned by getPartPageRectangles, e.g. "0, 0, 100, 200; 0, 200, 100, 200". */
    LokDoubleScript &setPageRectangles(const QByteArray &text);
    /** Adds the next part: its size in twips (getDocumentSize while current) and its name. */
    LokDoubleScript &addPart(const QSize &sizeInTwips, const QByteArray &name);
    /** getPart before the first setPart. */
    LokDoubleScript &setCurrentPart(int part);
    /** Adds an office callback made during documentLoad, e.g. (10, "37"). */
    LokDoubleScript &addProgress(int type, const QByteArray &payload);
    /**
     * documentLoad asks for a password with the office callback @p type (20 document, 21 to
     * modify) and blocks until setDocumentPassword; a null password fails the load.
     */
    LokDoubleScript &requestPassword(int type = 20);
    /** Paints wait for release files in @p directory (see LokDoubleGate). */
    LokDoubleScript &setGate(const QString &directory);
    /** With a gate, documentLoad waits for LokDoubleGate::releaseLoad(). */
    LokDoubleScript &holdLoad();
    /** With a gate, getDocumentType waits for LokDoubleGate::releaseAll(). */
    LokDoubleScript &holdDocumentType();
    /** Every painted pixel becomes @p pixel instead of 0xff000000 plus the paint number. */
    LokDoubleScript &setFill(quint32 pixel);
    /** Adds a document callback of @p type with @p payload, made at @p trigger. */
    LokDoubleScript &addCallback(Trigger trigger, int type, const QByteArray &payload);
    /** What getTextSelection returns (null unless set). */
    LokDoubleScript &setTextSelection(const QByteArray &text);
    /** What getCommandValues returns (null unless set). */
    LokDoubleScript &setCommandValues(const QByteArray &text);
    /** What saveAs does (SaveSucceeds unless set). */
    LokDoubleScript &setSaveAsResult(SaveAsResult result);
    /** Adds a line as it stands, for instructions this class has no setter for. */
    LokDoubleScript &addLine(const QByteArray &line);

    /** The script text. */
    QByteArray text() const;
    /** Writes the script text to @p path, replacing the file; false on failure. */
    bool writeTo(const QString &path) const;

private:
    QByteArrayList m_lines;
};

/**
 * Reads the double's call log. Each read reopens the file, so a reader can be kept and polled
 * with QTRY_VERIFY(log.contains(...)).
 */
class LokDoubleLog
{
public:
    explicit LokDoubleLog(const QString &path = QString());

    /** Path of the log file. */
    QString path() const;
    /** All lines so far, oldest first; empty when the file does not exist yet. */
    QStringList lines() const;
    /** The lines of calls to @p entry (first word equal to it), e.g. "paintTile". */
    QStringList calls(const QString &entry) const;
    /** The lines matching @p pattern. */
    QStringList matching(const QRegularExpression &pattern) const;
    /** Whether a line equals @p line. */
    bool contains(const QString &line) const;
    /** Index of the first line equal to @p line at or after @p from, -1 when none. */
    int indexOf(const QString &line, int from = 0) const;
    /**
     * Waits, processing events, until a line matches @p pattern; false after @p timeoutMs.
     */
    bool waitFor(const QRegularExpression &pattern, int timeoutMs = 5000) const;
    /** Empties the log, e.g. to look only at what follows. */
    bool clear() const;

private:
    QString m_path;
};

/**
 * Releases paints and loads held by the gate of a script (LokDoubleScript::setGate).
 * Paint n blocks until release(n) or releaseAll(); a held load until releaseLoad() or
 * releaseAll(). Release files stay, so a released number stays released.
 */
class LokDoubleGate
{
public:
    explicit LokDoubleGate(const QString &directory = QString());

    /** The gate folder. */
    QString directory() const;
    /** Lets paint number @p paintNumber (from 1) go on. */
    bool release(int paintNumber) const;
    /** Lets every paint and the held load go on, now and later. */
    bool releaseAll() const;
    /** Lets a held documentLoad go on. */
    bool releaseLoad() const;

private:
    bool touch(const QString &name) const;

    QString m_directory;
};

/**
 * A temporary folder holding one script, one log and one gate folder, and the environment that
 * points the double at them.
 * @code
 * LokDoubleSandbox sandbox;
 * sandbox.writeScript(LokDoubleScript().setDocumentType(2).setGate(sandbox.gate().directory()));
 * process.setProcessEnvironment(sandbox.environment());
 * ...
 * QTRY_VERIFY(sandbox.log().contains("setOptionalFeatures 59"));
 * @endcode
 */
class LokDoubleSandbox
{
public:
    LokDoubleSandbox();

    /** Whether the temporary folder could be made. */
    bool isValid() const;
    /** Path of the script file (not written until writeScript). */
    QString scriptPath() const;
    /** Path of the log file. */
    QString logPath() const;
    /** Writes @p script to scriptPath(). */
    bool writeScript(const LokDoubleScript &script) const;
    /** Reader of the log. */
    LokDoubleLog log() const;
    /** The gate whose folder is in the sandbox. */
    LokDoubleGate gate() const;
    /** @p base plus LOKDOUBLE_SCRIPT and LOKDOUBLE_LOG pointing into the sandbox. */
    QProcessEnvironment environment(
            const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment()) const;
    /** Sets both variables in this process, for a double loaded in-process. */
    void applyToThisProcess() const;

private:
    QTemporaryDir m_dir;
};
