#pragma once

#include <QString>

/*!
    \brief A file or folder nobody may change, root included, for as long as this lives.

    Permission bits do not bind root, the user the suite often runs as; the immutable
    attribute of ext4 and its kin (chattr +i, which needs root) does, and the kernel's
    access() reports such a file as unwritable. The attribute is cleared on destruction, so
    that the test's folder can be removed.

    \code
    ImmutableFile locked(folder.filePath("Report.odt"));
    if (!locked.isSet())
        QSKIP(qPrintable(locked.errorString()));
    \endcode
*/
class ImmutableFile
{
public:
    /// Sets the attribute on \a path; see isSet().
    explicit ImmutableFile(const QString &path);
    ~ImmutableFile();
    ImmutableFile(const ImmutableFile &) = delete;
    ImmutableFile &operator=(const ImmutableFile &) = delete;

    /// Whether the attribute is set; else errorString() says why (not root, no such attribute).
    bool isSet() const { return m_set; }
    QString errorString() const { return m_errorString; }

private:
    QString m_path;
    bool m_set = false;
    QString m_errorString;
};
