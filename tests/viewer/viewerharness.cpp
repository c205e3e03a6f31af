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

int inkIn(const QImage &image)
{
    int ink = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            ink += qGray(line[x]) < 128 ? 1 : 0;
    }
    return ink;
}

double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            sum += std::abs(qRed(p[column]) - qRed(q[column]))
                    + std::abs(qGreen(p[column]) - qGreen(q[column]))
                    + std::abs(qBlue(p[column]) - qBlue(q[column]));
        }
    }
    return double(sum) / (3.0 * x.width() * x.height());
}
