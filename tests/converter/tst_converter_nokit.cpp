/*
 * Checks a Converter that could not start its kit: it ends in Failed, warns once and refuses to
 * convert. A message handler sorts the log into warnings and the rest, and the cases empty these
 * lists themselves before the part they examine. The first case uses such a converter to pin down
 * the names, order and numbers that the meta-object shows to callers outside C++.
 */
#include "converter.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {
QStringList warnings;
// Takes every message that is not a warning, not only debug output.
QStringList debugLines;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    (type == QtWarningMsg ? warnings : debugLines).append(message);
    previousHandler(type, context, message);
}
} // namespace

/*
    Converters whose kit folder holds no working kit. Kept apart from the real kit's cases,
    which start the one kit a process can have.
*/
class ConverterNoKitTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { previousHandler = qInstallMessageHandler(recordMessage); }
    void interfaceSeenByTheMetaObject();
    void failsWithoutKit_data();
    void failsWithoutKit();
};

void ConverterNoKitTest::interfaceSeenByTheMetaObject()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The converter made next warns about its empty folder; the case itself does not examine that
    // warning.
    warnings.clear();
    Converter converter(dir.path());

    // The worker's reports cross threads as queued calls, which need the type by this name.
    QCOMPARE(QMetaType::type("Converter::State"), qMetaTypeId<Converter::State>());

    const QMetaObject &meta = Converter::staticMetaObject;
    QList<QByteArray> methods;
    // Starting at methodOffset() leaves out what QObject brings along. The list has signals before
    // slots, and a method that is neither, such as setState, must not show up in it.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << meta.method(i).methodSignature();
    QCOMPARE(methods,
             QList<QByteArray>({"fileConverted()", "stateChanged()", "convert(QString,QString)"}));
    QCOMPARE(meta.method(meta.indexOfMethod("convert(QString,QString)")).methodType(),
             QMetaMethod::Slot);

    const QMetaProperty state = meta.property(meta.indexOfProperty("state"));
    QVERIFY(!state.isWritable());
    QCOMPARE(state.notifySignal().name(), QByteArray("stateChanged"));
    // An empty folder is enough to reach Failed. Reading through property() checks the value a
    // binding would get.
    QCOMPARE(converter.property("state").toInt(), int(Converter::Failed));

    const QMetaEnum states = meta.enumerator(meta.indexOfEnumerator("State"));
    QCOMPARE(states.keyCount(), 6);
    const QList<QByteArray> names {"Initilize", "Opening", "Opened", "Saving", "Saved", "Failed"};
    // The names stand at their numeric values, 0 for Initilize to 5 for Failed, so inserting or
    // moving a state breaks this check.
    for (int value = 0; value < names.size(); ++value)
        QCOMPARE(QByteArray(states.valueToKey(value)), names.at(value));

    const QMetaObject &worker = ConverterWorker::staticMetaObject;
    QCOMPARE(worker.methodCount() - worker.methodOffset(), 1);
    // Compared letter by letter, so the signal's spelling and the qualified type name are both
    // fixed.
    QCOMPARE(worker.method(worker.methodOffset()).methodSignature(),
             QByteArray("satateChanged(Converter::State)"));
}

void ConverterNoKitTest::failsWithoutKit_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("library");

    // An empty folder column stands for the temporary folder itself, an empty library column for
    // no file at all.
    QTest::newRow("empty folder") << QString() << QByteArray();
    QTest::newRow("missing folder") << QStringLiteral("absent") << QByteArray();
    // Large enough to be taken for the kit, so the loader gives up on it.
    QTest::newRow("broken kit library") << QString() << QByteArray(4096, 'x');
}

void ConverterNoKitTest::failsWithoutKit()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, library);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // "absent" is joined to the folder but never created, so the kit path does not exist.
    const QString kitPath = folder.isEmpty() ? dir.path() : dir.filePath(folder);
    if (!library.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("libsofficeapp.so")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(library);
    }
    warnings.clear();
    debugLines.clear();

    Converter converter(kitPath);
    QCOMPARE(converter.state(), Converter::Failed);
    QCOMPARE(int(converter.state()), 5);
    // Compares the whole list, so a second warning or a different text fails as well.
    QCOMPARE(warnings,
             QStringList {QStringLiteral("Worker error: can't init the office instance")});

    // Without a kit a conversion must not start at all.
    QSignalSpy changed(&converter, &Converter::stateChanged);
    const QString target = dir.filePath(QStringLiteral("out.pdf"));
    converter.convert(QStringLiteral(__FILE__), target);
    // Should a conversion have been started after all, it gets time to finish, and its reports are
    // delivered before the checks for silence below.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(converter.state(), Converter::Failed);
    QVERIFY(debugLines.filter(QStringLiteral("Converting")).isEmpty());
    QVERIFY(!QFile::exists(target));
    // Still the one from the constructor: the refused conversion adds no warning.
    QCOMPARE(warnings.count(), 1);
}

QTEST_GUILESS_MAIN(ConverterNoKitTest)
#include "tst_converter_nokit.moc"
