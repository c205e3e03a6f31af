#pragma once

// Which office commands and key events of the client the worker keeps from the kit. Pure
// functions of the message's values, so that they can be tested without a worker.

#include <QByteArray>
#include <QString>

/// The kit's key codes: the key in the low twelve bits, then its modifier bits.
namespace KitKey {
constexpr int A = 0x200;
constexpr int F1 = 0x300;
constexpr int Return = 0x500;
constexpr int Open = 0x510;
constexpr int Shift = 0x1000;
constexpr int Control = 0x2000;
constexpr int Alt = 0x4000;
constexpr int Mod3 = 0x8000;

/// The code of the lower-case ASCII \a letter's key.
constexpr int letter(char letter)
{
    return A + (letter - 'a');
}

/// The code of the function key F\a n.
constexpr int function(int n)
{
    return F1 + n - 1;
}
} // namespace KitKey

/*!
    Whether the worker refuses the UNO \a command (the text of a \c PostUnoCommand or
    \c GetUnoCommandValues, arguments after \c ? included).

    Passed on are only \c .uno: commands whose name, up to \c ?, is one or more ASCII letters and
    digits, with no control character anywhere in the text, and that neither close nor replace
    the document, its frame or the office, open other documents, nor run macros or scripts.
    Every other protocol is refused. Names are compared in any case.
*/
bool isRefusedCommand(const QByteArray &command);

/*!
    Whether the worker refuses the key event with the kit's \a keyCode (the key with its
    modifier bits): the shortcuts by which the kit would close the document or the office,
    open or create another document, reload this one or start the macro tools.
*/
bool isRefusedKeyEvent(int keyCode);

/*!
    Whether the worker refuses to paste data of \a mimeType (the type of a \c Paste). Only
    plain text in UTF-8, "text/plain;charset=utf-8" (in any case, spaces around the parameter
    allowed), reaches the kit, and always as PlainTextPaste: richer formats such as HTML or RTF
    may name pictures and objects by URL, local files included, which the office would fetch
    into the document.
*/
bool isRefusedPasteType(const QString &mimeType);

/// The one MIME type the worker pastes, as the kit is given it.
constexpr char PlainTextPaste[] = "text/plain;charset=utf-8";
