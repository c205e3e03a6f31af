#include "viewerharness.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

ViewerHarness::ViewerHarness(const QSize &size)
    : m_window(new QQuickWindow)
{
    m_window->resize(size);
    m_view = new Viewer::DocumentView(m_window->contentItem());
    m_view->setSize(size);
    m_window->show();
}

ViewerHarness::~ViewerHarness()
{
    // The view ends its worker as it goes, before the window and its scene graph.
    delete m_view;
}

void ViewerHarness::open(const QString &path, const QString &program)
{
    m_view->setWorkerProgram(program);
    m_view->setSource(QUrl::fromLocalFile(path));
}

QImage ViewerHarness::grab() const
{
    return m_window->grabWindow();
}

QVector<int> segmentsCreatedBy(qint64 pid)
{
    QVector<int> ids;
    QFile table(QStringLiteral("/proc/sysvipc/shm"));
    if (!table.open(QIODevice::ReadOnly))
        return ids;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() > 4 && fields.at(4).toLongLong() == pid)
            ids.append(fields.at(1).toInt());
    }
    return ids;
}

bool processExists(qint64 pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}
