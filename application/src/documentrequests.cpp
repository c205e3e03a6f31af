/*
 * Holds one path at a time; take() swaps it out, leaving none.
 */
#include "documentrequests.h"

void DocumentRequests::request(const QString &path)
{
    m_path = path;
    emit requested();
}

QString DocumentRequests::take()
{
    QString path;
    path.swap(m_path);
    return path;
}
