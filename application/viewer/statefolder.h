#pragma once

#include <QString>

namespace Viewer {

/*!
    The application's state folder: \c $XDG_STATE_HOME (ignored unless an absolute path, else
    \c ~/.local/state), followed by the application's organization and name as QStandardPaths
    lays out its own folders. What the viewer keeps of documents between runs lives there.
*/
QString stateFolder();

/*!
    Makes the folder \a path and those above it that are missing, each for the user alone, as
    the base directory convention asks of folders made for it. Returns whether it is there,
    with a warning saying why not.
*/
bool makeStateFolder(const QString &path);

} // namespace Viewer
