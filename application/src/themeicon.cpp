/*
 * Finds a theme icon or a bundled picture and paints it over the whole item. A setter that gets a
 * new value stores it, then emits that property's own signal and sourceChanged, which runs the
 * lookup. The lookup keeps the icon for paint(), reports it and asks for a repaint, so painting
 * itself searches nothing.
 */
#include "themeicon.h"

#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QQuickWindow>

ThemeIcon::ThemeIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &ThemeIcon::sourceChanged, this, &ThemeIcon::resolve);
}

ThemeIcon::~ThemeIcon() = default;

QString ThemeIcon::mimeType() const
{
    return m_mimeType;
}

void ThemeIcon::setMimeType(const QString &mimeType)
{
    if (mimeType == m_mimeType)
        return;
    m_mimeType = mimeType;
    emit mimeTypeChanged();
    emit sourceChanged();
}

QStringList ThemeIcon::names() const
{
    return m_names;
}

void ThemeIcon::setNames(const QStringList &names)
{
    if (names == m_names)
        return;
    m_names = names;
    emit namesChanged();
    emit sourceChanged();
}

QUrl ThemeIcon::fallback() const
{
    return m_fallback;
}

void ThemeIcon::setFallback(const QUrl &fallback)
{
    if (fallback == m_fallback)
        return;
    m_fallback = fallback;
    emit fallbackChanged();
    emit sourceChanged();
}

QString ThemeIcon::themeName() const
{
    return m_themeName;
}

void ThemeIcon::paint(QPainter *painter)
{
    if (m_icon.isNull())
        return;
    // QIcon never hands out more than a theme's largest size, and paint() would centre that
    // small; a row as large as the screen's density asks gets the icon stretched to fit.
    const QRectF target = boundingRect();
    const qreal density = painter->device()->devicePixelRatioF();
    // The size asked for is in device pixels: a 48 x 48 item at density 2 asks for 96 x 96, and a
    // 64 x 64 answer is stretched smoothly.
    const QPixmap pixmap = m_icon.pixmap((target.size() * density).toSize());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

void ThemeIcon::resolve()
{
    // Names are collected from the most specific to the least: "text/plain" gives "text-plain",
    // then "text-x-generic", then the item's own names. An unknown MIME type adds none.
    QStringList candidates;
    if (!m_mimeType.isEmpty()) {
        const QMimeType type = QMimeDatabase().mimeTypeForName(m_mimeType);
        if (type.isValid())
            candidates << type.iconName() << type.genericIconName();
    }
    candidates << m_names;

    m_themeName.clear();
    m_icon = QIcon();
    for (const QString &name : qAsConst(candidates)) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name)) {
            m_themeName = name;
            m_icon = QIcon::fromTheme(name);
            break;
        }
    }
    // The theme name stays empty on this path, which tells a bundled picture from a theme icon.
    if (m_icon.isNull() && m_fallback.isValid()) {
        // A "qrc:" URL names the resource ":/path"; QIcon reads only the latter form.
        const QString file = m_fallback.scheme() == QLatin1String("qrc")
                ? QLatin1Char(':') + m_fallback.path()
                : m_fallback.toLocalFile();
        m_icon = QIcon(file);
    }
    emit iconChanged();
    update();
}
