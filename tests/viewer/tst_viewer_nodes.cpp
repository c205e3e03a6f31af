// The view's scene-graph nodes from frame to frame: what a renderer is told changed, which is
// what the software renderer repaints and what the others upload again.

#include "tilenodes.h"

#include <QSGAbstractRenderer>
#include <QSGNode>
#include <QSGSimpleRectNode>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QtTest>

using namespace Viewer;

namespace {

// Tells the count of live textures, so that a replaced one that is never deleted shows.
class CountedTexture : public QSGTexture
{
public:
    explicit CountedTexture(int *live)
        : m_live(live)
    {
        ++*m_live;
    }
    ~CountedTexture() override { --*m_live; }
    int textureId() const override { return 0; }
    QSize textureSize() const override { return QSize(TileSize, TileSize); }
    bool hasAlphaChannel() const override { return false; }
    bool hasMipmaps() const override { return false; }
    void bind() override { }

private:
    int *m_live;
};

// What the scene graph tells a renderer of the tree it draws.
class RecordingRenderer : public QSGAbstractRenderer
{
public:
    explicit RecordingRenderer(QSGRootNode *root)
    {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        setRootNode(root);
        QT_WARNING_POP
    }
    // The root would tell a renderer gone that it goes too.
    ~RecordingRenderer() override
    {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        setRootNode(nullptr);
        QT_WARNING_POP
    }
    void renderScene(uint) override { }

    QVector<QSGNode *> added;
    QVector<QSGNode *> removed;
    QVector<QSGNode *> reshaped;

    void clear()
    {
        added.clear();
        removed.clear();
        reshaped.clear();
    }

protected:
    void nodeChanged(QSGNode *node, QSGNode::DirtyState state) override
    {
        if (state & QSGNode::DirtyNodeAdded)
            added.append(node);
        if (state & QSGNode::DirtyNodeRemoved)
            removed.append(node);
        if (state & QSGNode::DirtyGeometry)
            reshaped.append(node);
    }
};

} // namespace

class TileNodesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsOnlyWhatDidNotChange_data();
    void keepsOnlyWhatDidNotChange();
    void rectanglesChangeInPlace_data();
    void rectanglesChangeInPlace();

private:
    // The image of each tile painted so far, so that an unstarred tile keeps its image.
    QHash<QChar, QImage> m_images;

    QVector<TileDrawing> frame(const QString &text);
    static QString order(const QSGNode *layer, const TileNodes &nodes, const QString &names);
};

// A frame written as tiles "A B* C2": a letter names a tile (a column of one grid) at its
// column's place, a star gives it a newly painted image, an "@" moves it by a pixel and a
// digit gives its depth (0 unless given).
QVector<TileDrawing> TileNodesTest::frame(const QString &text)
{
    QVector<TileDrawing> result;
    for (const QString &token : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar name = token.at(0);
        TileDrawing tile;
        tile.key.column = name.unicode() - 'A';
        if (!m_images.contains(name) || token.contains(QLatin1Char('*'))) {
            QImage image(TileSize, TileSize, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            m_images.insert(name, image);
        }
        tile.image = m_images.value(name);
        tile.rect = QRectF(tile.key.column * TileSize, 0, TileSize, TileSize);
        if (token.contains(QLatin1Char('@')))
            tile.rect.translate(0, 1);
        if (token.back().isDigit())
            tile.depth = token.back().digitValue();
        result.append(tile);
    }
    return result;
}

// The layer's children bottom first, by the names of the tiles whose nodes they are.
QString TileNodesTest::order(const QSGNode *layer, const TileNodes &nodes, const QString &names)
{
    QStringList found;
    for (const QSGNode *child = layer->firstChild(); child; child = child->nextSibling()) {
        QString name = QStringLiteral("?");
        for (const QChar letter : names) {
            TileKey key;
            key.column = letter.unicode() - 'A';
            if (nodes.node(key) == child)
                name = letter;
        }
        found.append(name);
    }
    return found.join(QLatin1Char(' '));
}

void TileNodesTest::keepsOnlyWhatDidNotChange_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // Tiles whose nodes must be new in the second frame, and tiles whose nodes must move
    // to another place among the layer's children; every other tile keeps its node untouched
    // where it was.
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("moved");
    QTest::addColumn<int>("removals");
    QTest::addColumn<QString>("layer");

    // clang-format off
    QTest::newRow("the same frame again")           << "A B C"   << "A B C"  << ""  << ""  << 0 << "A B C";
    QTest::newRow("given in another order")         << "A B C"   << "C A B"  << ""  << ""  << 0 << "A B C";
    QTest::newRow("one tile painted again")         << "A B C"   << "A B* C" << "B" << ""  << 1 << "A B C";
    QTest::newRow("one tile gone")                  << "A B C"   << "A C"    << ""  << ""  << 1 << "A C";
    QTest::newRow("one tile come")                  << "A C"     << "A B C"  << "B" << ""  << 0 << "A B C";
    QTest::newRow("another zoom's tile under them") << "B C"     << "A1 B C" << "A" << ""  << 0 << "A B C";
    QTest::newRow("the old zoom's tiles leave")     << "A1 B1 C" << "C"      << ""  << ""  << 2 << "C";
    QTest::newRow("a tile sinks under the others")  << "A B C"   << "A B C1" << ""  << "C" << 1 << "C A B";
    QTest::newRow("a tile moved on the screen")     << "A B C"   << "A B@ C" << ""  << ""  << 0 << "A B C";
    // clang-format on
}

void TileNodesTest::keepsOnlyWhatDidNotChange()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, made);
    QFETCH(QString, moved);
    QFETCH(int, removals);
    QFETCH(QString, layer);

    m_images.clear();
    int liveTextures = 0;
    int texturesMade = 0;
    QSGRootNode root;
    auto *tileLayer = new QSGNode;
    root.appendChildNode(tileLayer);
    RecordingRenderer renderer(&root);
    TileNodes nodes([&](const QImage &) {
        ++texturesMade;
        return new CountedTexture(&liveTextures);
    });

    const QVector<TileDrawing> before = frame(first);
    nodes.update(tileLayer, before);
    QHash<QChar, QSGNode *> firstNodes;
    for (const TileDrawing &tile : before)
        firstNodes.insert(QChar('A' + tile.key.column), nodes.node(tile.key));
    renderer.clear();
    texturesMade = 0;

    const QVector<TileDrawing> after = frame(second);
    nodes.update(tileLayer, after);

    QCOMPARE(order(tileLayer, nodes, QStringLiteral("ABC")), layer);
    QCOMPARE(nodes.count(), after.size());
    QCOMPARE(tileLayer->childCount(), after.size());
    QCOMPARE(liveTextures, after.size());
    QCOMPARE(texturesMade, made.size());
    QCOMPARE(renderer.removed.size(), removals);
    QCOMPARE(renderer.added.size(), made.size() + moved.size());
    for (const TileDrawing &tile : after) {
        const QChar name('A' + tile.key.column);
        QSGSimpleTextureNode *node = nodes.node(tile.key);
        QVERIFY(node);
        QCOMPARE(node->rect(), tile.rect);
        if (made.contains(name)) {
            QVERIFY2(renderer.added.contains(node), qPrintable(name));
        } else if (moved.contains(name)) {
            QCOMPARE(node, firstNodes.value(name));
            QVERIFY2(renderer.added.contains(node) && renderer.removed.contains(node),
                     qPrintable(name));
        } else {
            QCOMPARE(node, firstNodes.value(name));
            QVERIFY2(!renderer.added.contains(node) && !renderer.removed.contains(node),
                     qPrintable(name));
            // Only a tile that moved has new geometry.
            QCOMPARE(renderer.reshaped.contains(node), second.contains(name + QLatin1Char('@')));
        }
    }
}

void TileNodesTest::rectanglesChangeInPlace_data()
{
    QTest::addColumn<int>("secondCount");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("removed");

    QTest::newRow("the same pages") << 3 << -1 << 0 << 0;
    QTest::newRow("one page moved") << 3 << 1 << 0 << 0;
    QTest::newRow("a page more") << 4 << -1 << 1 << 0;
    QTest::newRow("a page less") << 2 << -1 << 0 << 1;
}

void TileNodesTest::rectanglesChangeInPlace()
{
    QFETCH(int, secondCount);
    QFETCH(int, moved);
    QFETCH(int, added);
    QFETCH(int, removed);

    QSGRootNode root;
    auto *layer = new QSGNode;
    root.appendChildNode(layer);
    RecordingRenderer renderer(&root);
    const auto pages = [](int count) {
        QVector<QRectF> rects;
        for (int i = 0; i < count; ++i)
            rects.append(QRectF(0, i * 900, 480, 880));
        return rects;
    };
    updateRectNodes(layer, pages(3), Qt::white);
    renderer.clear();

    QVector<QRectF> second = pages(secondCount);
    if (moved >= 0)
        second[moved].translate(0, 10);
    updateRectNodes(layer, second, Qt::white);

    QCOMPARE(layer->childCount(), secondCount);
    QCOMPARE(renderer.added.size(), added);
    QCOMPARE(renderer.removed.size(), removed);
    QCOMPARE(renderer.reshaped.size(), moved >= 0 ? 1 : 0);
    int i = 0;
    for (QSGNode *child = layer->firstChild(); child; child = child->nextSibling(), ++i)
        QCOMPARE(static_cast<QSGSimpleRectNode *>(child)->rect(), second.at(i));
}

QTEST_GUILESS_MAIN(TileNodesTest)
#include "tst_viewer_nodes.moc"
