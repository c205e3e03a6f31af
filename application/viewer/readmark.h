#pragma once

#include <QString>

namespace Viewer {

/*!
    Sets the access time of the file \a path to now, its modification time untouched, when
    the file is a regular one that the user owns; returns whether it did.

    The documents list shows a file's access time as the time it was last read, but on a
    relatime mount reading a file moves that time at most once a day (and never on a noatime
    one), so a viewer that opens a document says so itself.
*/
bool markRead(const QString &path);

} // namespace Viewer
