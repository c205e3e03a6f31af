#include "readingsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QUrl>

namespace {

const char LayersVariable[] = "CONFIGURATION_LAYERS";

// A file URL in which nothing is left that the office's bootstrap would read as a macro ($, \,
// braces) or as the end of a layer (a space).
QByteArray layerUrl(const QString &folder)
{
    return "file://" + QUrl::toPercentEncoding(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()),
                                               "/");
}

} // namespace

namespace ReadingSettings {

// Read by hand: QSettings would take a value holding commas for a list and ';' for a comment.
QByteArray officeLayers(const QString &fundamentalRc)
{
    QFile file(fundamentalRc);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QByteArray key = QByteArray(LayersVariable) + '=';
    bool inBootstrap = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('['))
            inBootstrap = line == "[Bootstrap]";
        else if (inBootstrap && line.startsWith(key))
            return line.mid(key.size()).trimmed();
    }
    return {};
}

QByteArray layersWith(const QString &fundamentalRc, const QString &folder)
{
    const QByteArray layers = officeLayers(fundamentalRc);
    if (layers.isEmpty())
        return {};
    const QByteArray ours = "xcsxcu:" + layerUrl(folder);
    QList<QByteArray> entries = layers.split(' ');
    entries.removeAll(QByteArray());
    int user = 0;
    while (user < entries.size() && !entries.at(user).startsWith("user:"))
        ++user;
    entries.insert(user, ours);
    return entries.join(' ');
}

QString layerFolder(const QString &programFolder)
{
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/kelpie/registry"));
}

bool apply(const QString &kitPath, const QString &folder)
{
    if (qEnvironmentVariableIsSet(LayersVariable) || !QFileInfo(folder).isDir())
        return false;
    const QByteArray layers = layersWith(kitPath + QStringLiteral("/fundamentalrc"), folder);
    return !layers.isEmpty() && qputenv(LayersVariable, layers);
}

} // namespace ReadingSettings
