/*
 * Turns Qt key codes and plain text into strokes for the office, each a character paired with a
 * key code. For a key press, kitKeyFor() tries the editing keys first, then letters held with Ctrl
 * or Alt, and returns no value for the rest. kitKeysForText() makes strokes from a string, and
 * shares editingKey() with it for line breaks and tabs.
 */
#include "editkeys.h"

#include "kitkeys.h"

namespace Viewer {

namespace {

// The characters the office expects with its editing keys; the others type none.
constexpr int BackspaceChar = 8;
constexpr int TabChar = 9;
constexpr int ReturnChar = 13;
constexpr int EscapeChar = 27;

// Other modifiers are dropped, so Enter with the keypad modifier gives the same bits as Return.
int kitModifiers(Qt::KeyboardModifiers modifiers)
{
    int bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= KitKey::Shift;
    if (modifiers & Qt::ControlModifier)
        bits |= KitKey::Control;
    if (modifiers & Qt::AltModifier)
        bits |= KitKey::Alt;
    return bits;
}

// The key code carries no modifier bits; kitKeyFor() adds them. Return and Tab must keep a value
// here, as kitKeysForText() dereferences both unchecked.
std::optional<KitKeyStroke> editingKey(int key)
{
    using namespace KitKey;
    switch (key) {
    case Qt::Key_Backspace:
        return KitKeyStroke {BackspaceChar, Backspace};
    case Qt::Key_Delete:
        return KitKeyStroke {0, Delete};
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KitKeyStroke {ReturnChar, Return};
    case Qt::Key_Tab:
        return KitKeyStroke {TabChar, Tab};
    case Qt::Key_Escape:
        return KitKeyStroke {EscapeChar, Escape};
    case Qt::Key_Left:
        return KitKeyStroke {0, Left};
    case Qt::Key_Right:
        return KitKeyStroke {0, Right};
    case Qt::Key_Up:
        return KitKeyStroke {0, Up};
    case Qt::Key_Down:
        return KitKeyStroke {0, Down};
    case Qt::Key_Home:
        return KitKeyStroke {0, Home};
    case Qt::Key_End:
        return KitKeyStroke {0, End};
    case Qt::Key_PageUp:
        return KitKeyStroke {0, PageUp};
    case Qt::Key_PageDown:
        return KitKeyStroke {0, PageDown};
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<KitKeyStroke> kitKeyFor(int key, Qt::KeyboardModifiers modifiers)
{
    int bits = kitModifiers(modifiers);
    // Qt names Shift+Tab a key of its own.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        // Set even when the modifiers passed in lack Shift, else this would be a plain Tab.
        bits |= KitKey::Shift;
    }
    if (std::optional<KitKeyStroke> stroke = editingKey(key)) {
        stroke->keyCode |= bits;
        return stroke;
    }
    // A letter with Ctrl or Alt is a shortcut (Ctrl+Z, Ctrl+B...); without, it is text.
    if (key >= Qt::Key_A && key <= Qt::Key_Z && (bits & (KitKey::Control | KitKey::Alt)))
        return KitKeyStroke {0, (KitKey::A + key - Qt::Key_A) | bits};
    // Ends here: Shift+A, and also Ctrl+1, since only letters become shortcuts.
    return std::nullopt;
}

QVector<KitKeyStroke> kitKeysForText(const QString &text)
{
    QVector<KitKeyStroke> strokes;
    // An upper bound, as a UTF-16 unit adds at most one stroke: "a\r\nb" has four units but gives
    // three.
    strokes.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const ushort unit = text.at(i).unicode();
        if (unit == '\r' || unit == '\n') {
            // "\r\n" is one line break.
            if (unit == '\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            strokes.append(*editingKey(Qt::Key_Return));
        } else if (unit == '\t') {
            strokes.append(*editingKey(Qt::Key_Tab));
        } else if (unit >= 0x20 && unit != 0x7f) {
            // Other control characters are dropped. A character beyond U+FFFF passes as two
            // strokes, one for each surrogate.
            strokes.append({unit, 0});
        }
    }
    return strokes;
}

} // namespace Viewer
