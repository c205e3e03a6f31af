#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

class QQuickView;

#if defined(NIMBRAAPP_BUILDING)
#    define NIMBRAAPP_EXPORT Q_DECL_EXPORT
#else
#    define NIMBRAAPP_EXPORT Q_DECL_IMPORT
#endif

/*!
    The handset platform's application services: the one view a program shows and the
    place where its read-only data (QML, images) lives.

    A program's data directory is `<prefix>/share/<program>` for a program installed as
    `<prefix>/bin/<program>`, where `<program>` is the executable's file name. The build
    tree stages the same layout, so a program started from there finds its data too.
*/
namespace Nimbra::Application {

/*!
    Returns a new view whose root item follows the view's size.
    The caller owns the view and deletes it.
*/
NIMBRAAPP_EXPORT QQuickView *createView();

/*!
    Returns the absolute data directory of the running program, without a trailing slash.
    It need not exist.
*/
NIMBRAAPP_EXPORT QString dataDirectory();

/*!
    Returns a file URL for \a relativePath inside the program's data directory, for
    QQuickView::setSource and the like.
*/
NIMBRAAPP_EXPORT QUrl pathTo(const QString &relativePath);

} // namespace Nimbra::Application
