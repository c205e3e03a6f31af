#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>

namespace Viewer {

class DocumentView;

/// The kit's cell cursor (LOK_CALLBACK_CELL_CURSOR): the cell's area in twips and its place.
struct CellCursor
{
    QRect twips;
    /// From 0; -1 when the payload named no cell.
    int column = -1;
    int row = -1;

    bool isValid() const { return column >= 0 && row >= 0 && !twips.isEmpty(); }
};

/*!
    Reads the kit's cell cursor payload "x, y, width, height, column, row" (twips, then the
    cell's place from 0). "EMPTY", which the kit sends while the cell's text is being edited
    in place, and anything else give an invalid cursor.
*/
CellCursor parseCellCursor(const QByteArray &payload);

/*!
    The kit's key code for the Qt key \a qtKey among those a cell's editing needs (Return and
    Enter, Escape, Tab, Backspace, Delete, the arrows, Home, End); 0 for any other key.
*/
int kitKeyCode(int qtKey);

/*!
    \brief Editing a spreadsheet's cells in a DocumentView: a tap selects a cell, typing enters
    its content, Enter commits it and moves down; the cell's content or formula, as the office
    shows it in its formula bar, can be edited apart and set in one go.

    The editor follows the office's reports: its cell cursor (where the frame goes, in the
    view's coordinates as cellRectangle), the cell's address ("C3") and its content or formula.
    Nothing is sent while it is inactive or the view shows no spreadsheet that can be edited.

    \code
    CellEditor {
        id: cells
        view: documentView
        active: page.editing
    }
    Rectangle { // the frame of the selected cell
        x: cells.cellRectangle.x; y: cells.cellRectangle.y
        width: cells.cellRectangle.width; height: cells.cellRectangle.height
        visible: cells.active && cells.hasCell
        color: "transparent"; border.width: 2
    }
    TextField {
        text: cells.formula
        onAccepted: cells.commitFormula(text)
    }
    \endcode
*/
class CellEditor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Viewer::DocumentView *view READ view WRITE setView NOTIFY viewChanged)
    /// Whether taps and keys edit cells; true only for an editable spreadsheet.
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    /// Whether the office has named a cell under its cursor.
    Q_PROPERTY(bool hasCell READ hasCell NOTIFY cellChanged)
    /// The selected cell's area in the view's coordinates; empty while there is none.
    Q_PROPERTY(QRectF cellRectangle READ cellRectangle NOTIFY cellRectangleChanged)
    /// The selected cell's column and row, from 0; -1 while there is none.
    Q_PROPERTY(int column READ column NOTIFY cellChanged)
    Q_PROPERTY(int row READ row NOTIFY cellChanged)
    /// The selected cell's address as the office writes it ("C3").
    Q_PROPERTY(QString address READ address NOTIFY addressChanged)
    /// The selected cell's content or formula ("=A1*2"), as it stands while it is typed too.
    Q_PROPERTY(QString formula READ formula NOTIFY formulaChanged)

public:
    explicit CellEditor(QObject *parent = nullptr);

    DocumentView *view() const;
    void setView(DocumentView *view);
    bool isActive() const;
    void setActive(bool active);
    bool hasCell() const { return m_cursor.isValid(); }
    QRectF cellRectangle() const;
    int column() const { return m_cursor.column; }
    int row() const { return m_cursor.row; }
    QString address() const { return m_address; }
    QString formula() const { return m_formula; }

    /// Selects the cell at \a point of the view (a tap); false when inactive.
    Q_INVOKABLE bool tapAt(const QPointF &point);
    /// Types \a text into the selected cell; "\n" commits as Enter does. False when inactive.
    Q_INVOKABLE bool typeText(const QString &text);
    /// Presses the Qt key \a qtKey (see kitKeyCode()); false when inactive or not passed on.
    Q_INVOKABLE bool pressKey(int qtKey);
    /*!
        A key pressed in the view: \a text typed when it is printable, else \a qtKey; returns
        whether it went to the cell, for QML's event.accepted.
    */
    Q_INVOKABLE bool keyPressed(int qtKey, const QString &text);
    /*!
        Sets the selected cell's content to \a text, a formula when it begins with "=", as
        the office's formula bar does: what was typed into the cell in place is dropped, the
        content set, and Enter moves down to the next cell. False when inactive.
    */
    Q_INVOKABLE bool commitFormula(const QString &text);

Q_SIGNALS:
    void viewChanged();
    void activeChanged();
    void cellChanged();
    void cellRectangleChanged();
    void addressChanged();
    void formulaChanged();

private:
    void onKitCallback(int type, const QByteArray &payload);
    void forgetCell();

    QPointer<DocumentView> m_view;
    bool m_active = false;
    CellCursor m_cursor;
    QString m_address;
    QString m_formula;
};

} // namespace Viewer
