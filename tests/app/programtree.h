#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

/*!
    A private install tree of one application build: `bin/<Program>` is a copy of the built
    program and `share/<Program>/qml` holds the QML it loads, so a test decides what the
    program finds as its root file without touching the build or the system.
*/
class ProgramTree
{
public:
    /// Copies the program; the data directory starts empty.
    explicit ProgramTree(const QString &program);

    bool isValid() const { return m_valid; }
    QString program() const { return m_program; }
    QString executable() const;
    QString dataDirectory() const;
    /// A scratch folder inside the tree, for working directories, homes and catalogues.
    QString scratch(const QString &name) const;

    /// Copies the staged QML of the build (root file and components) into the tree.
    bool copyStagedQml() const;
    /// Writes \a text as qml/<name> of the data directory.
    bool writeQml(const QString &name, const QByteArray &text) const;

private:
    QTemporaryDir m_dir;
    QString m_program;
    bool m_valid = false;
};

/// Copies every file below \a from into \a to, keeping the folder structure.
bool copyTree(const QString &from, const QString &to);

/// Whether WITH_USR_SHARE works here: it needs a private mount namespace, which root gets
/// anywhere and other users where the system lets them make a user namespace.
bool canUseMountNamespace();

/// Sets the last-read time of \a path to \a hoursAhead hours from now. The times lie in the
/// future so that reading the file (relatime) does not move them.
bool setLastRead(const QString &path, int hoursAhead);
