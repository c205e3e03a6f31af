#include "viewerharness.h"

#include "sysvsegments.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUrl>

#include <cstdlib>
#include <unistd.h>
#include <vector>

ViewerHarness::ViewerHarness(const QSize &size)
    : m_window(new QQuickWindow)
{
    m_window->resize(size);
    m_view = new Viewer::DocumentView(m_window->contentItem());
    m_view->setSize(size);
    // Pids come round again, and the machine may hold segments an earlier process of the
    // worker's pid left: told of the worker while it runs, the segment probes leave those out.
    QObject::connect(m_view, &Viewer::DocumentView::workerProcessIdChanged, m_view,
                     [view = m_view] {
                         if (const qint64 pid = view->workerProcessId())
                             SysVSegments::watch(pid);
                     });
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("The test window was never exposed; grabs will be empty");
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

namespace {

QVector<int> idsOf(const QVector<SysVSegments::Segment> &segments)
{
    QVector<int> ids;
    for (const SysVSegments::Segment &segment : segments)
        ids.append(segment.id);
    return ids;
}

} // namespace

QVector<int> segmentsCreatedBy(qint64 pid)
{
    return idsOf(SysVSegments::createdBy(pid));
}

QVector<int> segmentsInUseBy(qint64 pid)
{
    return idsOf(SysVSegments::inUse(pid));
}

bool processExists(qint64 pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

void enterVirtualDisplay(int argc, char **argv)
{
    // Qt's offscreen platform cannot grab a Qt Quick window; an X server in memory can.
    if (qEnvironmentVariableIsSet("VIEWER_TEST_IN_DISPLAY"))
        return;
    setenv("VIEWER_TEST_IN_DISPLAY", "1", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::vector<char *> arguments {const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                   const_cast<char *>("-s"),
                                   const_cast<char *>("-screen 0 1280x900x24 -nolisten tcp")};
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    execvp("xvfb-run", arguments.data());
    // No xvfb-run: go on where we are and let the grabs say what they see.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}
