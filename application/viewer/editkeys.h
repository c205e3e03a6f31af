#pragma once

#include <QString>
#include <QVector>
#include <Qt>

#include <optional>

namespace Viewer {

/*!
    \brief One key as the office kit takes it in a key event: the character it types (0 for
    none) and its key code, LibreOffice's own (com.sun.star.awt.Key) with modifier bits.
*/
struct KitKeyStroke
{
    int charCode = 0;
    int keyCode = 0;

    bool operator==(const KitKeyStroke &other) const
    {
        return charCode == other.charCode && keyCode == other.keyCode;
    }
};

/*!
    The kit's key for the Qt key \a key pressed with \a modifiers: the editing keys
    (Backspace, Delete, Return and Enter, Tab and Backtab, Escape, the arrows, Home, End,
    Page Up and Page Down) with Shift, Ctrl and Alt, and the letters with Ctrl or Alt, as the
    office's shortcuts take them. Nothing for every other key: what it types is text (see
    kitKeysForText()).
*/
std::optional<KitKeyStroke> kitKeyFor(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

/*!
    The keys that type \a text: a key for each UTF-16 unit, with "\n", "\r" and "\r\n" as
    Return and "\t" as Tab; other control characters are left out.
*/
QVector<KitKeyStroke> kitKeysForText(const QString &text);

} // namespace Viewer
