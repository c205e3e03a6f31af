#pragma once

// Which office commands and key events of the client the worker keeps from the kit. Pure
// functions of the message's values, so that they can be tested without a worker.

#include "kitkeys.h"

#include <QByteArray>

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
