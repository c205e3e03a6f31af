/*
 * Turns taps, keys and whole formulas into events and commands for the office, and its reports
 * back into properties for QML. Input goes out through the view's session only while editing is
 * asked for and the view shows an editable spreadsheet. Nothing is assumed about the result: the
 * selected cell, its address and its content change when the session's callback brings them. They
 * are forgotten when the view, the document or the sheet changes.
 */
#include "celleditor.h"

#include "documentsession.h"
#include "documentview.h"
#include "editkeys.h"
#include "kitkeys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

namespace Viewer {

// Reads, for example, "1000, 500, 1280, 256, 2, 4" as an area of 1280 x 256 twips at (1000, 500),
// in column 2 and row 4, which is cell C5. The cursor is filled only after all six fields have
// passed, so a refused payload leaves it at its invalid defaults.
CellCursor parseCellCursor(const QByteArray &payload)
{
    CellCursor cursor;
    const QList<QByteArray> fields = payload.split(',');
    if (fields.size() != 6)
        return cursor;
    int values[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        values[i] = fields.at(i).trimmed().toInt(&ok);
        if (!ok)
            return cursor;
    }
    // An area without extent or a negative place is refused; x and y may have either sign.
    if (values[2] <= 0 || values[3] <= 0 || values[4] < 0 || values[5] < 0)
        return cursor;
    cursor.twips = QRect(values[0], values[1], values[2], values[3]);
    cursor.column = values[4];
    cursor.row = values[5];
    return cursor;
}

// The listed keys are the whole choice, and 0 tells callers to send nothing. The pointer from
// kitKeyFor() is used directly, so a key added here needs an entry there as well.
int kitKeyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return kitKeyFor(qtKey)->keyCode;
    default:
        return 0;
    }
}

CellEditor::CellEditor(QObject *parent)
    : QObject(parent)
{ }

DocumentView *CellEditor::view() const
{
    return m_view;
}

void CellEditor::setView(DocumentView *view)
{
    if (view == m_view)
        return;
    // The pointer is a QPointer: when the old view has been destroyed it is null, and Qt has
    // already dropped that view's connections.
    if (m_view) {
        m_view->disconnect(this);
        m_view->session()->disconnect(this);
    }
    m_view = view;
    forgetCell();
    if (m_view) {
        DocumentSession *session = m_view->session();
        connect(session, &DocumentSession::kitCallback, this, &CellEditor::onKitCallback);
        // A new document, or another sheet, has its own cursor, reported anew on a tap.
        connect(session, &DocumentSession::documentReset, this, &CellEditor::forgetCell);
        connect(session, &DocumentSession::currentPartChanged, this, &CellEditor::forgetCell);
        connect(m_view, &DocumentView::editabilityChanged, this, &CellEditor::activeChanged);
        connect(m_view, &DocumentView::documentTypeChanged, this, &CellEditor::activeChanged);
        // The cell's area is kept in twips, so scrolling or zooming leaves it as it is but moves
        // its place in the view; bindings have to read it again.
        for (auto moved : {&DocumentView::contentXChanged, &DocumentView::contentYChanged,
                           &DocumentView::zoomChanged, &DocumentView::contentSizeChanged}) {
            connect(m_view, moved, this, &CellEditor::cellRectangleChanged);
        }
    }
    emit viewChanged();
    emit activeChanged();
}

// Combines the stored wish with what the view allows now. This is why the view's editability and
// document type also lead to activeChanged().
bool CellEditor::isActive() const
{
    return m_active && m_view && m_view->isEditable()
            && m_view->documentType() == DocumentView::Spreadsheet;
}

// Compares with the stored wish, not with isActive(): a wish made before the document is editable
// is kept and takes effect later.
void CellEditor::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
}

QRectF CellEditor::cellRectangle() const
{
    if (!m_view || !m_cursor.isValid())
        return QRectF();
    const QPointF topLeft = m_view->pointAt(m_cursor.twips.topLeft());
    // QRect::bottomRight() lies one unit short of the true edge: for x 1000 and width 1280 it
    // gives 2279. Adding the width and height gives 2280.
    const QPointF bottomRight = m_view->pointAt(
            m_cursor.twips.topLeft() + QPoint(m_cursor.twips.width(), m_cursor.twips.height()));
    return QRectF(topLeft, bottomRight);
}

bool CellEditor::tapAt(const QPointF &point)
{
    if (!isActive())
        return false;
    const QPoint twips = m_view->twipsAt(point).toPoint();
    DocumentSession *session = m_view->session();
    // The release is sent only when the press was taken, both at the same point, so the office
    // sees a click and not a drag.
    return session->postMouse(LOK_MOUSEEVENT_MOUSEBUTTONDOWN, twips)
            && session->postMouse(LOK_MOUSEEVENT_MOUSEBUTTONUP, twips);
}

bool CellEditor::typeText(const QString &text)
{
    if (!isActive())
        return false;
    DocumentSession *session = m_view->session();
    // A character goes out as a character code with key code 0, Enter the other way round: "12\n"
    // becomes '1', '2' and the Return key.
    for (const QChar character : text) {
        if (character == QLatin1Char('\n'))
            session->postKey(0, KitKey::Return);
        else
            session->postKey(character.unicode(), 0);
    }
    return true;
}

bool CellEditor::pressKey(int qtKey)
{
    const int code = kitKeyCode(qtKey);
    return isActive() && code != 0 && m_view->session()->postKey(0, code);
}

bool CellEditor::keyPressed(int qtKey, const QString &text)
{
    if (!isActive())
        return false;
    // Keys with a kit code come first, because Return, Tab or Backspace may carry control
    // characters as text, which the printable test below would refuse.
    if (kitKeyCode(qtKey) != 0)
        return pressKey(qtKey);
    // Control characters come with keys of their own, or are shortcuts.
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    return typeText(text);
}

bool CellEditor::commitFormula(const QString &text)
{
    if (!isActive())
        return false;
    // The office takes the content set whole only outside of the cell's own editing, which
    // Cancel ends, dropping what was typed there; both run at once, before the keys that the
    // office takes in its own loop, so Enter comes after the content.
    QJsonObject value;
    // Builds {"StringName":{"type":"string","value":"=A1*2"}}; going through QJsonObject escapes
    // quotes within a formula.
    value.insert(QStringLiteral("type"), QStringLiteral("string"));
    value.insert(QStringLiteral("value"), text);
    QJsonObject arguments;
    arguments.insert(QStringLiteral("StringName"), value);
    DocumentSession *session = m_view->session();
    // Each step runs only if the one before was accepted, so Enter is not sent when the content
    // could not be set.
    return session->postUnoCommand(".uno:Cancel")
            && session->postUnoCommand(".uno:EnterString",
                                       QJsonDocument(arguments).toJson(QJsonDocument::Compact))
            && session->postKey(0, KitKey::Return);
}

void CellEditor::onKitCallback(int type, const QByteArray &payload)
{
    switch (type) {
    case LOK_CALLBACK_CELL_CURSOR: {
        // While the cell's text is edited in place the kit says "EMPTY": the frame stays on
        // the cell being edited.
        const CellCursor cursor = parseCellCursor(payload);
        if (!cursor.isValid())
            return;
        // A resized column changes the area but not the place, and then only the rectangle is
        // reported. After forgetCell() the place is -1, so the first valid cursor counts as moved.
        const bool moved = cursor.column != m_cursor.column || cursor.row != m_cursor.row;
        m_cursor = cursor;
        if (moved)
            emit cellChanged();
        emit cellRectangleChanged();
        break;
    }
    case LOK_CALLBACK_CELL_ADDRESS: {
        const QString address = QString::fromUtf8(payload).trimmed();
        if (address != m_address) {
            m_address = address;
            emit addressChanged();
        }
        break;
    }
    case LOK_CALLBACK_CELL_FORMULA: {
        // Unlike the address, the content is not trimmed: its spaces belong to the cell.
        const QString formula = QString::fromUtf8(payload);
        if (formula != m_formula) {
            m_formula = formula;
            emit formulaChanged();
        }
        break;
    }
    default:
        break;
    }
}

// Clears all the values before the first signal, so no handler sees the old address beside an
// empty cell. The wish to edit is left alone and holds for the next document or sheet.
void CellEditor::forgetCell()
{
    const bool had = m_cursor.isValid();
    m_cursor = CellCursor();
    m_address.clear();
    m_formula.clear();
    if (had) {
        emit cellChanged();
        emit cellRectangleChanged();
    }
    emit addressChanged();
    emit formulaChanged();
}

} // namespace Viewer
