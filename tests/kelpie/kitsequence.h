#pragma once

#include "kelpieclient.h"

#include <QStringList>
#include <QVector>

/*!
    What the worker told its client, reduced to what does not depend on the office's timing.

    Kept: every message but the office's document callbacks (CallbakEvent), the "Socket created"
    line, the log lines of the load's own callbacks and the progress values (those the office
    sends at will); page rectangles are given as their number and page sizes by index.
    The dropped progress and log lines are checked apart by the tests that want them.
*/
QStringList kitSequence(const QVector<LoEvent::Message> &messages);

/// The text of a Debug message as LoEvent::describe() shows it.
QString describedDebug(const QString &text);

/// The Debug texts the worker sent, oldest first.
QStringList debugTexts(const QVector<LoEvent::Message> &messages);

/// The number of pages of the text fixture, one line each in its text.txt; -1 when unreadable.
int fixtureTextPages();

/// Leaves a socket file at \a path that nobody listens on, as a killed worker does.
bool makeStaleSocket(const QString &path);
