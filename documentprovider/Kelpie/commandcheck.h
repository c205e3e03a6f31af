#pragma once

// Which office commands and key events of the client the worker keeps from the kit. Pure
// functions of the message's values, so that they can be tested without a worker.

#include "kitkeys.h"

#include <QByteArray>
#include <QString>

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
