/*
 * Checks isPrestarted() against argument lists laid out as main() receives them: the answer hangs
 * on the argument right after the program's name, which must begin with "-prestart" in that exact
 * case.
 */
#include "prestart.h"

#include <QTest>

#include <vector>

class TestPrestart : public QObject
{
    Q_OBJECT

private slots:
    void firstArgumentDecides_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<bool>("prestarted");

        QTest::newRow("no argument") << QByteArrayList() << false;
        QTest::newRow("-prestart") << QByteArrayList {"-prestart"} << true;
        QTest::newRow("-prestartX, longer") << QByteArrayList {"-prestartX"} << true;
        QTest::newRow("-prestar, 8 characters") << QByteArrayList {"-prestar"} << false;
        QTest::newRow("prestart, no dash") << QByteArrayList {"prestart"} << false;
        QTest::newRow("capitals") << QByteArrayList {"-PRESTART"} << false;
        QTest::newRow("second argument") << QByteArrayList {"file.odt", "-prestart"} << false;
        QTest::newRow("empty first argument") << QByteArrayList {"", "-prestart"} << false;
    }

    void firstArgumentDecides()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(bool, prestarted);

        arguments.prepend("Inkvale");
        // Holds bare pointers into the byte arrays of arguments, so that list must stay unchanged
        // until isPrestarted() has returned.
        std::vector<const char *> argv;
        for (const QByteArray &argument : qAsConst(arguments))
            argv.push_back(argument.constData());
        // As in main(), argv[argc] is null; argc is taken from arguments and does not count it.
        argv.push_back(nullptr);

        QCOMPARE(isPrestarted(int(arguments.size()), argv.data()), prestarted);
    }
};

QTEST_APPLESS_MAIN(TestPrestart)
#include "tst_prestart.moc"
