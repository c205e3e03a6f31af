#pragma once

#include <QByteArray>
#include <QPoint>
#include <QVector>

#include <functional>

namespace Viewer {

/*!
    \brief The column widths and row heights of one sheet, and where the office paints the
    edges between them.

    Read from the kit's answer to \c .uno:SheetGeometryData: sizes in twips, hidden columns and
    rows of no size. The office lays a sheet out in pixels of the zoom it paints at, each
    column and row a whole number of pixels; pixelEdge() gives those positions for a tile grid
    of tileTwips twips a tile, so that what is drawn beside the tiles (headers) meets the grid
    lines they show.
*/
class SheetGeometry
{
public:
    enum Axis { Columns = 0, Rows = 1 };

    SheetGeometry() = default;
    /// From the kit's JSON answer; an invalid geometry when it is none.
    static SheetGeometry fromCommandValues(const QByteArray &json);

    bool isValid() const { return !m_runs[Columns].isEmpty() && !m_runs[Rows].isEmpty(); }
    /// Columns or rows the sheet has.
    int count(Axis axis) const;
    /// Twips before column or row \a index (the sum of the sizes of those before it).
    qint64 twipsEdge(Axis axis, int index) const;
    /*!
        Device pixels before column or row \a index as the office paints the sheet on tiles of
        256 pixels over \a tileTwips twips.
    */
    qint64 pixelEdge(Axis axis, int index, int tileTwips) const;
    /*!
        The column or row whose pixels (as pixelEdge()) hold device pixel \a pixel; the last
        one beyond the sheet, 0 before it.
    */
    int indexAt(Axis axis, qint64 pixel, int tileTwips) const;
    /*!
        Where device pixel \a pixel lies counted in columns or rows: the index of the one
        holding it plus how far into it, from 0 to 1. What stays in place when the zoom
        changes, as the office lays the cells out anew.
    */
    qreal cellAt(Axis axis, qreal pixel, int tileTwips) const;
    /*!
        Whether \a twips end at the edge of a column or row (within half a pixel) as the
        office lays the sheet out on tiles of \a tileTwips: whether a size the kit gave was
        measured at that zoom.
    */
    bool endsAtEdge(Axis axis, int twips, int tileTwips) const;
    /// The device pixel at \a cell, counted as cellAt() counts.
    qreal pixelAtCell(Axis axis, qreal cell, int tileTwips) const;

private:
    // The sum of each(size) over the columns or rows before \a index.
    qint64 edge(Axis axis, int index, const std::function<qint64(int)> &each) const;

    struct Run
    {
        int last = 0; ///< the last index of the run
        int size = 0; ///< twips of each, 0 for hidden ones
    };
    QVector<Run> m_runs[2];
};

/*!
    Reads the kit's cell cursor ("x, y, width, height, column, row" in twips, alone or as
    \c commandValues of the answer to \c .uno:CellCursor): its column and row, or (-1, -1).
*/
QPoint cellOfCursor(const QByteArray &payload);

} // namespace Viewer
