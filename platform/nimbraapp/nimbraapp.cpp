#include "nimbraapp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QQuickView>

namespace Nimbra::Application {

QQuickView *createView()
{
    auto *view = new QQuickView;
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    return view;
}

QString dataDirectory()
{
    // The executable's real file name, not the application name: a build may present
    // itself under another name than the one it is installed as.
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    const QString program = executable.fileName();
    const QDir prefix(executable.absolutePath() + QStringLiteral("/.."));
    const QString besideExecutable = QDir::cleanPath(
            prefix.absoluteFilePath(QStringLiteral("share/") + program));
    if (QFileInfo(besideExecutable).isDir())
        return besideExecutable;
    // Moved executables (a copy in a temporary folder, a wrapper) still find the install.
    return QDir::cleanPath(QStringLiteral(NIMBRAAPP_INSTALL_DATADIR "/") + program);
}

QUrl pathTo(const QString &relativePath)
{
    return QUrl::fromLocalFile(dataDirectory() + QLatin1Char('/') + relativePath);
}

} // namespace Nimbra::Application
