// The converter handed a folder as its source or its target, and a target in a folder that does
// not exist. A folder fails at the load or at the save; the office makes a missing folder and
// saves into it.

#include "converter.h"
#include "convertertestmain.h"
#include "messagelog.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

class TestBadInputConverter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void badPath_data();
    void badPath();

private:
    QTemporaryDir m_dir;
    Converter *m_converter = nullptr;
    // Made once the test library has put its own handler in place.
    std::unique_ptr<MessageLog> m_debug;
};

void TestBadInputConverter::initTestCase()
{
    m_debug.reset(new MessageLog(QtDebugMsg));
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::copy(QStringLiteral(FIXTURES_DIR "/text.odt"), m_dir.filePath("text.odt")));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("folder.odt"))));
    // One office per process: every row shares it.
    m_converter = new Converter(QStringLiteral(OFFICE_KIT_DIR), this);
    QCOMPARE(m_converter->state(), Converter::Initilize);
}

void TestBadInputConverter::cleanupTestCase()
{
    // Hands the log back to the test library while it still runs.
    m_debug.reset();
}

void TestBadInputConverter::badPath_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QList<Converter::State>>("states");
    // The last debug line of the conversion.
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<bool>("written");

    QTest::newRow("source is a folder")
            << "folder.odt"
            << "folder.pdf" << QList<Converter::State> {Converter::Opening, Converter::Failed}
            << "Converting \"@/folder.odt\" \"@/folder.pdf\"" << false;
    QTest::newRow("target is a folder")
            << "text.odt"
            << "folder.odt"
            << QList<Converter::State> {Converter::Opening, Converter::Opened, Converter::Saving,
                                        Converter::Failed}
            << "Failed \"@/text.odt\" \"@/folder.odt\"" << false;
    QTest::newRow("target in a missing folder")
            << "text.odt"
            << "missing/deeper/text.pdf"
            << QList<Converter::State> {Converter::Opening, Converter::Opened, Converter::Saving,
                                        Converter::Saved}
            << "Converted \"@/missing/deeper/text.pdf\"" << true;
}

void TestBadInputConverter::badPath()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QList<Converter::State>, states);
    QFETCH(QString, lastLine);
    QFETCH(bool, written);
    source = m_dir.filePath(source);
    target = m_dir.filePath(target);
    lastLine.replace(QLatin1Char('@'), m_dir.path());
    m_debug->clear();

    QList<Converter::State> seen;
    connect(m_converter, &Converter::stateChanged, this, [&] { seen << m_converter->state(); });
    m_converter->convert(source, target);
    const auto finished = [&] {
        return !seen.isEmpty()
                && (seen.last() == Converter::Failed || seen.last() == Converter::Saved);
    };
    QVERIFY2(QTest::qWaitFor(finished, 120000), qPrintable(QTest::toString(seen)));
    // The last line follows the last report.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(120000));
    QCoreApplication::processEvents();
    disconnect(m_converter, &Converter::stateChanged, this, nullptr);

    QCOMPARE(seen, states);
    const QStringList lines = m_debug->texts();
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last(), lastLine);
    QFile result(target);
    QCOMPARE(QFileInfo(target).isFile(), written);
    if (written) {
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.read(5), QByteArray("%PDF-"));
    }
}

CONVERTER_TEST_MAIN(TestBadInputConverter)
#include "tst_badinput_converter.moc"
