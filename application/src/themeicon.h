#pragma once

#include <QIcon>
#include <QQuickPaintedItem>
#include <QStringList>
#include <QUrl>

/*!
    \class ThemeIcon
    \brief An icon from the system's icon theme, by name, with a bundled picture in its stead.

    The icon is looked up under the names that the MIME database gives for \l mimeType (its
    own icon name, then its generic one), then under \l names in their order; the first name
    the current theme knows wins. When the theme knows none of them, \l fallback is shown, a
    picture the program carries in its resources. The icon is painted at the full size of the
    item and at the window's pixel density.
*/
class ThemeIcon : public QQuickPaintedItem
{
    Q_OBJECT
    /// A MIME type name whose theme icons are tried first; empty tries none.
    Q_PROPERTY(QString mimeType READ mimeType WRITE setMimeType NOTIFY mimeTypeChanged)
    /// Further theme icon names, tried after those of the MIME type.
    Q_PROPERTY(QStringList names READ names WRITE setNames NOTIFY namesChanged)
    /// The bundled picture ("qrc:" or file URL) shown when the theme has none of the names.
    Q_PROPERTY(QUrl fallback READ fallback WRITE setFallback NOTIFY fallbackChanged)
    /// The theme name that was found, or empty when the fallback is shown.
    Q_PROPERTY(QString themeName READ themeName NOTIFY iconChanged)

public:
    explicit ThemeIcon(QQuickItem *parent = nullptr);
    ~ThemeIcon() override;

    QString mimeType() const;
    void setMimeType(const QString &mimeType);
    QStringList names() const;
    void setNames(const QStringList &names);
    QUrl fallback() const;
    void setFallback(const QUrl &fallback);
    QString themeName() const;

    void paint(QPainter *painter) override;

signals:
    // Each property has its own notification: a binding of one of them that reads another
    // (names by the MIME type's family, say) would otherwise hear its own change.
    void mimeTypeChanged();
    void namesChanged();
    void fallbackChanged();
    /// After any of mimeType, names and fallback changed; the icon is then looked up again.
    void sourceChanged();
    void iconChanged();

private:
    void resolve();

    QString m_mimeType;
    QStringList m_names;
    QUrl m_fallback;
    QString m_themeName;
    QIcon m_icon;
};
