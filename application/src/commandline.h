#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

/*!
    What a start of the application asks for: whether it was prestarted or started by the
    session bus, and which documents to open.

    The arguments are read as QGuiApplication leaves them. A first argument that begins with
    "-prestart" is a prestart (see isPrestarted()). "--service" marks a start by the session
    bus, which shows the window only once a caller asks for it. Every other argument is a
    document, a path (relative to the working directory) or a file URL; after "--" every
    argument is a document, so that names beginning with a dash can be given. Other arguments
    beginning with a dash and URLs of another scheme or host name no local file and are
    refused.
*/
class CommandLine
{
public:
    /// Reads \a arguments, the program's name first; relative paths resolve against
    /// \a workingDirectory.
    CommandLine(const QByteArrayList &arguments, const QString &workingDirectory);

    bool isPrestarted() const { return m_prestarted; }
    bool isService() const { return m_service; }
    /// The documents asked for, as absolute local paths in the order given.
    QStringList documents() const { return m_documents; }
    /// The arguments that name no document, as given.
    QStringList refused() const { return m_refused; }

private:
    bool m_prestarted = false;
    bool m_service = false;
    QStringList m_documents;
    QStringList m_refused;
};

/*!
    The absolute local path that \a argument names: a file URL ("file:///tmp/a%20b.odt",
    also with the host "localhost" or this machine's name) or a path, relative ones resolved
    against \a workingDirectory. Empty for a URL of another scheme or host, or an empty argument.
*/
QString localDocumentPath(const QString &argument, const QString &workingDirectory);

/// The file URL of the absolute local \a path, fully percent-encoded, as the session bus
/// hands documents on.
QString documentUri(const QString &path);
