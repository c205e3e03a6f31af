/*
 * Checks the two functions that turn Qt input into key strokes for the kit: kitKeyFor for a key
 * with its modifiers, and kitKeysForText for a string. Each test is a table of rows and a short
 * body that compares the result with the row. A stroke pairs a character code with a key code:
 * plain characters have key code 0, keys that type nothing have character code 0, and Return and
 * Tab carry both.
 */
#include "editkeys.h"
#include "kitkeys.h"

#include <QTest>

using namespace Viewer;

// Lets the text table hold a QVector of strokes in a column; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Viewer::KitKeyStroke)

namespace {

KitKeyStroke stroke(int charCode, int keyCode)
{
    return KitKeyStroke {charCode, keyCode};
}

} // namespace

namespace QTest {
// QCOMPARE prints a stroke through this when it fails: stroke('a', 0) reads {97, 0x0}. The text is
// duplicated because QTest frees it with delete[], and the QByteArray is gone on return.
template<>
char *toString(const KitKeyStroke &key)
{
    return qstrdup(QByteArray("{" + QByteArray::number(key.charCode) + ", 0x"
                              + QByteArray::number(key.keyCode, 16) + "}")
                           .constData());
}
} // namespace QTest

/// Which key event the kit gets for a Qt key, and for a text.
class TestViewerEditKeys : public QObject
{
    Q_OBJECT

private slots:
    void keys_data()
    {
        using namespace KitKey;
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // -1: no kit key, the key types text.
        QTest::addColumn<int>("charCode");
        QTest::addColumn<int>("keyCode");
        // An int, as are the casts below: QTest wants each value to have exactly its column's
        // type.
        const int none = Qt::NoModifier;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << 8 << Backspace;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << none << 0 << Delete;
        QTest::newRow("Return") << int(Qt::Key_Return) << none << 13 << Return;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << none << 13 << Return;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << none << 9 << Tab;
        // The row passes no Shift, so the mapping itself has to add it.
        QTest::newRow("Backtab is Shift+Tab") << int(Qt::Key_Backtab) << none << 9 << (Tab | Shift);
        QTest::newRow("Left") << int(Qt::Key_Left) << none << 0 << Left;
        QTest::newRow("Right") << int(Qt::Key_Right) << none << 0 << Right;
        QTest::newRow("Up") << int(Qt::Key_Up) << none << 0 << Up;
        QTest::newRow("Down") << int(Qt::Key_Down) << none << 0 << Down;
        QTest::newRow("Home") << int(Qt::Key_Home) << none << 0 << Home;
        QTest::newRow("End") << int(Qt::Key_End) << none << 0 << End;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << 0 << PageDown;
        QTest::newRow("Shift+Right selects")
                << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 0 << (Right | Shift);
        QTest::newRow("Ctrl+Shift+End")
                << int(Qt::Key_End) << int(Qt::ControlModifier | Qt::ShiftModifier) << 0
                << (End | Control | Shift);
        // Letter codes follow one another from A, so Z is A + 25. With Control the letter is a
        // command, hence character code 0.
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier) << 0
                                << (A + 25 | Control);
        QTest::newRow("Alt+B") << int(Qt::Key_B) << int(Qt::AltModifier) << 0 << (A + 1 | Alt);
        QTest::newRow("a letter is text") << int(Qt::Key_A) << none << -1 << 0;
        QTest::newRow("Shift+letter is text")
                << int(Qt::Key_A) << int(Qt::ShiftModifier) << -1 << 0;
        // Control makes a kit key of a letter, but not of a digit.
        QTest::newRow("a digit is text") << int(Qt::Key_5) << int(Qt::ControlModifier) << -1 << 0;
        QTest::newRow("F5 is none") << int(Qt::Key_F5) << none << -1 << 0;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, charCode);
        QFETCH(int, keyCode);
        const std::optional<KitKeyStroke> got = kitKeyFor(key, Qt::KeyboardModifiers(modifiers));
        if (charCode < 0) {
            QVERIFY2(!got, QTest::toString(*got));
            return;
        }
        // Returns on failure, so the next line reads only a stroke that is there.
        QVERIFY(got);
        QCOMPARE(*got, stroke(charCode, keyCode));
    }

    void text_data()
    {
        using namespace KitKey;
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVector<KitKeyStroke>>("strokes");
        const KitKeyStroke enter = stroke(13, Return);
        QTest::newRow("letters") << QStringLiteral(
                "aZ ") << QVector<KitKeyStroke> {stroke('a', 0), stroke('Z', 0), stroke(' ', 0)};
        // One UTF-16 unit each, passed on as it is: U+00FC and U+20AC.
        QTest::newRow("beyond ASCII") << QStringLiteral("ü€")
                                      << QVector<KitKeyStroke> {stroke(0xfc, 0), stroke(0x20ac, 0)};
        // Beyond the basic plane: both halves, as the kit takes UTF-16.
        QTest::newRow("surrogate pair")
                << QString::fromUtf8("\xf0\x9f\x98\x80")
                << QVector<KitKeyStroke> {stroke(0xd83d, 0), stroke(0xde00, 0)};
        // "\r\n" counts as one break: eight characters give seven strokes.
        QTest::newRow("line breaks")
                << QStringLiteral("a\nb\r\nc\rd")
                << QVector<KitKeyStroke> {stroke('a', 0), enter, stroke('b', 0), enter,
                                          stroke('c', 0), enter, stroke('d', 0)};
        QTest::newRow("tab") << QStringLiteral("\tx")
                             << QVector<KitKeyStroke> {stroke(9, Tab), stroke('x', 0)};
        // The literal is split because "\x7fb" would be read as a single escape.
        QTest::newRow("other control characters are left out")
                << QStringLiteral("a\x01\x7f"
                                  "b")
                << QVector<KitKeyStroke> {stroke('a', 0), stroke('b', 0)};
        QTest::newRow("empty") << QString() << QVector<KitKeyStroke>();
    }

    void text()
    {
        QFETCH(QString, text);
        QFETCH(QVector<KitKeyStroke>, strokes);
        QCOMPARE(kitKeysForText(text), strokes);
    }
};

// No application object is created; both functions are called on plain values and need no event
// loop.
QTEST_APPLESS_MAIN(TestViewerEditKeys)
#include "tst_viewer_editkeys.moc"
