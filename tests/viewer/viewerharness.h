#pragma once

#include "documentview.h"

#include <QImage>
#include <QQuickWindow>
#include <QString>
#include <QVector>

#include <memory>

/*!
    A window of its own holding one DocumentView, for tests that drive the view as QML
    would. The window is shown on the test's platform (offscreen) and rendered by Qt
    Quick's software renderer, so grab() gives the pixels the user would see.
*/
class ViewerHarness
{
public:
    explicit ViewerHarness(const QSize &size = QSize(480, 720));
    ~ViewerHarness();

    Viewer::DocumentView *view() const { return m_view; }
    QQuickWindow *window() const { return m_window.get(); }
    /// Opens \a path with \a program (empty: the default worker).
    void open(const QString &path, const QString &program = QString());
    /// The window's pixels as drawn now.
    QImage grab() const;

private:
    std::unique_ptr<QQuickWindow> m_window;
    Viewer::DocumentView *m_view = nullptr;
};

/*!
    Runs this test program again inside a virtual X display of its own (xvfb-run), where
    windows can be grabbed; returns only inside that display, or when xvfb-run is missing.
    Call first thing in main.
*/
void enterVirtualDisplay(int argc, char **argv);

/*!
    Identifiers of the System V segments that process \a pid created and that still exist; of a
    harness's worker, only those made since that worker started.
*/
QVector<int> segmentsCreatedBy(qint64 pid);
/// The same, of those some process is attached to: a worker's handed out, not kept for reuse.
QVector<int> segmentsInUseBy(qint64 pid);
/// Whether process \a pid still exists (also as a zombie).
bool processExists(qint64 pid);

/// Pixels darker than paper in \a image: text, lines, shapes.
int inkIn(const QImage &image);
/// Mean difference per channel of two images of one size, 0 to 255.
double meanDifference(const QImage &a, const QImage &b);
