#pragma once

namespace lok {
class Office;
} // namespace lok

/*!
    \file kitloaddialogs.h
    The dialogs the office kit opens while it loads a document and waits in until they are
    answered, for the worker and the converter alike.
*/
namespace KitLoadDialogs {

/*!
    Answers the dialog of a LOK_CALLBACK_JSDIALOG \a payload through \a office when it is one
    a load waits in and whose own choices do: the text import of a comma-separated file, which
    the kit shows for every such file, its filter options given or not. Its separators and
    character set are the ones it recognised; the answer is its OK. Returns whether it
    answered. Call it from the office callback of the load, on the loading thread.
*/
bool answer(lok::Office *office, const char *payload);

} // namespace KitLoadDialogs
