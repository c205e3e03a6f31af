#pragma once

#include "converter.h"

#include <QCoreApplication>
#include <QTest>

/*!
    The main() of a test that starts the office kit through a converter: runs \a TestObject as
    QTEST_GUILESS_MAIN does, then ends the process the way the programs do
    (Converter::endProcess()), since the kit's threads outlive the test.
*/
#define CONVERTER_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        int status = 0; \
        { \
            QCoreApplication app(argc, argv); \
            app.setAttribute(Qt::AA_Use96Dpi, true); \
            TestObject test; \
            QTEST_SET_MAIN_SOURCE_PATH \
            status = QTest::qExec(&test, argc, argv); \
        } \
        Converter::endProcess(status); \
    }
