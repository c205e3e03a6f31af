/*
 * Feeds argument lists to CommandLine, with /work given as the working folder, and compares the
 * two flags and two lists it yields. A second pair of slots turns paths into URIs with documentUri
 * and back with localDocumentPath. Qt Test runs each slot once per row of the slot named the same
 * plus "_data", so rows carry the cases and the slots only the checks.
 */
#include "commandline.h"

#include <QSysInfo>
#include <QTest>

/*!
    How a start reads its arguments: prestart, the bus's start, documents as paths and file
    URLs, names after "--", what is refused.
*/
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void readsTheArguments_data()
    {
        // The names and types here must match the QFETCH lines below, and each row streams its
        // values in this order.
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<bool>("prestarted");
        QTest::addColumn<bool>("service");
        QTest::addColumn<QStringList>("documents");
        QTest::addColumn<QStringList>("refused");

        const QStringList none;
        QTest::newRow("nothing") << QByteArrayList() << false << false << none << none;
        QTest::newRow("prestart alone") << QByteArrayList {"-prestart"} << true << false << none << none;
        // Both spellings, "-prestart" and "-prestarted", count as a prestart.
        QTest::newRow("prestart, then a document")
                << QByteArrayList {"-prestarted", "a.odt"} << true << false
                << QStringList {"/work/a.odt"} << none;
        // Prestart counts only as the first argument; later it is an unknown option and is
        // refused.
        QTest::newRow("a document first is no prestart")
                << QByteArrayList {"a.odt", "-prestart"} << false << false
                << QStringList {"/work/a.odt"} << QStringList {"-prestart"};
        // Relative names are joined to /work and then cleaned, so "../d.odp" becomes "/d.odp".
        QTest::newRow("relative, absolute, up and out")
                << QByteArrayList {"sub/./b.docx", "/tmp/c.ods", "../d.odp"} << false << false
                << QStringList {"/work/sub/b.docx", "/tmp/c.ods", "/d.odp"} << none;
        QTest::newRow("a path keeps #, ?, % and spaces as they are")
                << QByteArrayList {"Q#1 what?.odt", "50%25 off.odt"} << false << false
                << QStringList {"/work/Q#1 what?.odt", "/work/50%25 off.odt"} << none;
        // "%2525" must become "%25"; a second decoding would leave "50%.odt". The scheme matches
        // in any case.
        QTest::newRow("file URLs are decoded once")
                << QByteArrayList {"file:///tmp/Q%231%20what%3F.odt", "file:///tmp/50%2525.odt",
                                   "FILE:///tmp/x.odt"}
                << false << false
                << QStringList {"/tmp/Q#1 what?.odt", "/tmp/50%25.odt", "/tmp/x.odt"} << none;
        // A "%" without two hex digits after it stays as it is instead of making the URL invalid.
        QTest::newRow("file URLs as a person types them")
                << QByteArrayList {"file:///tmp/my report.odt", "file:///tmp/100%.odt"} << false << false
                << QStringList {"/tmp/my report.odt", "/tmp/100%.odt"} << none;
        QTest::newRow("non-ASCII, as a path and as a URL")
                << QByteArrayList {"Überblick.odt", "file:///tmp/%C3%9Cberblick.odt",
                                   "file:///tmp/Über blick.odt"}
                << false << false
                << QStringList {QStringLiteral("/work/Überblick.odt"), QStringLiteral("/tmp/Überblick.odt"),
                                QStringLiteral("/tmp/Über blick.odt")}
                << none;
        // The host name is read at run time, so the row holds on whatever machine runs it.
        QTest::newRow("this machine's host")
                << QByteArrayList {"file://localhost/tmp/a.odt",
                                   "file://" + QSysInfo::machineHostName().toUtf8() + "/tmp/b.odt"}
                << false << false << QStringList {"/tmp/a.odt", "/tmp/b.odt"} << none;
        // Refused arguments come back exactly as given, in their order.
        QTest::newRow("other hosts and schemes are refused")
                << QByteArrayList {"file://elsewhere.invalid/tmp/a.odt", "https://example.org/a.odt",
                                   "file:relative.odt"}
                << false << false << none
                << QStringList {"file://elsewhere.invalid/tmp/a.odt", "https://example.org/a.odt",
                                "file:relative.odt"};
        QTest::newRow("a colon may be part of a name")
                << QByteArrayList {"notes:2026.odt"} << false << false
                << QStringList {"/work/notes:2026.odt"} << none;
        // "-x.odt" precedes the first "--" and is refused. That "--" is dropped; everything after
        // it is a name, even a second "--" and "--service", so the service flag stays false.
        QTest::newRow("a dash needs -- before it")
                << QByteArrayList {"-x.odt", "--", "-y.odt", "--", "--service"} << false << false
                << QStringList {"/work/-y.odt", "/work/--", "/work/--service"}
                << QStringList {"-x.odt"};
        QTest::newRow("-- first: a document named like the prestart")
                << QByteArrayList {"--", "-prestart.odt"} << false << false
                << QStringList {"/work/-prestart.odt"} << none;
        QTest::newRow("started by the bus")
                << QByteArrayList {"--service"} << false << true << none << none;
        // An empty argument is refused rather than resolved to /work itself, and the document
        // beside it is kept.
        QTest::newRow("empty argument") << QByteArrayList {"a.odt", ""} << false << false
                                        << QStringList {"/work/a.odt"} << QStringList {""};
    }

    void readsTheArguments()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(bool, prestarted);
        QFETCH(bool, service);
        QFETCH(QStringList, documents);
        QFETCH(QStringList, refused);

        // The rows leave out the program name, which comes first in a real argument list.
        arguments.prepend("Inkvale");
        const CommandLine commandLine(arguments, QStringLiteral("/work"));
        QCOMPARE(commandLine.isPrestarted(), prestarted);
        QCOMPARE(commandLine.isService(), service);
        QCOMPARE(commandLine.documents(), documents);
        QCOMPARE(commandLine.refused(), refused);
    }

    // What the bus carries reads back as the same path, whatever the name holds.
    void urisReadBack_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QStringLiteral("/tmp/a.odt");
        // The "%" itself must be encoded, or "50%25" would read back as "50%".
        QTest::newRow("#, ?, %, spaces") << QStringLiteral("/tmp/Q#1 what? 50%25 100%.odt");
        QTest::newRow("non-ASCII") << QStringLiteral("/tmp/Über/日本.odt");
        QTest::newRow("a leading dash") << QStringLiteral("/tmp/-reverse");
    }

    void urisReadBack()
    {
        QFETCH(QString, path);
        const QString uri = documentUri(path);
        // A bare "#" or "?" would start a fragment or query and cut the path short.
        QVERIFY2(uri.startsWith(QLatin1String("file:///")) && !uri.contains(QLatin1Char(' '))
                         && !uri.contains(QLatin1Char('#')) && !uri.contains(QLatin1Char('?')),
                 qPrintable(uri));
        // The base folder differs from the path's own, so a result that leaned on it would fail.
        QCOMPARE(localDocumentPath(uri, QStringLiteral("/elsewhere")), path);
    }
};

// No application object is created; these checks only work on strings.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
