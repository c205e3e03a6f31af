#pragma once

/*!
    Tells whether the program was started ahead of use, to be shown later by the platform.

    Only the first argument counts: a program is prestarted when that argument begins with
    the 9 characters "-prestart" (so "-prestarted" counts too). Pass the argument count and
    vector as QGuiApplication leaves them, after it took out the options it handles itself.
*/
bool isPrestarted(int argc, const char *const *argv);
