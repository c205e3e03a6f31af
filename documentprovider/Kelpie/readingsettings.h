#pragma once

#include <QByteArray>
#include <QString>

/*!
    The office's settings for a worker that reads: a layer of defaults of the worker's own,
    beneath the user's profile.

    Right after a load the office's text module passes over the whole document for online
    spelling and then for the words of word completion, holding the office to the end of each
    pass; the first tile of a long text waits for both. A reader has no use for either. The
    worker starts the office in the user's own profile, whose settings it must not change, so
    it gives the office one more layer of configuration (the office reads the list of its layers,
    `CONFIGURATION_LAYERS`, from the environment before its bootstrap file) with both off, placed
    right before the user's layer: what the user has set in the profile still wins.

    The layer is the folder `share/kelpie/registry` beside the worker's `bin` (reading.xcd).
*/
namespace ReadingSettings {

/*!
    The list of configuration layers that the office's bootstrap file \a fundamentalRc names
    (CONFIGURATION_LAYERS of its [Bootstrap] section); empty when the file cannot be read or
    names no list.
*/
QByteArray officeLayers(const QString &fundamentalRc);

/*!
    The list of configuration layers that the office's bootstrap file \a fundamentalRc names,
    with the xcd layer of \a folder placed before the user's layer, or at the end when there is
    none. Empty when the file cannot be read or names no list.
*/
QByteArray layersWith(const QString &fundamentalRc, const QString &folder);

/// The reading layer of a worker program in \a programFolder: `../share/kelpie/registry`.
QString layerFolder(const QString &programFolder);

/*!
    Gives the office that this process starts next from \a kitPath (its program folder) the
    layer \a folder, unless the environment names the office's layers already, the folder is
    missing, or the office's bootstrap file names no list. Returns whether it did.
*/
bool apply(const QString &kitPath, const QString &folder);

} // namespace ReadingSettings
