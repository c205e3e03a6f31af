#pragma once

/*!
    The folder the worker loads the office kit from.

    Each worker program links the one definition made for it: the installed worker always
    uses the system's office, the test build of the worker a stand-in kit of the build tree.
    Nothing at run time chooses between them.
*/
const char *officeKitPath();
