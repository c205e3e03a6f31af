// A stand-in for the office kit's library, opened by the kit's own loader from a folder of the
// build tree. It fills the kit's public class tables, behaves as the script named by
// LOKDOUBLE_SCRIPT says and appends one line per call to the file named by LOKDOUBLE_LOG.
// The script format and the log lines are described in lokdoublecontrol.h, which writes the
// one and reads the other.
//
// Deliberately free of Qt: the worker must meet it as it meets the real kit, a foreign C library
// whose callbacks come from threads Qt knows nothing about.

#include <LibreOfficeKit/LibreOfficeKit.h>
#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// C linkage keeps the names unmangled so that the loader can look them up, and default visibility
// exports them even when the build hides its symbols.
#define LOKDOUBLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A text of the kit's API: a C string or a null pointer.
using Text = std::optional<std::string>;

// The pointer belongs to the text and lasts as long as the text is neither changed nor destroyed.
// Callbacks get this form, while results the caller has to free come from copyOut.
const char *raw(const Text &text)
{
    return text ? text->c_str() : nullptr;
}

// The kit hands out malloc'ed copies that the caller frees.
char *copyOut(const Text &text)
{
    return text ? strdup(text->c_str()) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Call log

std::mutex logMutex;

// Gives a null pointer, an empty text and a filled one different looks in the log, and escapes
// line ends so that one call stays on one line.
std::string show(const char *text)
{
    if (!text)
        return "<null>";
    if (!*text)
        return "''";
    std::string shown;
    for (const char *c = text; *c; ++c) {
        if (*c == '\n')
            shown += "\\n";
        else if (*c == '\r')
            shown += "\\r";
        else
            shown += *c;
    }
    return shown;
}

// Taken for buffers, function pointers and client data. Addresses change from run to run, so the
// log tells only whether one was given.
std::string show(const void *pointer)
{
    return pointer ? "<set>" : "<null>";
}

// Opened per line, so that a test may point LOKDOUBLE_LOG elsewhere between two documents and
// a line is on disk as soon as the call that made it goes on.
template<typename... Args>
void record(const Args &...args)
{
    // The line is put together before the lock is taken, so threads wait for each other only while
    // writing to the file.
    std::ostringstream line;
    // The first item gets no blank in front and the later ones do: record("setPart", 3) writes
    // "setPart 3".
    bool first = true;
    ((line << (first ? "" : " ") << args, first = false), ...);
    // The first thread of a process has the process's id as its own.
    const char *mark = getenv("LOKDOUBLE_MARK_MAIN_THREAD");
    // Marks are written only if the variable is set and not empty. A test can then see from the
    // log which calls were made on the main thread.
    if (mark && *mark && syscall(SYS_gettid) == getpid())
        line << " [main thread]";
    line << '\n';

    // Calls and callbacks come from several threads; the lock keeps their lines from mixing in the
    // file.
    std::lock_guard<std::mutex> lock(logMutex);
    const char *path = getenv("LOKDOUBLE_LOG");
    if (!path || !*path)
        return;
    // Appends, so lines of earlier calls stay. If the file cannot be opened, the line is dropped
    // and the call goes on.
    if (FILE *file = fopen(path, "a")) {
        fputs(line.str().c_str(), file);
        fclose(file);
    }
}

// ---------------------------------------------------------------------------------------------
// Script

struct ScriptedCallback
{
    // Names the event that sends the callback: register, paint, key, mouse or uno. A callback with
    // another word is accepted but not sent, as no call fires it.
    std::string trigger;
    int type = 0;
    Text payload;
};

// The size is what getDocumentSize reports while this part is the current one. The name may be
// null, and getPartName then returns a null pointer.
struct ScriptedPart
{
    long width = 0;
    long height = 0;
    Text name;
};

// The initial values apply when there is no script or a line is absent: a text document without
// parts that loads and saves successfully and asks for no password.
struct Script
{
    enum SaveAs { SaveSucceeds, SaveFails, SaveWrites };
    enum Init { InitSucceeds, InitReturnsNull, InitReturnsEmptyClass };

    Init init = InitSucceeds;
    int type = LOK_DOCTYPE_TEXT;
    bool loads = true;
    // Becomes the office's last error when the script makes the load fail; a null pointer can be
    // scripted too.
    Text error = std::string();
    Text rectangles = std::string("0, 0, 12240, 15840");
    std::vector<ScriptedPart> parts;
    int currentPart = 0;
    // Callbacks sent to the office's listener, in script order, before the load decides anything
    // else.
    std::vector<std::pair<int, Text>> progress;
    // Zero means that no password is asked for; another value is the callback type with which load
    // asks.
    int passwordType = 0;
    // The folder in which the release files appear. While it is empty nothing waits, even if
    // holdload or holdtype is given.
    std::string gate;
    bool holdLoad = false;
    bool holdType = false;
    // Decides where the painted colour comes from: the running number of the paint, or the fixed
    // value in fill.
    bool fillByPaintNumber = true;
    uint32_t fill = 0;
    // Null means that nothing is selected. An empty text still counts as a selection, because
    // callers test for null and not for length.
    Text textSelection;
    Text commandValues;
    SaveAs saveAs = SaveSucceeds;
    std::vector<ScriptedCallback> callbacks;
};

// Splits a script line into bare words and double-quoted texts; the bare word null stands for a
// null pointer.
bool tokenize(const std::string &line, std::vector<Text> &tokens)
{
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        // A bare word runs up to the next blank or tab, so a quote in the middle of it is an
        // ordinary character.
        if (line[i] != '"') {
            const size_t end = line.find_first_of(" \t", i);
            const std::string word = line.substr(i, end == std::string::npos ? end : end - i);
            // Only the bare word becomes a null pointer. Written as "null" in quotes it goes
            // through the branch below and stays a text of four letters.
            tokens.push_back(word == "null" ? Text() : Text(word));
            i = end == std::string::npos ? line.size() : end;
            continue;
        }
        std::string text;
        for (++i;; ++i) {
            // The line ended before the closing quote; the whole line is refused and the tokens
            // found so far are not used.
            if (i >= line.size())
                return false;
            const char c = line[i];
            if (c == '"')
                break;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (++i >= line.size())
                return false;
            switch (line[i]) {
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            // Takes the two characters after the x as a hexadecimal byte: \x41 gives 65, the
            // letter A. They must both lie within the line. The index is moved by two here and by
            // one more in the loop.
            case 'x':
                if (i + 2 >= line.size())
                    return false;
                text += char(strtol(line.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
                break;
            // Any other escaped character stands for itself, which is how a quote or a backslash
            // gets into a text.
            default:
                text += line[i];
            }
        }
        // Pushed even if nothing stood between the quotes, so "" is an empty text and not an
        // absent token.
        tokens.push_back(text);
        ++i;
    }
    return true;
}

// Base 0 lets the script use decimal and hexadecimal: 16 and 0x10 are the same, while a leading
// zero alone means octal, so 010 is 8. The whole token has to be a number; 12x is refused.
bool toNumber(const Text &token, long long &value)
{
    if (!token || token->empty())
        return false;
    char *end = nullptr;
    value = strtoll(token->c_str(), &end, 0);
    return *end == '\0';
}

// Reads one script line into the script; false when the line makes no sense.
bool applyLine(Script &script, const std::vector<Text> &tokens)
{
    // There is at least one token, as the caller skips lines without any. A bare null becomes the
    // word null, matches no key and makes the line fail.
    const std::string key = tokens[0].value_or("null");
    const size_t count = tokens.size();
    long long a = 0;
    long long b = 0;

    // Comparing a token with a text is false for a null token, so a line such as "load null" falls
    // through to the refusal at the end.
    if (key == "init" && count == 2 && tokens[1] == "ok") {
        script.init = Script::InitSucceeds;
    } else if (key == "init" && count == 2 && !tokens[1]) {
        script.init = Script::InitReturnsNull;
    } else if (key == "init" && count == 2 && tokens[1] == "emptyclass") {
        script.init = Script::InitReturnsEmptyClass;
    } else if (key == "type" && count == 2 && toNumber(tokens[1], a)) {
        // A later line of the same key replaces the value of an earlier one. Only part, progress
        // and callback collect entries.
        script.type = int(a);
    } else if (key == "load" && count == 2 && (tokens[1] == "ok" || tokens[1] == "fail")) {
        script.loads = tokens[1] == "ok";
    } else if (key == "error" && count == 2) {
        script.error = tokens[1];
    } else if (key == "rectangles" && count == 2) {
        script.rectangles = tokens[1];
    } else if (key == "part" && count == 4 && toNumber(tokens[1], a) && toNumber(tokens[2], b)) {
        // Parts are numbered from 0 in the order of their lines.
        script.parts.push_back({long(a), long(b), tokens[3]});
    } else if (key == "currentpart" && count == 2 && toNumber(tokens[1], a)) {
        script.currentPart = int(a);
    } else if (key == "progress" && count == 3 && toNumber(tokens[1], a)) {
        script.progress.emplace_back(int(a), tokens[2]);
    } else if (key == "password" && count == 2 && toNumber(tokens[1], a)) {
        script.passwordType = int(a);
    } else if (key == "gate" && count == 2 && tokens[1]) {
        script.gate = *tokens[1];
    } else if (key == "holdload" && count == 1) {
        script.holdLoad = true;
    } else if (key == "holdtype" && count == 1) {
        script.holdType = true;
    } else if (key == "fill" && count == 2 && tokens[1] == "paint") {
        // Tested before the numeric form below, which would refuse the word paint and report the
        // line.
        script.fillByPaintNumber = true;
    } else if (key == "fill" && count == 2 && toNumber(tokens[1], a)) {
        script.fillByPaintNumber = false;
        // Accepts a full pixel such as 0xff112233; only the lower 32 bits are kept.
        script.fill = uint32_t(a);
    } else if (key == "textselection" && count == 2) {
        script.textSelection = tokens[1];
    } else if (key == "commandvalues" && count == 2) {
        script.commandValues = tokens[1];
    } else if (key == "saveas" && count == 2 && tokens[1] == "ok") {
        script.saveAs = Script::SaveSucceeds;
    } else if (key == "saveas" && count == 2 && tokens[1] == "fail") {
        script.saveAs = Script::SaveFails;
    } else if (key == "saveas" && count == 2 && tokens[1] == "write") {
        script.saveAs = Script::SaveWrites;
    } else if (key == "callback" && count == 4 && tokens[1] && toNumber(tokens[2], a)) {
        // The trigger must be a real word, but the payload may be null, so callbacks without a
        // text can be scripted.
        script.callbacks.push_back({*tokens[1], int(a), tokens[3]});
    } else {
        // Reached for an unknown key as well as for a known one with the wrong number or kind of
        // values. The script is unchanged in both cases.
        return false;
    }
    return true;
}

// Bad lines are logged rather than fatal: the test reading the log sees them next to the calls.
Script readScript()
{
    Script script;
    const char *path = getenv("LOKDOUBLE_SCRIPT");
    // Without the variable the defaults of Script apply and nothing is logged.
    if (!path || !*path)
        return script;
    std::ifstream in(path);
    if (!in) {
        record("scriptError", "unreadable", show(path));
        return script;
    }
    std::string line;
    // Counts from 1 and includes skipped lines, so the number in the log matches the one an editor
    // shows.
    for (int number = 1; std::getline(in, line); ++number) {
        // Drops the carriage return that files with Windows line ends keep after getline.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<Text> tokens;
        const bool split = tokenize(line, tokens);
        // Blank lines and lines whose first token starts with # are passed over without an entry
        // in the log.
        if (split && (tokens.empty() || (tokens[0] && tokens[0]->front() == '#')))
            continue;
        // A bad line changes nothing and reading goes on, so the lines after it still take effect.
        if (!split || !applyLine(script, tokens))
            record("scriptError", "line=" + std::to_string(number), show(line.c_str()));
    }
    return script;
}

// Any kind of entry counts, folders included, and the content does not matter.
bool fileExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Polls rather than watching: the gate files come from another process and a few milliseconds
// of latency do not matter to a test.
void waitForAny(const std::string &first, const std::string &second)
{
    // There is no time limit: the calling thread stays here until one of the files appears. The
    // files are not removed, so a later wait for the same name returns at once.
    while (!fileExists(first) && !fileExists(second))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// ---------------------------------------------------------------------------------------------
// Office

struct DoubleOffice : LibreOfficeKit
{
    // Guards the fields below. It is not recursive, so it must be free whenever a callback is
    // called that may come back into the kit.
    std::mutex mutex;
    std::condition_variable passwordAnswered;
    LibreOfficeKitCallback callback = nullptr;
    void *data = nullptr;
    // The bits from setOptionalFeatures; they decide whether a password may be asked for.
    unsigned long long features = 0;
    Text lastError = std::string();
    // True only while a load waits for its password. Passwords set at other times are logged and
    // otherwise ignored.
    bool awaitingPassword = false;
    // Kept apart from the password itself, because a null password is an answer too, and the
    // waiting load has to wake up for it.
    bool hasPassword = false;
    Text password;
};

// Declared early because the functions below use the instance, while its definition needs the
// class table further down.
DoubleOffice &office();

// Sends one callback to the office's listener on the calling thread. If none is registered,
// nothing is logged either.
void notifyOffice(int type, const Text &payload)
{
    DoubleOffice &kit = office();
    std::unique_lock<std::mutex> lock(kit.mutex);
    LibreOfficeKitCallback callback = kit.callback;
    void *data = kit.data;
    // Callback and data were copied together under the lock. The call itself is made without it,
    // since the listener may call registerCallback or setDocumentPassword, which take the same
    // mutex and would deadlock.
    lock.unlock();
    if (!callback)
        return;
    record("callback", "office", type, show(raw(payload)));
    callback(type, raw(payload), data);
}

// Replaces the text that getError copies out. An empty text stands for no error.
void setError(const Text &text)
{
    std::lock_guard<std::mutex> lock(office().mutex);
    office().lastError = text;
}

// The error of a load that got no password; the scripted error is not used in that case.
const char *const rejectedLoad = "loadComponentFromURL returned an empty reference";

// Asks the registered office callback for the password and blocks until setDocumentPassword
// answers, on whatever thread that comes. False when no usable password arrives.
bool askForPassword(int type, const char *url)
{
    DoubleOffice &kit = office();
    std::unique_lock<std::mutex> lock(kit.mutex);
    // Each of the two password callbacks has its own feature bit. Any type other than the one to
    // modify is checked against the bit for opening.
    const unsigned long long feature = type == LOK_CALLBACK_DOCUMENT_PASSWORD_TO_MODIFY
            ? LOK_FEATURE_DOCUMENT_PASSWORD_TO_MODIFY
            : LOK_FEATURE_DOCUMENT_PASSWORD;
    // A client that has not announced the feature, or has no callback, could not answer, so the
    // load fails here instead of waiting.
    if (!(kit.features & feature) || !kit.callback)
        return false;
    // Set before the callback goes out, because the answer may be given from inside it, and
    // setDocumentPassword drops answers nobody waits for. Clearing hasPassword discards the answer
    // to an earlier load.
    kit.awaitingPassword = true;
    kit.hasPassword = false;
    LibreOfficeKitCallback callback = kit.callback;
    void *data = kit.data;
    // Released for the callback: an answer from inside it or from another thread needs the mutex.
    lock.unlock();

    record("callback", "office", type, show(url));
    callback(type, url, data);

    lock.lock();
    // Checks hasPassword before sleeping, so an answer that came during the callback is not
    // missed. It waits without a time limit.
    kit.passwordAnswered.wait(lock, [&kit] { return kit.hasPassword; });
    kit.awaitingPassword = false;
    // A null password is a refusal. Any other text, the empty one included, is accepted without
    // comparison.
    return kit.password.has_value();
}

// ---------------------------------------------------------------------------------------------
// Document

struct DoubleDocument : LibreOfficeKitDocument
{
    // Filled by load before the document is handed out and only read afterwards, so reading it
    // needs no lock.
    Script script;
    // Guards callback, data, part and notifying. It is not recursive, so callbacks are called
    // without it.
    std::mutex mutex;
    LibreOfficeKitCallback callback = nullptr;
    void *data = nullptr;
    int part = 0;
    // Atomic, so that paints running at the same time get different numbers.
    std::atomic<int> paints {0};
    // The registration's callbacks come from a thread of their own, as the kit's do. It is
    // detached, because the worker never destroys its document and a thread never joined would
    // outlive the process's end unaccounted for; a new registration and the destruction wait
    // for it to be done instead.
    std::condition_variable notified;
    // True from just before the notifier thread starts until it has sent its last callback.
    bool notifying = false;

    void notifyFromOwnThread()
    {
        {
            // Set before the thread exists. If the thread set it, a waitForNotifier called right
            // after the registration could find it false and go on too early.
            std::lock_guard<std::mutex> lock(mutex);
            notifying = true;
        }
        std::thread([this] {
            // Runs before the lock is taken, because fire locks the same mutex.
            fire("register");
            std::lock_guard<std::mutex> lock(mutex);
            notifying = false;
            // Notified while the lock is held: a waiting destroy cannot continue and free the
            // condition variable until notify_all has returned.
            notified.notify_all();
        }).detach();
    }

    // Returns at once when no notifier runs. It must not be called from inside a register
    // callback, where the thread would wait for its own end; this holds for registerCallback and
    // destroy, which both call it.
    void waitForNotifier()
    {
        std::unique_lock<std::mutex> lock(mutex);
        notified.wait(lock, [this] { return !notifying; });
    }

    // Sends the callbacks scripted for the trigger, in script order and on the calling thread.
    // They return before the call that fired them does.
    void fire(const std::string &trigger)
    {
        std::unique_lock<std::mutex> lock(mutex);
        LibreOfficeKitCallback target = callback;
        void *targetData = data;
        // Lets the callback use getPart, setPart or getDocumentSize, which lock the same mutex.
        // The target is copied once, so the whole series goes to one listener.
        lock.unlock();
        if (!target)
            return;
        for (const ScriptedCallback &scripted : script.callbacks) {
            if (scripted.trigger != trigger)
                continue;
            record("callback", "document", scripted.type, show(raw(scripted.payload)));
            target(scripted.type, raw(scripted.payload), targetData);
        }
    }

    // Null if the current index has no scripted part, as with no parts or with index 5 of two. The
    // pointer stays valid without the lock because the list of parts does not change after
    // loading.
    const ScriptedPart *currentPart()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (part < 0 || size_t(part) >= script.parts.size())
            return nullptr;
        return &script.parts[size_t(part)];
    }
};

// The cast holds because load hands out nothing but DoubleDocument objects under this base type.
DoubleDocument *self(LibreOfficeKitDocument *document)
{
    return static_cast<DoubleDocument *>(document);
}

// Shared by paintTile and paintPartTile, which differ in the log name and in partText. That text
// is empty or starts with a blank, since it is appended straight to the number.
void paint(LibreOfficeKitDocument *document, const char *name, const std::string &partText,
           unsigned char *buffer, int canvasWidth, int canvasHeight, int x, int y, int width,
           int height)
{
    DoubleDocument *doc = self(document);
    // Counts from 1 per document. The number appears in the log, in the name of the release file
    // and, by default, in the pixels.
    const int number = ++doc->paints;
    std::ostringstream what;
    what << '#' << number << partText << " canvas=" << canvasWidth << 'x' << canvasHeight
         << " tile=" << x << ',' << y << ',' << width << ',' << height
         << " buffer=" << show(buffer);
    // The same description follows begin and end, so the two lines of a paint can be matched even
    // if others run in between.
    record(name, "begin", what.str());

    // Callbacks go out before the gate is checked, so a test can have them delivered while the
    // paint is still held.
    doc->fire("paint");
    if (!doc->script.gate.empty()) {
        // release-3 lets the third paint go on, and release-all lets each paint through.
        waitForAny(doc->script.gate + "/release-" + std::to_string(number),
                   doc->script.gate + "/release-all");
    }

    // The real painters crash on such canvases; the double only refuses to write.
    if (buffer && canvasWidth > 0 && canvasHeight > 0) {
        // The number fills the lower 24 bits under a fixed high byte of ff: paint 5 writes
        // 0xff000005, so a tile shows which paint produced it.
        const uint32_t pixel = doc->script.fillByPaintNumber
                ? 0xff000000u | (uint32_t(number) & 0x00ffffffu)
                : doc->script.fill;
        // Both sides are widened before multiplying; 50000 by 50000 would overflow a 32-bit int.
        // The buffer must hold four bytes for each of these pixels, with no padding between rows.
        const size_t pixels = size_t(canvasWidth) * size_t(canvasHeight);
        // Copies byte by byte in effect, so the buffer need not be aligned for 32-bit values.
        for (size_t i = 0; i < pixels; ++i)
            memcpy(buffer + i * 4, &pixel, 4);
    }
    record(name, "end", what.str());
}

std::string pathOf(const char *url)
{
    const std::string text = url ? url : "";
    const std::string scheme = "file://";
    return text.compare(0, scheme.size(), scheme) == 0 ? text.substr(scheme.size()) : text;
}

// Declared here for load, which sets it on new documents; the table itself follows below.
LibreOfficeKitDocumentClass *documentClass();

// Goes through a fixed sequence: progress callbacks, password, gate, scripted failure, and only
// then the new document. The caller owns the result and gives it back through the table's destroy.
LibreOfficeKitDocument *load(bool withOptions, const char *url, const char *options)
{
    if (withOptions)
        record("documentLoadWithOptions", "url=" + show(url), "options=" + show(options));
    else
        record("documentLoad", "url=" + show(url));

    // Read anew for each load, so a test may change the script between two documents.
    Script script = readScript();
    for (const auto &[type, payload] : script.progress)
        notifyOffice(type, payload);

    // The password comes before the gate and the scripted failure. A refused one returns at once,
    // with its own error text.
    if (script.passwordType && !askForPassword(script.passwordType, url)) {
        setError(std::string(rejectedLoad));
        return nullptr;
    }
    // Keeps the load pending after progress and password have been dealt with, until release-load
    // or release-all appears in the folder.
    if (script.holdLoad && !script.gate.empty())
        waitForAny(script.gate + "/release-load", script.gate + "/release-all");

    if (!script.loads) {
        setError(script.error);
        return nullptr;
    }
    // Clears the error of an earlier failed load, so getError after a success gives an empty text.
    setError(std::string());
    auto *doc = new DoubleDocument;
    // The caller reaches each function through this pointer, so it has to be set before the
    // document is handed out.
    doc->pClass = documentClass();
    doc->part = script.currentPart;
    // Moved last, once the other values have been taken from it.
    doc->script = std::move(script);
    return doc;
}

// Builds the office's table on the first call and returns the same one from then on.
LibreOfficeKitClass *officeClass()
{
    static LibreOfficeKitClass table = [] {
        // Starts with all entries null, so a function not assigned below is seen as absent and not
        // as a stray pointer.
        LibreOfficeKitClass c {};
        // Callers compare this size with the position of an entry to learn whether the kit has it.
        // The full size announces the whole structure.
        c.nSize = sizeof(LibreOfficeKitClass);
        // The kit instance lives as long as the process, as the real one does.
        c.destroy = [](LibreOfficeKit *) { record("destroy", "office"); };
        c.documentLoad = [](LibreOfficeKit *, const char *url) {
            return load(false, url, nullptr);
        };
        // The result is a copy that the caller gives back through freeError; the stored text stays
        // as it is and can be asked for again.
        c.getError = [](LibreOfficeKit *) {
            record("getError");
            std::lock_guard<std::mutex> lock(office().mutex);
            return copyOut(office().lastError);
        };
        c.documentLoadWithOptions = [](LibreOfficeKit *, const char *url, const char *options) {
            return load(true, url, options);
        };
        c.freeError = [](char *text) {
            record("freeError", show(text));
            free(text);
        };
        // Only stores the callback. Unlike the registration on a document, it sends nothing by
        // itself; the office's callbacks come from load.
        c.registerCallback = [](LibreOfficeKit *, LibreOfficeKitCallback callback, void *data) {
            record("registerCallback", "office", "callback=" + show((void *)callback),
                   "data=" + show(data));
            std::lock_guard<std::mutex> lock(office().mutex);
            office().callback = callback;
            office().data = data;
        };
        c.getFilterTypes = [](LibreOfficeKit *) {
            record("getFilterTypes");
            return strdup("{}");
        };
        // Replaces the earlier set of bits instead of adding to it.
        c.setOptionalFeatures = [](LibreOfficeKit *, unsigned long long features) {
            record("setOptionalFeatures", features);
            std::lock_guard<std::mutex> lock(office().mutex);
            office().features = features;
        };
        c.setDocumentPassword = [](LibreOfficeKit *, const char *url, const char *password) {
            record("setDocumentPassword", "url=" + show(url), "password=" + show(password));
            DoubleOffice &kit = office();
            std::lock_guard<std::mutex> lock(kit.mutex);
            // The call has been logged by now, so a password that comes without a waiting load is
            // still visible to a test.
            if (!kit.awaitingPassword)
                return;
            // Copied, since the caller's text need not outlive the call. Null is kept as null and
            // makes the load fail.
            kit.password = password ? Text(password) : Text();
            kit.hasPassword = true;
            // Wakes the load blocked in askForPassword, which runs on as soon as this lock is
            // released.
            kit.passwordAnswered.notify_all();
        };
        c.getVersionInfo = [](LibreOfficeKit *) {
            record("getVersionInfo");
            return strdup("{\"ProductName\": \"lokdouble\", \"ProductVersion\": \"7.4\"}");
        };
        c.runMacro = [](LibreOfficeKit *, const char *url) {
            record("runMacro", "url=" + show(url));
            return 0;
        };
        c.signDocument = [](LibreOfficeKit *, const char *url, const unsigned char *, const int,
                            const unsigned char *, const int) {
            record("signDocument", "url=" + show(url));
            return false;
        };
        // Returns at once without using either callback, so a caller cannot rely on it to drive
        // its loop.
        c.runLoop = [](LibreOfficeKit *, LibreOfficeKitPollCallback, LibreOfficeKitWakeCallback,
                       void *) { record("runLoop"); };
        c.sendDialogEvent = [](LibreOfficeKit *, unsigned long long window, const char *args) {
            record("sendDialogEvent", "office", window, show(args));
        };
        c.setOption = [](LibreOfficeKit *, const char *option, const char *value) {
            record("setOption", show(option), show(value));
        };
        return c;
    }();
    return &table;
}

// Creates the single kit on first use. It is not deleted, so no cleanup at exit takes it away from
// a thread still running. Both entry points share it, and its callback and features outlast a
// single start.
DoubleOffice &office()
{
    static DoubleOffice *kit = [] {
        auto *created = new DoubleOffice;
        created->pClass = officeClass();
        return created;
    }();
    return *kit;
}

// One table serves all documents, and whatever differs between them lives in DoubleDocument. Many
// entries only log their arguments and return a fixed neutral value; the others answer from the
// script or fire its callbacks.
LibreOfficeKitDocumentClass *documentClass()
{
    static LibreOfficeKitDocumentClass table = [] {
        LibreOfficeKitDocumentClass c {};
        c.nSize = sizeof(LibreOfficeKitDocumentClass);
        c.destroy = [](LibreOfficeKitDocument *document) {
            record("destroy", "document");
            DoubleDocument *doc = self(document);
            // The notifier thread uses the document through a bare pointer, so it must have
            // finished before the delete.
            doc->waitForNotifier();
            delete doc;
        };
        c.saveAs = [](LibreOfficeKitDocument *document, const char *url, const char *format,
                      const char *filter) {
            record("saveAs", "url=" + show(url), "format=" + show(format),
                   "filter=" + show(filter));
            // The kit reports success as a nonzero number. The plain success leaves no file
            // behind; only the write mode creates one.
            switch (self(document)->script.saveAs) {
            case Script::SaveFails:
                return 0;
            case Script::SaveWrites: {
                // Overwrites the target with one short line, for example "lokdouble pdf". A path
                // that cannot be opened leaves the stream in a failed state, and the result is 0.
                std::ofstream out(pathOf(url), std::ios::binary);
                out << "lokdouble " << (format ? format : "") << '\n';
                return out.good() ? 1 : 0;
            }
            case Script::SaveSucceeds:
                break;
            }
            return 1;
        };
        c.getDocumentType = [](LibreOfficeKitDocument *document) {
            record("getDocumentType");
            // Logged before the wait, so a test can see that the call has arrived and then release
            // it with release-type or release-all.
            const Script &script = self(document)->script;
            if (script.holdType && !script.gate.empty())
                waitForAny(script.gate + "/release-type", script.gate + "/release-all");
            return script.type;
        };
        c.getParts = [](LibreOfficeKitDocument *document) {
            record("getParts");
            return int(self(document)->script.parts.size());
        };
        c.getPartPageRectangles = [](LibreOfficeKitDocument *document) {
            record("getPartPageRectangles");
            return copyOut(self(document)->script.rectangles);
        };
        c.getPart = [](LibreOfficeKitDocument *document) {
            record("getPart");
            DoubleDocument *doc = self(document);
            std::lock_guard<std::mutex> lock(doc->mutex);
            return doc->part;
        };
        // Stores the index without a range check. With one that has no scripted part, getPart
        // returns it and getDocumentSize reports 0 by 0.
        c.setPart = [](LibreOfficeKitDocument *document, int part) {
            record("setPart", part);
            DoubleDocument *doc = self(document);
            std::lock_guard<std::mutex> lock(doc->mutex);
            doc->part = part;
        };
        // The return type is written out because the two returns, nullptr and char pointer, would
        // not let it be deduced. An unknown part gives null, just like a part scripted without a
        // name.
        c.getPartName = [](LibreOfficeKitDocument *document, int part) -> char * {
            record("getPartName", part);
            const std::vector<ScriptedPart> &parts = self(document)->script.parts;
            if (part < 0 || size_t(part) >= parts.size())
                return nullptr;
            return copyOut(parts[size_t(part)].name);
        };
        c.setPartMode = [](LibreOfficeKitDocument *, int mode) { record("setPartMode", mode); };
        c.paintTile = [](LibreOfficeKitDocument *document, unsigned char *buffer, const int cw,
                         const int ch, const int x, const int y, const int w, const int h) {
            paint(document, "paintTile", std::string(), buffer, cw, ch, x, y, w, h);
        };
        c.getTileMode = [](LibreOfficeKitDocument *) {
            record("getTileMode");
            return int(LOK_TILEMODE_BGRA);
        };
        c.getDocumentSize = [](LibreOfficeKitDocument *document, long *width, long *height) {
            DoubleDocument *doc = self(document);
            // Goes by the current part, so the size changes with setPart. Without a matching part
            // both values are 0.
            const ScriptedPart *part = doc->currentPart();
            record("getDocumentSize");
            if (width)
                *width = part ? part->width : 0;
            if (height)
                *height = part ? part->height : 0;
        };
        c.initializeForRendering = [](LibreOfficeKitDocument *, const char *args) {
            record("initializeForRendering", show(args));
        };
        c.registerCallback = [](LibreOfficeKitDocument *document, LibreOfficeKitCallback callback,
                                void *data) {
            record("registerCallback", "document", "callback=" + show((void *)callback),
                   "data=" + show(data));
            DoubleDocument *doc = self(document);
            // Lets the callbacks of the previous registration finish first, so they do not mix
            // with those of the new one.
            doc->waitForNotifier();
            {
                // The block ends the lock before notifyFromOwnThread is called, which locks the
                // same mutex.
                std::lock_guard<std::mutex> lock(doc->mutex);
                doc->callback = callback;
                doc->data = data;
            }
            // The kit reports from threads of its own, never from inside the registration.
            if (callback)
                doc->notifyFromOwnThread();
        };
        // The callbacks scripted for key are sent before this returns; the mouse and uno entries
        // below work in the same way.
        c.postKeyEvent = [](LibreOfficeKitDocument *document, int type, int charCode, int keyCode) {
            record("postKeyEvent", type, charCode, keyCode);
            self(document)->fire("key");
        };
        c.postMouseEvent = [](LibreOfficeKitDocument *document, int type, int x, int y, int count,
                              int buttons, int modifier) {
            record("postMouseEvent", type, x, y, count, buttons, modifier);
            self(document)->fire("mouse");
        };
        c.postUnoCommand = [](LibreOfficeKitDocument *document, const char *command,
                              const char *args, bool notify) {
            // The notify flag is only logged. A result callback is sent if the script has one for
            // uno, whatever the flag says.
            record("postUnoCommand", "command=" + show(command), "args=" + show(args),
                   std::string("notify=") + (notify ? "true" : "false"));
            self(document)->fire("uno");
        };
        c.setTextSelection = [](LibreOfficeKitDocument *, int type, int x, int y) {
            record("setTextSelection", type, x, y);
        };
        c.getTextSelection = [](LibreOfficeKitDocument *document, const char *mime,
                                char **usedMime) {
            record("getTextSelection", "mime=" + show(mime), "usedMime=" + show(usedMime));
            // With a selection, the mime type asked for is reported as the one used. Both results
            // are separate copies for the caller to free, and both are null when nothing is
            // selected.
            const Text &selection = self(document)->script.textSelection;
            if (usedMime)
                *usedMime = selection ? strdup(mime ? mime : "") : nullptr;
            return copyOut(selection);
        };
        // Logs the size but not the data, and reports that nothing was pasted.
        c.paste = [](LibreOfficeKitDocument *, const char *mime, const char *, size_t size) {
            record("paste", "mime=" + show(mime), size);
            return false;
        };
        c.setGraphicSelection = [](LibreOfficeKitDocument *, int type, int x, int y) {
            record("setGraphicSelection", type, x, y);
        };
        c.resetSelection = [](LibreOfficeKitDocument *) { record("resetSelection"); };
        c.getCommandValues = [](LibreOfficeKitDocument *document, const char *command) {
            record("getCommandValues", "command=" + show(command));
            return copyOut(self(document)->script.commandValues);
        };
        c.setClientZoom = [](LibreOfficeKitDocument *, int pixelWidth, int pixelHeight,
                             int twipWidth, int twipHeight) {
            record("setClientZoom", pixelWidth, pixelHeight, twipWidth, twipHeight);
        };
        c.setClientVisibleArea = [](LibreOfficeKitDocument *, int x, int y, int w, int h) {
            record("setClientVisibleArea", x, y, w, h);
        };
        // Views are not modelled. This entry, getView, getViewsCount and getViewIds agree on a
        // single view with the id 0.
        c.createView = [](LibreOfficeKitDocument *) {
            record("createView");
            return 0;
        };
        c.destroyView = [](LibreOfficeKitDocument *, int id) { record("destroyView", id); };
        c.setView = [](LibreOfficeKitDocument *, int id) { record("setView", id); };
        c.getView = [](LibreOfficeKitDocument *) {
            record("getView");
            return 0;
        };
        c.getViewsCount = [](LibreOfficeKitDocument *) {
            record("getViewsCount");
            return 1;
        };
        // The return type has to be given, since nullptr alone would be deduced as its own type
        // and the lambda would not fit the entry.
        c.renderFont = [](LibreOfficeKitDocument *, const char *font, const char *text, int *,
                          int *) -> unsigned char * {
            record("renderFont", "font=" + show(font), "text=" + show(text));
            return nullptr;
        };
        // The hash is the part number as text, so it stays the same however often the part is
        // edited or painted.
        c.getPartHash = [](LibreOfficeKitDocument *, int part) {
            record("getPartHash", part);
            return strdup(std::to_string(part).c_str());
        };
        // The part goes into the log only. The document's current part is neither used nor
        // changed.
        c.paintPartTile = [](LibreOfficeKitDocument *document, unsigned char *buffer,
                             const int part, const int cw, const int ch, const int x, const int y,
                             const int w, const int h) {
            paint(document, "paintPartTile", " part=" + std::to_string(part), buffer, cw, ch, x, y,
                  w, h);
        };
        c.getViewIds = [](LibreOfficeKitDocument *, int *ids, size_t size) {
            record("getViewIds", size);
            // Without room for the one id, nothing is written and the call reports failure.
            if (!ids || size < 1)
                return false;
            ids[0] = 0;
            return true;
        };
        c.setOutlineState = [](LibreOfficeKitDocument *, bool column, int level, int index,
                               bool hidden) {
            record("setOutlineState", column, level, index, hidden);
        };
        // Leaves the window's buffer untouched, unlike the tile painters; paintWindowDPI and
        // paintWindowForView do the same.
        c.paintWindow = [](LibreOfficeKitDocument *, unsigned window, unsigned char *, const int x,
                           const int y, const int w,
                           const int h) { record("paintWindow", window, x, y, w, h); };
        c.postWindow = [](LibreOfficeKitDocument *, unsigned window, int action, const char *data) {
            record("postWindow", window, action, show(data));
        };
        c.postWindowKeyEvent = [](LibreOfficeKitDocument *, unsigned window, int type, int charCode,
                                  int keyCode) {
            record("postWindowKeyEvent", window, type, charCode, keyCode);
        };
        c.postWindowMouseEvent = [](LibreOfficeKitDocument *, unsigned window, int type, int x,
                                    int y, int count, int buttons, int modifier) {
            record("postWindowMouseEvent", window, type, x, y, count, buttons, modifier);
        };
        c.setViewLanguage = [](LibreOfficeKitDocument *, int id, const char *language) {
            record("setViewLanguage", id, show(language));
        };
        c.postWindowExtTextInputEvent = [](LibreOfficeKitDocument *, unsigned window, int type,
                                           const char *text) {
            record("postWindowExtTextInputEvent", window, type, show(text));
        };
        c.getPartInfo = [](LibreOfficeKitDocument *, int part) -> char * {
            record("getPartInfo", part);
            return nullptr;
        };
        c.paintWindowDPI = [](LibreOfficeKitDocument *, unsigned window, unsigned char *,
                              const int x, const int y, const int w, const int h,
                              const double scale) {
            record("paintWindowDPI", window, x, y, w, h, scale);
        };
        c.insertCertificate = [](LibreOfficeKitDocument *, const unsigned char *, const int,
                                 const unsigned char *, const int) {
            record("insertCertificate");
            return false;
        };
        c.addCertificate = [](LibreOfficeKitDocument *, const unsigned char *, const int) {
            record("addCertificate");
            return false;
        };
        c.getSignatureState = [](LibreOfficeKitDocument *) {
            record("getSignatureState");
            return 0;
        };
        // Sets the output to null along with the length of 0, so a caller that frees it regardless
        // has a defined pointer.
        c.renderShapeSelection = [](LibreOfficeKitDocument *, char **output) -> size_t {
            record("renderShapeSelection");
            if (output)
                *output = nullptr;
            return 0;
        };
        c.postWindowGestureEvent = [](LibreOfficeKitDocument *, unsigned window, const char *type,
                                      int x, int y, int offset) {
            record("postWindowGestureEvent", window, show(type), x, y, offset);
        };
        c.createViewWithOptions = [](LibreOfficeKitDocument *, const char *options) {
            record("createViewWithOptions", show(options));
            return 0;
        };
        c.selectPart = [](LibreOfficeKitDocument *, int part, int select) {
            record("selectPart", part, select);
        };
        c.moveSelectedParts = [](LibreOfficeKitDocument *, int position, bool duplicate) {
            record("moveSelectedParts", position, duplicate);
        };
        c.resizeWindow = [](LibreOfficeKitDocument *, unsigned window, const int w, const int h) {
            record("resizeWindow", window, w, h);
        };
        // Reports an empty clipboard with a result of 0. Each output is optional and is set only
        // if the caller passed a pointer for it.
        c.getClipboard = [](LibreOfficeKitDocument *, const char **, size_t *count, char ***mimes,
                            size_t **sizes, char ***streams) {
            record("getClipboard");
            if (count)
                *count = 0;
            if (mimes)
                *mimes = nullptr;
            if (sizes)
                *sizes = nullptr;
            if (streams)
                *streams = nullptr;
            return 0;
        };
        c.setClipboard = [](LibreOfficeKitDocument *, const size_t count, const char **,
                            const size_t *, const char **) {
            record("setClipboard", count);
            return 0;
        };
        // Follows the scripted selection, so the answer agrees with getTextSelection and
        // getSelectionTypeAndText.
        c.getSelectionType = [](LibreOfficeKitDocument *document) {
            record("getSelectionType");
            return int(self(document)->script.textSelection ? LOK_SELTYPE_TEXT : LOK_SELTYPE_NONE);
        };
        c.removeTextContext = [](LibreOfficeKitDocument *, unsigned window, int before, int after) {
            record("removeTextContext", window, before, after);
        };
        c.sendDialogEvent = [](LibreOfficeKitDocument *, unsigned long long window,
                               const char *args) {
            record("sendDialogEvent", "document", window, show(args));
        };
        c.renderFontOrientation = [](LibreOfficeKitDocument *, const char *font, const char *text,
                                     int *, int *, int orientation) -> unsigned char * {
            record("renderFontOrientation", "font=" + show(font), "text=" + show(text),
                   orientation);
            return nullptr;
        };
        c.paintWindowForView = [](LibreOfficeKitDocument *, unsigned window, unsigned char *,
                                  const int x, const int y, const int w, const int h,
                                  const double scale, int view) {
            record("paintWindowForView", window, x, y, w, h, scale, view);
        };
        c.completeFunction = [](LibreOfficeKitDocument *, const char *name) {
            record("completeFunction", show(name));
        };
        c.setWindowTextSelection = [](LibreOfficeKitDocument *, unsigned window, bool swap, int x,
                                      int y) {
            record("setWindowTextSelection", window, swap, x, y);
        };
        c.sendFormFieldEvent = [](LibreOfficeKitDocument *, const char *args) {
            record("sendFormFieldEvent", show(args));
        };
        // The list is logged but not enforced: postUnoCommand still accepts each command.
        c.setBlockedCommandList = [](LibreOfficeKitDocument *, int view, const char *list) {
            record("setBlockedCommandList", view, show(list));
        };
        c.renderSearchResult = [](LibreOfficeKitDocument *, const char *search,
                                  unsigned char **bitmap, int *, int *, size_t *) {
            record("renderSearchResult", show(search));
            if (bitmap)
                *bitmap = nullptr;
            return false;
        };
        c.sendContentControlEvent = [](LibreOfficeKitDocument *, const char *args) {
            record("sendContentControlEvent", show(args));
        };
        c.getSelectionTypeAndText = [](LibreOfficeKitDocument *document, const char *mime,
                                       char **text, char **usedMime) {
            record("getSelectionTypeAndText", "mime=" + show(mime));
            // Combines getSelectionType and getTextSelection in one call. The texts are copies the
            // caller frees, and each is left out if its pointer is null.
            const Text &selection = self(document)->script.textSelection;
            if (text)
                *text = copyOut(selection);
            if (usedMime)
                *usedMime = selection ? strdup(mime ? mime : "") : nullptr;
            return int(selection ? LOK_SELTYPE_TEXT : LOK_SELTYPE_NONE);
        };
        return c;
    }();
    return &table;
}

// A kit whose class table claims no entries, which callers must take as a failed start.
LibreOfficeKit *emptyOffice()
{
    // Copies the complete table and sets only its size to 0, so the entries are there but a caller
    // that checks the size finds none.
    static LibreOfficeKitClass table = [] {
        LibreOfficeKitClass c = *officeClass();
        c.nSize = 0;
        return c;
    }();
    // Static like its table, so the returned pointer stays valid after the call. It is a bare kit
    // without the fields of DoubleOffice.
    static LibreOfficeKit kit {&table};
    return &kit;
}

// Reads the script for its init line only; load reads it again, so the other lines take effect
// there.
LibreOfficeKit *start()
{
    switch (readScript().init) {
    case Script::InitReturnsNull:
        return nullptr;
    case Script::InitReturnsEmptyClass:
        return emptyOffice();
    case Script::InitSucceeds:
        break;
    }
    return &office();
}

} // namespace

// The entries the kit's loader looks up by name.

LOKDOUBLE_EXPORT LibreOfficeKit *libreofficekit_hook_2(const char *installPath,
                                                       const char *userProfileUrl)
{
    // Logged before the script decides the outcome, so a start that returns null still leaves its
    // line. The profile is not used otherwise.
    record("libreofficekit_hook_2", "path=" + show(installPath), "profile=" + show(userProfileUrl));
    return start();
}

LOKDOUBLE_EXPORT LibreOfficeKit *libreofficekit_hook(const char *installPath)
{
    // The entry without a profile. It leads to the same start and the same kit instance.
    record("libreofficekit_hook", "path=" + show(installPath));
    return start();
}
