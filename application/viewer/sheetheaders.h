#pragma once

#include "documentview.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickPaintedItem>

namespace Viewer {

/*!
    \brief The column headers (A, B, C …) or the row headers (1, 2, 3 …) of the sheet a
    DocumentView shows, lined up with its cells.

    QML module "Nimbra.Office.Viewer" 1.0, type \c SheetHeaders. Placed beside the view (above
    it for columns, left of it for rows) and as long as the view along that side, it draws the
    labels of the columns or rows the view shows and a line between each two, on the device
    pixel where the view's tiles show the sheet's own grid line, at every zoom and scroll. It
    draws nothing while the view shows no sheet or the kit has not described it yet.

    \code
    SheetHeaders {
        view: documentView
        orientation: Qt.Horizontal
        x: documentView.x; width: documentView.width; height: implicitHeight
        anchors.bottom: documentView.top
    }
    \endcode
*/
class SheetHeaders : public QQuickPaintedItem
{
    Q_OBJECT
    /// The view whose sheet is headed.
    Q_PROPERTY(Viewer::DocumentView *view READ view WRITE setView NOTIFY viewChanged)
    /// Qt.Horizontal: the columns' letters; Qt.Vertical: the rows' numbers.
    Q_PROPERTY(Qt::Orientation orientation READ orientation WRITE setOrientation NOTIFY
                       orientationChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY colorsChanged)

public:
    explicit SheetHeaders(QQuickItem *parent = nullptr);

    DocumentView *view() const { return m_view; }
    void setView(DocumentView *view);
    Qt::Orientation orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation orientation);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor &color);

    /// The name of column \a index from 0: "A" … "Z", "AA" …
    static QString columnName(int index);
    /*!
        Where the line after column or row \a index lies, in this item's coordinates along its
        length: the left (top) edge of the device pixel it takes. NaN while there is no sheet.
    */
    Q_INVOKABLE qreal lineAfter(int index) const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void viewChanged();
    void orientationChanged();
    void fontChanged();
    void colorsChanged();

protected:
    void geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    // Where the sheet's origin lies along this item, in device pixels.
    qreal originPixels() const;
    qreal ratio() const;
    // Anew for the view as it is now: the room for row numbers, then the pixels.
    void refresh();
    void updateImplicitSize();

    QPointer<DocumentView> m_view;
    Qt::Orientation m_orientation = Qt::Horizontal;
    QFont m_font;
    QColor m_textColor = QColor(0x30, 0x30, 0x30);
    QColor m_lineColor = QColor(0xc0, 0xc0, 0xc0);
    // Digits the row headers make room for: grows with the rows shown, never shrinks.
    int m_digits = 3;
};

} // namespace Viewer
