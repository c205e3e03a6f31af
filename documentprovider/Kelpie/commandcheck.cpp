#include "commandcheck.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

const QByteArray UnoProtocol(".uno:");

// The worker's document lives as long as the process, so after any of these the next call on
// it crashes in the kit or hangs, or the kit paints and edits another document than the one
// the client asked for; the client ends a worker by closing its link instead. In lower case:
// the office's dispatcher finds a command by its name in any case.
const QSet<QByteArray> &refusedNames()
{
    static const QSet<QByteArray> names {
            // Closing the document, its window or frame, or the office.
            "quit",
            "exitapp",
            "exit",
            "logout",
            "closedoc",
            "closedocs",
            "closewin",
            "closeframe",
            "safemode",
            // Loading another document into the frame, or this one again.
            "open",
            "openurl",
            "openfromwriter",
            "openfromcalc",
            "openremote",
            "opentemplate",
            "openreadonly",
            "openlocalurl",
            "openhyperlinkoncursor",
            "reload",
            "editdoc",
            "readonlydoc",
            "sourceview",
            // Making other documents, in frames of their own.
            "newdoc",
            "newwindow",
            "adddirect",
            "newglobaldoc",
            "newhtmldoc",
            "templatemanager",
            "createabstract",
            "sendabstracttostarimpress",
            "sendoutlinetostarimpress",
            "mailmergewizard",
            "showcredits",
            // Macros and scripts, and the tools that run them.
            "runmacro",
            "runbasic",
            "macrodialog",
            "macroorganizer",
            "scriptorganizer",
            "basicideappear",
            "choosemacro",
            "macrorecorder",
            "executemacrofield",
            // Handing the document or a web address to another program.
            "sendmail",
            "sendmaildocasms",
            "sendmaildocasooo",
            "sendmaildocaspdf",
            "sendfax",
            "sendviabluetooth",
            "webhtml",
            "helpindex",
            "sendfeedback",
            "questionanswers",
            "documentation",
            "getinvolved",
            "donation",
            "whatsnew",
    };
    return names;
}

bool isAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

bool isRefusedCommand(const QByteArray &command)
{
    // The kit reads the command up to its first NUL and parses it as a URL, so a control
    // character hides the rest from any comparison made here.
    for (const char c : command) {
        if (uchar(c) < 0x20 || uchar(c) == 0x7f)
            return true;
    }
    // Other protocols (slot numbers, macros, scripts, services, files) reach handlers of their
    // own, which the names below cannot cover.
    if (!command.startsWith(UnoProtocol))
        return true;
    const int arguments = command.indexOf('?');
    const QByteArray name = command.mid(UnoProtocol.size(),
                                        arguments < 0 ? -1 : arguments - UnoProtocol.size());
    // Anything else in a name ('#', '/', spaces) would be read as another part of the URL.
    if (name.isEmpty() || !std::all_of(name.cbegin(), name.cend(), isAsciiLetterOrDigit))
        return true;
    return refusedNames().contains(name.toLower());
}

bool isRefusedKeyEvent(int keyCode)
{
    using namespace KitKey;
    // The kit keeps the low sixteen bits; of the modifiers the office's shortcuts name only
    // these three, so the fourth does not save a shortcut from refusal.
    constexpr int Modifiers = Shift | Control | Alt;
    // The office's own shortcuts of refused commands, in every kind of document. In the kit
    // Ctrl+Q, Ctrl+W and Ctrl+F4 close the document, Ctrl+N makes a new one that the kit then
    // paints in its place, and edit mode changes what a text document paints; the others
    // start dialogs that the kit cancels today, and go with their commands.
    static const QSet<int> refused {
            Control | letter('q'), // Quit
            Control | letter('w'), // CloseWin
            Control | function(4), // CloseDoc
            Alt | function(4), // Quit, in charts
            Control | letter('n'), // AddDirect: a new document
            Control | Shift | letter('n'), // NewDoc: from a template
            Control | letter('o'), // Open and the OpenFrom... of each kind
            Open, // Open
            Control | Shift | letter('m'), // EditDoc
            Alt | function(11), // MacroDialog
    };
    const int key = keyCode & (0xfff | Modifiers);
    return refused.contains(key);
}

bool isRefusedPasteType(const QString &mimeType)
{
    const QStringList parts = mimeType.split(QLatin1Char(';'));
    return parts.size() != 2
            || parts.at(0).trimmed().compare(QLatin1String("text/plain"), Qt::CaseInsensitive) != 0
            || parts.at(1).trimmed().compare(QLatin1String("charset=utf-8"), Qt::CaseInsensitive)
            != 0;
}
