// The client's office commands on the stand-in kit: the kit call each one makes, with its
// arguments, and the reply it sends; and commands that arrive before there is a document.

#include "commandcheck.h"
#include "rendersession.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// The kit entries office commands use; sync()'s marker key events are left out.
const QRegularExpression KitCalls(QStringLiteral(
        "^(postUnoCommand|postKeyEvent (?!1 0 70)|postMouseEvent|setTextSelection|getTextSelection"
        "|getCommandValues|saveAs|setPart)"));

// The literal is split after \xa9 because a hex escape takes in as many hex digits as follow, and
// the c of "ction" is one. The two bytes before the split are a single é in UTF-8, so a reply
// built with another encoding than UTF-8 differs from the expected one.
const QByteArray Selection("Kelpie sel\xc3\xa9"
                           "ction");
// What the scripted kit hands back for command values. The rows expect these bytes unchanged in
// the arguments of the reply.
const QByteArray CommandValues("{\"commandName\":\".uno:CharFontName\",\"commandValues\":{}}");

// Builds requests and expected replies alike, since both travel as the same record: in a reply,
// arguments holds the values from the kit. A null arguments array differs from an empty one once
// encoded, so rows that expect "no values" pass QByteArray() and not "".
LoEvent::PayloadUnoEvent unoEvent(const QByteArray &command, const QByteArray &arguments,
                                  bool notify)
{
    LoEvent::PayloadUnoEvent event;
    event.command = command;
    event.arguments = arguments;
    event.notifyWhenFinished = notify;
    return event;
}

// Everything but the page is fixed, so each row with a mouse event expects the same kit line,
// "postMouseEvent 0 10 20 1 1 0": type, x, y, count, buttons, modifier. The page has no place in
// that line and shows only through a setPart before it.
LoEvent::PayloadMouseEvent mouseEvent(int page)
{
    LoEvent::PayloadMouseEvent event;
    event.type = 0;
    event.x = 10;
    event.y = 20;
    event.count = 1;
    event.buttons = 1;
    event.modifier = 0;
    event.pageIndex = page;
    return event;
}

LoEvent::PayloadSaveAs saveAs(const QString &path, const QString &format, const QString &options)
{
    LoEvent::PayloadSaveAs request;
    request.path = path;
    request.format = format;
    request.filterOptions = options;
    return request;
}

// The expected answer to a save: path and format as the client sent them, plus the outcome. Null
// and empty formats encode differently, so a row has to pass the one it means.
LoEvent::PayloadSaveAsStatus saveAsStatus(const QString &path, const QString &format, bool ok)
{
    LoEvent::PayloadSaveAsStatus status;
    status.path = path;
    status.format = format;
    status.status = ok;
    return status;
}

// \a record encoded as \a type, of which only the first \a bytes travel.
template<typename Record>
LoEvent::Message cut(LoEvent::CommandType type, const Record &record, int bytes)
{
    // The record is first encoded whole and then shortened, so the byte counts in the rows are
    // offsets into the real encoding. A count beyond the encoded size would leave the message
    // complete, as truncate() does nothing then.
    LoEvent::Message message(type, record);
    message.payload.truncate(bytes);
    // The header has to give the shortened size. With the old one the message would announce bytes
    // that are not sent, and the case would test an unfinished message instead of a complete one
    // with a short payload.
    message.header.sizePayload = message.payload.size();
    return message;
}

// Replies go out as one of these types.
const QList<LoEvent::CommandType> ReplyTypes {
        LoEvent::CallbakUnoCommand, LoEvent::CallbackTextSelection, LoEvent::SaveAsStatus};

} // namespace

// Two of the tests are tables that end in checkCommand(), which fetches the columns "command",
// "calls" and "reply" by name. Both _data functions must therefore keep these names and types;
// "scripted" belongs to officeCommand() alone.
class TestKelpieCommands : public QObject
{
    Q_OBJECT

private:
    /// Sends the row's command to a worker on \a script; checks the kit calls and the reply.
    void checkCommand(const LokDoubleScript &script);

private Q_SLOTS:
    void officeCommand_data();
    void officeCommand();
    void shortPayload_data();
    void shortPayload();
    void commandsBeforeLoad();
};

void TestKelpieCommands::officeCommand_data()
{
    QTest::addColumn<LoEvent::Message>("command");
    // The kit returns a selection and command values, and its saves fail.
    QTest::addColumn<bool>("scripted");
    // The complete list of matching kit calls in their order, compared as a whole. An empty list
    // thus says that the command caused none of the calls KitCalls looks for.
    QTest::addColumn<QStringList>("calls");
    // UnknownCommand when no reply is due.
    QTest::addColumn<LoEvent::Message>("reply");

    using LoEvent::Message;
    const Message none;
    const QString pdf = QStringLiteral("/tmp/out.pdf");

    // The notify flag is only handed on to the kit here. It does not make the worker send a reply
    // of its own, so none is expected although the flag is set.
    QTest::newRow("uno command with arguments")
            << Message(LoEvent::PostUnoCommand, unoEvent(".uno:Bold", "{\"x\":1}", true)) << false
            << QStringList {"postUnoCommand command=.uno:Bold args={\"x\":1} notify=true"} << none;
    QTest::newRow("uno command without arguments gets an empty text")
            << Message(LoEvent::PostUnoCommand, unoEvent(".uno:Italic", QByteArray(), false))
            << false << QStringList {"postUnoCommand command=.uno:Italic args='' notify=false"}
            << none;
    // Commands that would close the document, its window or the office never reach the kit,
    // whatever their case or arguments; their neighbours by name do.
    QTest::newRow("quit refused") << Message(LoEvent::PostUnoCommand,
                                             unoEvent(".uno:Quit", QByteArray(), true))
                                  << false << QStringList() << none;
    // The argument is part of the command text after a question mark, so comparing the whole text
    // with a list of names would let this one through.
    QTest::newRow("closing the document with arguments refused") << Message(
            LoEvent::PostUnoCommand, unoEvent(".uno:CloseDoc?Silent:bool=true", QByteArray(), true))
                                                                 << false << QStringList() << none;
    QTest::newRow("closing the window in lower case refused")
            << Message(LoEvent::PostUnoCommand, unoEvent(".uno:closewin", "{}", false)) << false
            << QStringList() << none;
    // The explicit length of 14 is the 13 characters of .uno:CloseDoc and the NUL. Without it the
    // array would end before the NUL and the row would test the plain name. Code that reads the
    // text as a C string sees just .uno:CloseDoc, while a comparison by length sees a different
    // command.
    QTest::newRow("closing the document behind a NUL refused")
            << Message(LoEvent::PostUnoCommand,
                       unoEvent(QByteArray(".uno:CloseDoc\0", 14), QByteArray(), true))
            << false << QStringList() << none;
    // A command in this form carries no name that could be compared with the refused ones, so the
    // form itself has to be turned away.
    QTest::newRow("a slot number refused")
            << Message(LoEvent::PostUnoCommand, unoEvent("slot:5503", QByteArray(), true)) << false
            << QStringList() << none;
    // Shares its beginning with the refused commands that start with .uno:Close, so a refusal by
    // that prefix would fail here.
    QTest::newRow("closing the print preview reaches the kit")
            << Message(LoEvent::PostUnoCommand, unoEvent(".uno:ClosePreview", QByteArray(), true))
            << false << QStringList {"postUnoCommand command=.uno:ClosePreview args='' notify=true"}
            << none;
    QTest::newRow("leaving the search reaches the kit")
            << Message(LoEvent::PostUnoCommand, unoEvent(".uno:ExitSearch", QByteArray(), true))
            << false << QStringList {"postUnoCommand command=.uno:ExitSearch args='' notify=true"}
            << none;
    // The script does have command values to give, so the null arguments in the reply show that
    // the kit was not asked. The client still gets an answer, with its command and flag returned
    // and its own "ignored" text dropped.
    QTest::newRow("values of quit refused: null arguments")
            << Message(LoEvent::GetUnoCommandValues, unoEvent(".uno:Quit", "ignored", true)) << true
            << QStringList()
            << Message(LoEvent::CallbakUnoCommand, unoEvent(".uno:Quit", QByteArray(), true));
    // The values appear in the kit line in the order type, charCode, keyCode. Rows must stay clear
    // of key events that start with "1 0 70", because KitCalls filters those out as sync()'s
    // markers and the call would go unseen.
    LoEvent::PayloadKeyEvent key;
    key.type = 0;
    key.charCode = 65;
    key.keyCode = 0;
    QTest::newRow("key event") << Message(LoEvent::PostKeyEvent, key) << false
                               << QStringList {"postKeyEvent 0 65 0"} << none;
    // The office's shortcut for quitting never reaches the kit.
    LoEvent::PayloadKeyEvent quit;
    quit.type = 0;
    quit.charCode = 'q';
    // Modifier and letter are combined in one key code. The row before it, a plain character with
    // key code 0, shows that ordinary typing still gets through.
    quit.keyCode = KitKey::Control | KitKey::letter('q');
    QTest::newRow("quitting by key refused")
            << Message(LoEvent::PostKeyEvent, quit) << false << QStringList() << none;
    // The kit starts on part 0 with this script, so page 0 needs no switch.
    QTest::newRow("mouse event on the current part")
            << Message(LoEvent::PostMouseEvent, mouseEvent(0)) << false
            << QStringList {"postMouseEvent 0 10 20 1 1 0"} << none;
    // The mouse call names no part and acts on the current one, so the switch has to come first;
    // the other way round the click would land on part 0.
    QTest::newRow("mouse event on another part switches first")
            << Message(LoEvent::PostMouseEvent, mouseEvent(3)) << false
            << QStringList {"setPart 3", "postMouseEvent 0 10 20 1 1 0"} << none;
    LoEvent::PayloadSelectEvent select;
    select.type = 1;
    select.x = 5;
    select.y = 6;
    QTest::newRow("selection handle") << Message(LoEvent::PostSelectEvent, select) << false
                                      << QStringList {"setTextSelection 1 5 6"} << none;
    // A request for the part that is already current makes no kit call at all; the next row asks
    // for part 2 and does.
    QTest::newRow("current part: no switch")
            << Message(LoEvent::SetPart, 0) << false << QStringList() << none;
    QTest::newRow("other part") << Message(LoEvent::SetPart, 2) << false
                                << QStringList {"setPart 2"} << none;
    // Shared by the rows with and without a selection, as the call is the same and only the kit's
    // answer differs. The worker asks for the text alone and passes null where the kit could
    // report the type it used.
    const QStringList selectionCall {
            "getTextSelection mime=text/plain;charset=utf-8 usedMime=<null>"};
    QTest::newRow("text selection")
            << Message(LoEvent::GetTextSelection, QStringLiteral("text/plain;charset=utf-8"))
            << true << selectionCall
            << Message(LoEvent::CallbackTextSelection, QString::fromUtf8(Selection));
    // Null and not empty: the two differ in their encoded bytes, and checkCommand() compares
    // bytes.
    QTest::newRow("no text selection: a null text")
            << Message(LoEvent::GetTextSelection, QStringLiteral("text/plain;charset=utf-8"))
            << false << selectionCall << Message(LoEvent::CallbackTextSelection, QString());
    // The kit gets null pointers for format and options instead of empty texts, while the reply
    // returns the format just as the request had it. This script lets saves succeed, hence true.
    QTest::newRow("save with empty format: null format and options, empty format echoed")
            << Message(LoEvent::SaveAs, saveAs(pdf, QString(), QString())) << false
            << QStringList {"saveAs url=/tmp/out.pdf format=<null> filter=<null>"}
            << Message(LoEvent::SaveAsStatus, saveAsStatus(pdf, QString(), true));
    // With "scripted" set the kit's save fails, so the status is false. The format still comes
    // back, and the options have no place in the reply.
    QTest::newRow("failed save with format and options")
            << Message(LoEvent::SaveAs, saveAs(pdf, QStringLiteral("pdf"), QStringLiteral("Skip")))
            << true << QStringList {"saveAs url=/tmp/out.pdf format=pdf filter=Skip"}
            << Message(LoEvent::SaveAsStatus, saveAsStatus(pdf, QStringLiteral("pdf"), false));
    // The arguments of the request are not used: the kit call shows the command alone, and the
    // reply carries the kit's values in their place. The flag is returned as sent, false here and
    // true in the next row.
    QTest::newRow("command values")
            << Message(LoEvent::GetUnoCommandValues,
                       unoEvent(".uno:CharFontName", "ignored", false))
            << true << QStringList {"getCommandValues command=.uno:CharFontName"}
            << Message(LoEvent::CallbakUnoCommand,
                       unoEvent(".uno:CharFontName", CommandValues, false));
    QTest::newRow("no command values: null arguments")
            << Message(LoEvent::GetUnoCommandValues, unoEvent(".uno:CharFontName", "ignored", true))
            << false << QStringList {"getCommandValues command=.uno:CharFontName"}
            << Message(LoEvent::CallbakUnoCommand,
                       unoEvent(".uno:CharFontName", QByteArray(), true));
    // A valid type, but one that the worker sends and does not expect to receive. It must cause
    // neither a kit call nor a reply, and the worker has to go on serving, since checkCommand()
    // queries it again afterwards.
    QTest::newRow("worker-to-client type is ignored")
            << Message(LoEvent::DocumentType, 0) << false << QStringList() << none;
    // The cast makes a type number without an enumerator, as a client could put on the wire. The
    // payload is an ordinary int, so only the type is out of place.
    QTest::newRow("type past the protocol is ignored")
            << Message(LoEvent::CommandType(120), 0) << false << QStringList() << none;
}

void TestKelpieCommands::officeCommand()
{
    QFETCH(bool, scripted);
    LokDoubleScript script;
    if (scripted) {
        // One flag sets all three answers of the kit. That does not blur the rows, because each
        // command uses at most one of them: a row about the selection is not touched by saves that
        // fail.
        script.setTextSelection(Selection)
                .setCommandValues(CommandValues)
                .setSaveAsResult(LokDoubleScript::SaveFails);
    }
    checkCommand(script);
}

void TestKelpieCommands::shortPayload_data()
{
    QTest::addColumn<LoEvent::Message>("command");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<LoEvent::Message>("reply");

    // Fields the payload does not reach read as 0, false or empty; the kit's current part is 2,
    // so a part index read as 0 shows as a switch.
    using LoEvent::Message;
    const Message none;
    // The last row derives its cut from this text: a string is encoded as a four-byte length and
    // two bytes per character, so the 12 characters of /tmp/out.pdf end at byte 4 + 2 * 12 = 28,
    // right before the format.
    const QString pdf = QStringLiteral("/tmp/out.pdf");
    // Every field is set to something other than 0, so a 0 in the expected call can only come from
    // a field that the cut payload no longer holds.
    LoEvent::PayloadKeyEvent key;
    key.type = 1;
    key.charCode = 65;
    key.keyCode = 9;
    LoEvent::PayloadSelectEvent select;
    select.type = 1;
    select.x = 5;
    select.y = 6;

    // The message asks for part 1, but none of its bytes are sent. The kit is on part 2, so
    // "setPart 0" can come neither from the request nor from the part already shown.
    QTest::newRow("part without a payload is part 0")
            << cut(LoEvent::SetPart, 1, 0) << QStringList {"setPart 0"} << none;
    QTest::newRow("part cut inside its int is part 0")
            << cut(LoEvent::SetPart, 1, 3) << QStringList {"setPart 0"} << none;
    // Four bytes are exactly the type. The result, "1 0 0", is close to sync()'s marker but not
    // filtered by it.
    QTest::newRow("key event with its type only")
            << cut(LoEvent::PostKeyEvent, key, 4) << QStringList {"postKeyEvent 1 0 0"} << none;
    // The 21 bytes hold the six values of the mouse call and end before the page. The full record
    // names page 2, the current part, and would cause no switch; the setPart 0 in the list is
    // therefore the effect of the cut.
    QTest::newRow("mouse event without its part switches to part 0")
            << cut(LoEvent::PostMouseEvent, mouseEvent(2), 21)
            << QStringList {"setPart 0", "postMouseEvent 0 10 20 1 1 0"} << none;
    // The type of a selection event takes one byte, unlike the four bytes in a key event, so a
    // single byte is enough to keep it.
    QTest::newRow("selection event with its type only")
            << cut(LoEvent::PostSelectEvent, select, 1) << QStringList {"setTextSelection 1 0 0"}
            << none;
    // The notification flag is the last byte of a UNO record.
    QTest::newRow("uno command without its flag does not ask for the result")
            << cut(LoEvent::PostUnoCommand, unoEvent(".uno:Bold", "{}", true), 19)
            << QStringList {"postUnoCommand command=.uno:Bold args={} notify=false"} << none;
    // A byte array is encoded as a four-byte length and its bytes: 4 + 9 for .uno:Bold gives 13.
    // The row above adds 4 + 2 for the braces and so ends at 19, just before the flag.
    QTest::newRow("uno command with its name only")
            << cut(LoEvent::PostUnoCommand, unoEvent(".uno:Bold", "{}", true), 13)
            << QStringList {"postUnoCommand command=.uno:Bold args='' notify=false"} << none;
    // The cut falls after 4 + 17 bytes, the end of .uno:CharFontName. The flag was sent as true
    // but is not reached, so the reply carries false.
    QTest::newRow("command values with the name only")
            << cut(LoEvent::GetUnoCommandValues, unoEvent(".uno:CharFontName", "x", true), 21)
            << QStringList {"getCommandValues command=.uno:CharFontName"}
            << Message(LoEvent::CallbakUnoCommand,
                       unoEvent(".uno:CharFontName", CommandValues, false));
    // The request is answered like any other: the kit is asked with an empty type, and whatever it
    // returns goes to the client.
    QTest::newRow("text selection without a type asks for the empty type")
            << cut(LoEvent::GetTextSelection, QStringLiteral("text/plain"), 0)
            << QStringList {"getTextSelection mime='' usedMime=<null>"}
            << Message(LoEvent::CallbackTextSelection, QString::fromUtf8(Selection));
    // A string the payload does not reach reads as the empty one, not the null one.
    QTest::newRow("save with the path only: no format, the empty one echoed")
            << cut(LoEvent::SaveAs, saveAs(pdf, QStringLiteral("pdf"), QStringLiteral("Skip")),
                   4 + 2 * pdf.size())
            << QStringList {"saveAs url=/tmp/out.pdf format=<null> filter=<null>"}
            << Message(LoEvent::SaveAsStatus, saveAsStatus(pdf, QLatin1String(""), true));
}

void TestKelpieCommands::shortPayload()
{
    // Part 2 is chosen so that it differs from both the 0 a missing index reads as and the 1 that
    // the cut part requests carry. Saves are left at their default and succeed.
    checkCommand(LokDoubleScript()
                         .setCurrentPart(2)
                         .setTextSelection(Selection)
                         .setCommandValues(CommandValues));
}

// Runs one row in a session of its own: start, forget the start-up traffic, send, compare the kit
// calls, then use a later query as a fence to count the replies. The checks return from this
// function on failure, so nothing may follow its call in the tests that relies on success.
void TestKelpieCommands::checkCommand(const LokDoubleScript &script)
{
    QFETCH(LoEvent::Message, command);
    QFETCH(QStringList, calls);
    QFETCH(LoEvent::Message, reply);

    RenderSession session;
    QVERIFY(session.start(script));
    // Both logs are emptied after the start, because loading makes kit calls and sends messages of
    // its own that would mix with those of the command.
    session.log().clear();
    session.client().clearLog();

    session.client().sendMessage(command);
    // The command crosses into another process, so the log must not be read straight away. For a
    // refused command the expected list is empty, and an early look would pass without having
    // tested anything.
    QVERIFY(session.sync());
    QCOMPARE(session.log().matching(KitCalls), calls);

    // Replies travel in order: once the answer to a later query is in, every earlier one is.
    session.client().getUnoCommandValues(".uno:KelpieProbe");
    // The wait looks at the last answer and its command, not at the number of answers: a row about
    // command values gets a reply of the same type before the probe's.
    QVERIFY(session.client().waitFor(
            [&] {
                const auto answers = session.client().messages(LoEvent::CallbakUnoCommand);
                return !answers.isEmpty()
                        && LoEvent::decode<LoEvent::PayloadUnoEvent>(answers.last()).command
                        == ".uno:KelpieProbe";
            },
            10000));
    // Starts at -1 to discount the probe's answer, which the loop counts too. A refused command
    // gives -1 + 1 = 0, a text selection -1 + 1 + 1 = 1.
    int replies = -1;
    // Counting all the reply types, and not just the expected one, also catches a second answer of
    // another kind.
    for (LoEvent::CommandType type : ReplyTypes)
        replies += session.client().count(type);
    // A row without a reply has no payload to compare, so the function ends here.
    if (reply.header.commandType == LoEvent::UnknownCommand) {
        QCOMPARE(replies, 0);
        return;
    }
    QCOMPARE(replies, 1);
    // For a command-values row the log holds two messages of this type, the reply and after it the
    // probe's answer; the one compared has to be the earlier. Comparing encoded payloads keeps
    // null and empty apart, which operator== on strings would not.
    QCOMPARE(session.client().message(reply.header.commandType).payload, reply.payload);
}

void TestKelpieCommands::commandsBeforeLoad()
{
    RenderSession session;
    // The load stays held in the kit until releaseLoad() below, so everything sent before that
    // meets a worker that has no document.
    QVERIFY(session.start(LokDoubleScript().holdLoad(), false));
    session.client().makeTile(0, QRect(0, 0, 256, 256), QSize(256, 256));
    session.client().postKeyEvent(0, 65, 0);
    session.client().getTextSelection(QStringLiteral("text/plain"));
    // Sent as a raw message so that it carries arguments; the null arguments expected below then
    // show that they are not simply sent back.
    session.client().sendMessage(LoEvent::Message(
            LoEvent::GetUnoCommandValues, unoEvent(".uno:CharFontName", "ignored", false)));
    // The save goes last. Replies keep the order of the requests, so once its status is in, the
    // answers to the selection and the command values are in as well and can be compared without
    // further waits.
    session.client().saveAs(QStringLiteral("/tmp/out.pdf"), QStringLiteral("pdf"));

    // Nothing reaches the kit; the request leaves the pending set and the queries are
    // answered as if the kit had nothing to give.
    QVERIFY(session.client().waitForMessages(LoEvent::SaveAsStatus, 1, 10000));
    QVERIFY(session.client().waitFor([&] { return session.statuses().size() == 2; }, 10000));
    // The tile request first counts as pending and then no longer does, without a tile in between.
    // A request left pending would have the client wait for a picture that nobody is making.
    QCOMPARE(session.statuses(), QList<bool>({true, false}));
    QCOMPARE(session.client().message(LoEvent::CallbackTextSelection).payload,
             LoEvent::Message(LoEvent::CallbackTextSelection, QString()).payload);
    QCOMPARE(session.client().message(LoEvent::CallbakUnoCommand).payload,
             LoEvent::Message(LoEvent::CallbakUnoCommand,
                              unoEvent(".uno:CharFontName", QByteArray(), false))
                     .payload);
    // The status is false although the script does not make saves fail: without a document there
    // is nothing to save. Path and format are still returned, so the client can tell which save it
    // was.
    QCOMPARE(session.client().message(LoEvent::SaveAsStatus).payload,
             LoEvent::Message(
                     LoEvent::SaveAsStatus,
                     saveAsStatus(QStringLiteral("/tmp/out.pdf"), QStringLiteral("pdf"), false))
                     .payload);
    QCOMPARE(session.tiles().size(), 0);

    session.releaseLoad();
    QVERIFY(session.client().waitForMessages(LoEvent::LoadStatus, 1, 10000));
    // Looked at only after the load is over: commands that had been kept back for the document
    // would show up here. They were answered and dropped, not queued.
    QCOMPARE(session.log().matching(KitCalls), QStringList());
    QCOMPARE(session.paints(), 0);

    // Once loaded, the same request is taken and painted.
    session.release(1, 1);
    session.client().makeTile(0, QRect(0, 0, 256, 256), QSize(256, 256));
    // A tile for the very same arguments shows that the early request has left nothing behind that
    // would hold back an equal one.
    QVERIFY(session.client().waitForMessages(LoEvent::NewTile, 1, 10000));
}

// Creates a QCoreApplication only, so the test runs without a display. The moc file is included
// below because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestKelpieCommands)
#include "tst_kelpie_commands.moc"
