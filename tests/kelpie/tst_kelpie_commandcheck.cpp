// Which UNO commands and key events the worker keeps from the kit, decided from their text and
// key code alone.

#include "commandcheck.h"

#include <QTest>

// Feeds tables of inputs to isRefusedCommand(), isRefusedKeyEvent() and isRefusedPasteType() and
// compares each answer with the expected one, where true means the input is kept from the kit. Qt
// Test pairs each slot with the "_data" slot of the same name: the latter fills the table, then
// the former runs once per row and fetches the columns by name. The tests need no worker, document
// or kit, and share no state, so rows can be added or reordered freely. Accepted rows matter as
// much as refused ones, since they show where a rule must stop.
class TestKelpieCommandCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void command_data();
    void command();
    void keyEvent_data();
    void keyEvent();
    void pasteType_data();
    void pasteType();
};

void TestKelpieCommandCheck::command_data()
{
    // Bytes rather than text, because some rows hold NULs or bytes outside ASCII that must reach
    // the check unchanged.
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("refused");

    // Ordinary commands, with arguments of any kind after '?'.
    QTest::newRow("bold") << QByteArray(".uno:Bold") << false;
    // The space and '#' are accepted here because they follow the '?'; in the name itself both are
    // refused, as rows further down show.
    QTest::newRow("arguments") << QByteArray(
            ".uno:CharFontName?CharFontName.FamilyName:string=A B#c")
                               << false;
    QTest::newRow("digits in the name") << QByteArray(".uno:Grid3D") << false;
    // This and the next two rows begin like refused names ("Close", "Exit", "Open"), so the check
    // has to compare the whole name; a prefix match would fail here.
    QTest::newRow("neighbours by name") << QByteArray(".uno:ClosePreview") << false;
    QTest::newRow("leaving the search") << QByteArray(".uno:ExitSearch") << false;
    QTest::newRow("opening a smart tag menu")
            << QByteArray(".uno:OpenSmartTagMenuOnCursor") << false;
    // The commands that close, replace or run something else, in any case, with arguments.
    for (const char *name : {"Quit", "ExitApp", "Exit", "Logout", "CloseDoc", "CloseDocs",
                             "CloseWin", "CloseFrame", "SafeMode", "Open", "OpenUrl",
                             "OpenFromWriter", "Reload", "NewDoc", "NewWindow", "RunMacro"}) {
        // Each name gives four rows, all refused: as written, in lower case, in upper case and
        // with arguments.
        const QByteArray command = QByteArray(".uno:") + name;
        QTest::addRow("%s", name) << command << true;
        QTest::addRow("%s in lower case", name) << command.toLower() << true;
        // Only the name is put in capitals. With ".UNO:" in front the row would be refused for its
        // protocol alone and would prove nothing about the name.
        QTest::addRow("%s in upper case", name) << ".uno:" + QByteArray(name).toUpper() << true;
        QTest::addRow("%s with arguments", name) << command + "?Silent:bool=true" << true;
    }
    // What the kit reads past, and a comparison of the text would not.
    QTest::newRow("NUL after the name") << QByteArray(".uno:CloseDoc\0", 14) << true;
    // The length is passed explicitly because a QByteArray built from the bare literal would end
    // at the first NUL: 9 bytes of ".uno:Bold", the NUL and 9 bytes of ".uno:Quit" make 19.
    QTest::newRow("NUL before another command") << QByteArray(".uno:Bold\0.uno:Quit", 19) << true;
    QTest::newRow("NUL in an ordinary command") << QByteArray(".uno:Bold\0", 10) << true;
    QTest::newRow("line feed") << QByteArray(".uno:CloseDoc\n") << true;
    // Control characters are refused after the '?' too, although arguments may otherwise hold
    // spaces and '#'.
    QTest::newRow("tab in the arguments") << QByteArray(".uno:Bold?x:string=\t") << true;
    QTest::newRow("delete character") << QByteArray(".uno:Bold\x7f") << true;
    QTest::newRow("fragment after the name") << QByteArray(".uno:CloseDoc#x") << true;
    QTest::newRow("path after the name") << QByteArray(".uno:CloseDoc/") << true;
    QTest::newRow("space before the name") << QByteArray(".uno: CloseDoc") << true;
    QTest::newRow("space after the name") << QByteArray(".uno:CloseDoc ") << true;
    // The two bytes are one accented letter in UTF-8; letters of a name have to be ASCII.
    QTest::newRow("non-ASCII letter") << QByteArray(".uno:Bold\xc3\xa9") << true;
    QTest::newRow("no name") << QByteArray(".uno:") << true;
    QTest::newRow("no name, arguments") << QByteArray(".uno:?x:bool=true") << true;
    // Other protocols, also when they look like one of ours.
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("slot of closing") << QByteArray("slot:5503") << true;
    QTest::newRow("slot of quitting") << QByteArray("slot:5300") << true;
    QTest::newRow("macro") << QByteArray("macro:///Standard.Module1.Main") << true;
    QTest::newRow("script") << QByteArray("vnd.sun.star.script:S.M.Main?language=Basic") << true;
    QTest::newRow("service") << QByteArray("service:com.sun.star.frame.Desktop") << true;
    QTest::newRow("file") << QByteArray("file:///tmp/other.odt") << true;
    QTest::newRow("private") << QByteArray("private:factory/swriter") << true;
    // Case is ignored in the name but not in the protocol, which has to be exactly ".uno:" from
    // the first byte on.
    QTest::newRow("protocol in capitals") << QByteArray(".UNO:Bold") << true;
    QTest::newRow("leading space") << QByteArray(" .uno:Bold") << true;
    QTest::newRow("without the dot") << QByteArray("uno:Bold") << true;
}

void TestKelpieCommandCheck::command()
{
    QFETCH(QByteArray, command);
    QFETCH(bool, refused);
    QCOMPARE(isRefusedCommand(command), refused);
}

void TestKelpieCommandCheck::keyEvent_data()
{
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<bool>("refused");

    using namespace KitKey;
    // Plain key codes without modifiers; the rows add modifiers with a bitwise or.
    constexpr int Q = letter('q');
    constexpr int W = letter('w');
    constexpr int F4 = function(4);

    QTest::newRow("q") << Q << false;
    QTest::newRow("Q") << (Shift | Q) << false;
    QTest::newRow("Ctrl+Q") << (Control | Q) << true;
    // An additional modifier must not let a refused combination through, so comparing for exactly
    // Control plus the key is not enough.
    QTest::newRow("Ctrl+Q with the fourth modifier") << (Mod3 | Control | Q) << true;
    // The kit keeps the low sixteen bits of a key code.
    QTest::newRow("Ctrl+Q with bits above") << (0x10000 | Control | Q) << true;
    QTest::newRow("Ctrl+W") << (Control | W) << true;
    // The modifier decides together with the key: W is refused with Control and accepted with Alt,
    // while F4 is refused with either.
    QTest::newRow("Alt+W") << (Alt | W) << false;
    QTest::newRow("Ctrl+F4") << (Control | F4) << true;
    QTest::newRow("Alt+F4") << (Alt | F4) << true;
    QTest::newRow("F4") << F4 << false;
    QTest::newRow("Shift+F4") << (Shift | F4) << false;
    QTest::newRow("Ctrl+N") << (Control | letter('n')) << true;
    QTest::newRow("Ctrl+Shift+N") << (Control | Shift | letter('n')) << true;
    QTest::newRow("Ctrl+O") << (Control | letter('o')) << true;
    // A key of its own, refused without any modifier.
    QTest::newRow("Open key") << Open << true;
    QTest::newRow("Ctrl+Shift+M") << (Control | Shift | letter('m')) << true;
    // Counterpart of the row above: without Shift the same letter is accepted.
    QTest::newRow("Ctrl+M") << (Control | letter('m')) << false;
    QTest::newRow("Alt+F11") << (Alt | function(11)) << true;
    QTest::newRow("Ctrl+A") << (Control | letter('a')) << false;
    QTest::newRow("Ctrl+B") << (Control | letter('b')) << false;
    QTest::newRow("Return") << Return << false;
    QTest::newRow("nothing") << 0 << false;
}

void TestKelpieCommandCheck::keyEvent()
{
    QFETCH(int, keyCode);
    QFETCH(bool, refused);
    QCOMPARE(isRefusedKeyEvent(keyCode), refused);
}

void TestKelpieCommandCheck::pasteType_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<bool>("refused");

    QTest::newRow("plain text in UTF-8") << "text/plain;charset=utf-8" << false;
    // Differs from the accepted type only in capitals and in spaces at both ends and after the
    // semicolon, so the check has to normalise these before it compares.
    QTest::newRow("in other case and spaced") << " Text/Plain; charset=UTF-8 " << false;
    QTest::newRow("plain text without a charset") << "text/plain" << true;
    QTest::newRow("another charset") << "text/plain;charset=utf-16" << true;
    // The right charset is not enough: a further parameter makes the type refused.
    QTest::newRow("a second parameter") << "text/plain;charset=utf-8;x=y" << true;
    QTest::newRow("HTML") << "text/html" << true;
    QTest::newRow("RTF") << "text/rtf" << true;
    QTest::newRow("an office package")
            << "application/x-openoffice-embed-source-xml;windows_formatname=\"Star Embed Source "
               "(XML)\""
            << true;
    QTest::newRow("empty") << "" << true;
}

void TestKelpieCommandCheck::pasteType()
{
    QFETCH(QString, mimeType);
    QFETCH(bool, refused);
    QCOMPARE(isRefusedPasteType(mimeType), refused);
}

// No application object is created; the checks are plain function calls that need no event loop.
QTEST_APPLESS_MAIN(TestKelpieCommandCheck)
#include "tst_kelpie_commandcheck.moc"
