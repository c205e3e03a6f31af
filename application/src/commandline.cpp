#include "commandline.h"

#include "prestart.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

#include <vector>

CommandLine::CommandLine(const QByteArrayList &arguments, const QString &workingDirectory)
{
    std::vector<const char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(argument.constData());
    argv.push_back(nullptr);
    m_prestarted = ::isPrestarted(int(arguments.size()), argv.data());

    bool namesOnly = false;
    for (int i = m_prestarted ? 2 : 1; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments.at(i);
        // Names come from the file system's bytes, as Qt's own file functions read them.
        const QString text = QFile::decodeName(argument);
        if (!namesOnly && argument == "--") {
            namesOnly = true;
            continue;
        }
        if (!namesOnly && argument == "--service") {
            m_service = true;
            continue;
        }
        const QString path = !namesOnly && argument.startsWith('-')
                ? QString()
                : localDocumentPath(text, workingDirectory);
        if (path.isEmpty())
            m_refused << text;
        else
            m_documents << path;
    }
}

QString localDocumentPath(const QString &argument, const QString &workingDirectory)
{
    if (argument.isEmpty())
        return QString();
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        // Tolerant: a launcher or a user may leave spaces, non-ASCII letters or a lone "%"
        // unencoded.
        const QUrl url(argument, QUrl::TolerantMode);
        const QString host = url.host();
        const bool here = host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                || host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
        const QString path = url.path(QUrl::FullyDecoded);
        if (!url.isValid() || !here || !QDir::isAbsolutePath(path))
            return QString();
        return QDir::cleanPath(path);
    }
    // "scheme://...": a document elsewhere, which the viewer cannot read. A colon alone may
    // well be part of a file's name.
    static const QRegularExpression otherScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (otherScheme.match(argument).hasMatch())
        return QString();
    return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument));
}

QString documentUri(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}
