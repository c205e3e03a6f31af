/*
 * Tests how the first argument begins.
 */
#include "prestart.h"

#include <QByteArray>

bool isPrestarted(int argc, const char *const *argv)
{
    static const char prestartOption[] = "-prestart";
    // sizeof counts the terminating null, hence the minus one.
    return argc >= 2 && argv[1]
            && qstrncmp(argv[1], prestartOption, sizeof prestartOption - 1) == 0;
}
