#pragma once

#include <QtGlobal>

/*!
    Time budgets of tests under the sanitizer builds, which run several times slower.

    Those builds set SUITE_TIME_FACTOR in every test's environment (cmake/Sanitizers.cmake);
    a test that waits for a program with a budget of its own scales the budget with this.
*/
namespace TimeFactor {

/// The slowdown of this build's tests: SUITE_TIME_FACTOR, 1 when unset or not a number.
inline int factor()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("SUITE_TIME_FACTOR", &ok);
    return ok && value > 0 ? value : 1;
}

/// \a milliseconds scaled by factor().
inline int scaled(int milliseconds)
{
    return milliseconds * factor();
}

/*!
    How long a worker may take to end once its client has gone, scaled: its way out waits up
    to 2 s for its render thread, and a loaded machine stretches every step of it.
*/
inline int workerExit()
{
    return scaled(10000);
}

} // namespace TimeFactor
