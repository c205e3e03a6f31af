/*
 * Returns the folder fixed at build time by the KELPIE_OFFICE_KIT_PATH macro.
 */
#include "officekitpath.h"

const char *officeKitPath()
{
    return KELPIE_OFFICE_KIT_PATH;
}
