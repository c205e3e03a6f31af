#pragma once

#include <QProcessEnvironment>
#include <QString>

/*!
    \brief A home and a temporary folder of their own for an office worker and its client.

    Shared-memory keys, the office's profile and the worker's local socket live under HOME and
    TMPDIR, so a run of its own keeps away from every other office user on the machine. The
    folder is made right under /tmp, whatever TMPDIR the caller has, because the worker's
    socket path (TMPDIR plus its name) must stay within the 107 bytes a socket address holds.
    The whole folder is removed on destruction unless setAutoRemove(false) was called.

    \code
    WorkerScratch scratch;
    KelpieClient client;
    client.setProcessEnvironment(scratch.environment());
    \endcode
*/
class WorkerScratch
{
public:
    /// Makes /tmp/<prefix>-XXXXXX with the folders home and tmp in it.
    explicit WorkerScratch(const QString &prefix = QStringLiteral("kelpie"));
    ~WorkerScratch();
    WorkerScratch(const WorkerScratch &) = delete;
    WorkerScratch &operator=(const WorkerScratch &) = delete;

    /// Whether the folders could be made.
    bool isValid() const { return !m_root.isEmpty(); }
    QString root() const { return m_root; }
    QString home() const { return m_root + QStringLiteral("/home"); }
    QString tmp() const { return m_root + QStringLiteral("/tmp"); }

    /// \a base with HOME and TMPDIR set to this scratch's folders.
    QProcessEnvironment environment(
            QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
    /// Sets HOME and TMPDIR of this process, so that the client and what it starts agree.
    void applyToThisProcess() const;

    void setAutoRemove(bool remove) { m_autoRemove = remove; }
    /// Removes the folder and all in it now.
    void remove();

private:
    QString m_root;
    bool m_autoRemove = true;
};
