/*
 * Exercises the provider interface through two small subclasses, one living with the base's
 * defaults and one overriding the setup page and deletion. The tests reach the base both by direct
 * calls and by name through the meta-object system, the route QML takes, and count signals with
 * QSignalSpy. One test pins the order of properties, notify signals and methods, so adding or
 * reordering one in the base means editing its lists. No test shares a provider with another, so
 * they can run in isolation.
 */
#include "documentprovider.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The smallest provider: serves fixed values and keeps the base's deletion.
class PlainProvider : public DocumentProvider
{
    Q_OBJECT

public:
    int count() const override { return 0; }
    QUrl icon() const override { return QUrl(); }
    QString title() const override { return QStringLiteral("plain"); }
    QString description() const override { return QString(); }
    QObject *model() const override { return nullptr; }
    QUrl thumbnail() const override { return QUrl(); }
    bool isReady() const override { return true; }
};

// A provider with a setup page of its own and a deletion of its own.
class SetupProvider : public PlainProvider
{
    Q_OBJECT

public:
    QString setupPageUrl() const override { return m_setupPage; }
    // Records the URL instead of touching the disk, which lets a test see that the virtual call
    // landed here.
    void deleteFile(const QUrl &file) override { deleted << file; }

    // The base has titleChanged as the notify signal of setupPageUrl, so that is the signal to
    // emit if bindings on the page are to read it again.
    void changeSetupPage(const QString &page)
    {
        m_setupPage = page;
        emit titleChanged();
    }

    QList<QUrl> deleted;

private:
    QString m_setupPage;
};

} // namespace

class DocumentProviderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void propertiesInMetaObjectOrder();
    void pageIsAnnouncedOnEverySet();
    void noSetupByDefault();
    void baseDeletionOnlyWarns();
    void invokedDeletionReachesTheOverride();
    void setupPageIsAnnouncedWithTheTitle();
};

void DocumentProviderTest::propertiesInMetaObjectOrder()
{
    const QMetaObject &meta = DocumentProvider::staticMetaObject;
    // Matched by index with expectedNotify: entry 7, setupPageUrl, shares titleChanged with entry
    // 3, title.
    const QList<QByteArray> expected {"count", "icon", "thumbnail",    "title",     "model",
                                      "ready", "page", "setupPageUrl", "needsSetup"};
    const QList<QByteArray> expectedNotify {"countChanged", "iconChanged",  "thumbnailChanged",
                                            "titleChanged", "modelChanged", "readyChanged",
                                            "pageChanged",  "titleChanged", "needsSetupChanged"};

    QList<QByteArray> properties;
    QList<QByteArray> notifications;
    // Starting at propertyOffset() skips what QObject contributes and leaves the interface's own
    // properties.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        properties << meta.property(i).name();
        notifications << meta.property(i).notifySignal().name();
        QCOMPARE(meta.property(i).isWritable(), properties.last() == "page");
    }
    QCOMPARE(properties, expected);
    QCOMPARE(notifications, expectedNotify);

    QList<QByteArray> methods;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << meta.method(i).methodSignature();
    // moc lists signals before slots and normalizes signatures, so a const QUrl & parameter reads
    // as QUrl here.
    QCOMPARE(methods,
             QList<QByteArray>({"countChanged()", "iconChanged()", "thumbnailChanged()",
                                "pageChanged()", "titleChanged()", "modelChanged()",
                                "readyChanged()", "needsSetupChanged()", "fileDeleted(QString)",
                                "deleteFile(QUrl)"}));

    QCOMPARE(qobject_interface_iid<DocumentProvider *>(), "DocumentProviderInterface/1.0");
}

void DocumentProviderTest::pageIsAnnouncedOnEverySet()
{
    PlainProvider provider;
    QVERIFY(provider.page().isEmpty());

    QSignalSpy pageChanged(&provider, &DocumentProvider::pageChanged);
    const QUrl page(QStringLiteral("qrc:/pages/Files.qml"));
    // The same URL is set twice, once by property name and once by setter; two signals mean that
    // an equal value is announced again.
    provider.setProperty("page", page);
    provider.setPage(page);
    QCOMPARE(pageChanged.count(), 2);
    QCOMPARE(provider.page(), page);
}

void DocumentProviderTest::noSetupByDefault()
{
    PlainProvider provider;
    QVERIFY(provider.setupPageUrl().isNull());
    QVERIFY(provider.property("setupPageUrl").toString().isNull());
    QCOMPARE(provider.property("needsSetup").toBool(), false);
}

void DocumentProviderTest::baseDeletionOnlyWarns()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("keep.odt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();

    PlainProvider provider;
    // One ignoreMessage() call covers one message, and a registered message that does not arrive
    // fails the test, so two deletions need two calls.
    QTest::ignoreMessage(QtWarningMsg, "Provider does not implement file deletion.");
    QTest::ignoreMessage(QtWarningMsg, "Provider does not implement file deletion.");
    QVERIFY(QMetaObject::invokeMethod(&provider, "deleteFile",
                                      Q_ARG(QUrl, QUrl::fromLocalFile(path))));
    provider.deleteFile(QUrl::fromLocalFile(path));
    QVERIFY(QFile::exists(path));
}

void DocumentProviderTest::invokedDeletionReachesTheOverride()
{
    SetupProvider provider;
    const QUrl file(QStringLiteral("file:///tmp/x.odt"));
    // The name is found in the base's meta-object, but the call is virtual and ends in the
    // override, which carries no slot marking of its own.
    QVERIFY(QMetaObject::invokeMethod(&provider, "deleteFile", Q_ARG(QUrl, file)));
    QCOMPARE(provider.deleted, QList<QUrl> {file});
}

void DocumentProviderTest::setupPageIsAnnouncedWithTheTitle()
{
    SetupProvider provider;
    const QMetaProperty setupPage = provider.metaObject()->property(
            provider.metaObject()->indexOfProperty("setupPageUrl"));
    QSignalSpy titleChanged(&provider, &DocumentProvider::titleChanged);
    QCOMPARE(setupPage.notifySignal().name(), QByteArray("titleChanged"));

    provider.changeSetupPage(QStringLiteral("qrc:/Setup.qml"));
    QCOMPARE(titleChanged.count(), 1);
    QCOMPARE(provider.property("setupPageUrl").toString(), QStringLiteral("qrc:/Setup.qml"));
}

QTEST_GUILESS_MAIN(DocumentProviderTest)
#include "tst_documentprovider.moc"
