#pragma once

#include <QProcessEnvironment>
#include <QString>

/*!
    \brief Whether a local socket name can be listened on and connected to.

    A QLocalServer given a plain name listens on a file in its temporary folder, and a Unix
    socket address holds a path of at most 107 bytes. A worker whose path is longer cannot
    listen and ends before any client can reach it, so clients check the path first and say
    what is wrong instead. Every function here is pure and may be called from any thread.
*/
namespace LocalSocketPath {

/// The longest path a local socket address holds, in bytes (without its closing zero).
int maxBytes();

/// The temporary folder a process started with \a environment resolves socket names in.
QString tempPathOf(const QProcessEnvironment &environment);

/// The file \a name stands for when its temporary folder is \a tempPath, as QLocalServer
/// resolves it: an absolute name as it is, any other inside \a tempPath.
QString resolve(const QString &name, const QString &tempPath);

/*!
    One line naming the path and the limit when \a name cannot be used under \a tempPath;
    empty when it fits.
*/
QString problem(const QString &name, const QString &tempPath);

} // namespace LocalSocketPath
