#include "viewerharness.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Viewer::DocumentView;

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(FIXTURES_DIR "/") + QLatin1String(name);
}

/*!
    A view on a copy of a fixture of its own (the office edits only a file that no one else
    holds), editing once open. The worker has ended, and its lock file gone, before the
    folder goes.
*/
struct Editing
{
    QTemporaryDir folder;
    std::unique_ptr<ViewerHarness> harness = std::make_unique<ViewerHarness>();
    DocumentView *view = harness->view();
    QString path;

    explicit Editing(const char *name)
        : path(folder.filePath(QLatin1String(name)))
    {
        QFile::copy(fixture(name), path);
    }

    ~Editing()
    {
        QSignalSpy ended(view, &DocumentView::workerEnded);
        view->close();
        if (ended.isEmpty())
            ended.wait(10000);
        harness.reset();
    }

    bool open(bool edit = true)
    {
        harness->open(path, QStringLiteral(KELPIE_PROGRAM));
        if (!QTest::qWaitFor([&] { return view->status() != DocumentView::Loading; }, 60000)
            || view->status() != DocumentView::Ready
            || !QTest::qWaitFor([&] { return view->isComplete(); }, 30000))
            return false;
        if (!edit)
            return true;
        // Editable once the kit has said how it opened the document.
        if (!QTest::qWaitFor([&] { return view->isEditable(); }, 20000))
            return false;
        view->setEditing(true);
        return view->isEditing();
    }

    // The document's text as the kit copies it.
    QString text()
    {
        return copied([this] { view->copyAll(); });
    }

    // The selected text as the kit copies it.
    QString selectedText()
    {
        return copied([this] { view->copySelection(); });
    }

    template<typename Copy>
    QString copied(Copy copy)
    {
        QSignalSpy done(view, &DocumentView::textCopied);
        copy();
        if (!done.wait(20000))
            return QStringLiteral("<nothing copied>");
        return QGuiApplication::clipboard()->text();
    }

    // Where the search finds \a text, in the item's coordinates.
    QRectF find(const QString &text)
    {
        QSignalSpy finished(view, &DocumentView::findFinished);
        view->findText(text);
        if (!finished.wait(20000) || !finished.first().value(0).toBool())
            return QRectF();
        return view->highlights().value(0).toRectF();
    }

    // Lets the kit take what was sent: the text that a copy then reads is all there.
    bool settled()
    {
        // The worker answers in order: once a copy is back, the keys before it were typed.
        return !text().startsWith(QLatin1Char('<'));
    }
};

// The first \a count lines of \a text.
QString firstLines(const QString &text, int count)
{
    return text.split(QLatin1Char('\n')).mid(0, count).join(QLatin1Char('\n'));
}

} // namespace

/*!
    Editing through the view on the real office worker: typing, keys, undo, taps, the cursor
    and the selection, slides, and what the kit reports of its commands.
*/
class TestViewerTyping : public QObject
{
    Q_OBJECT

private slots:
    // Typed at the start of the document, taken back by the kit's undo.
    void typedTextReachesTheDocumentAndUndoTakesItBack()
    {
        Editing run("text.odt");
        DocumentView *view = run.view;
        QVERIFY(run.open());
        QCOMPARE(view->isModified(), false);
        QCOMPARE(view->canUndo(), false);
        QTRY_VERIFY_WITH_TIMEOUT(!view->cursorRectangle().isEmpty(), 10000);
        const QRectF before = view->cursorRectangle();

        QSignalSpy modified(view, &DocumentView::modifiedChanged);
        // Beyond ASCII and beyond the basic plane, in halves as the kit takes UTF-16.
        QVERIFY(view->insertText(QString::fromUtf8("Grüße \xf0\x9f\x98\x80 typed ")));
        QVERIFY(view->pressKey(Qt::Key_Backspace));
        QTRY_VERIFY_WITH_TIMEOUT(view->isModified(), 10000);
        QVERIFY(!modified.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(view->canUndo(), 10000);
        QCOMPARE(view->canRedo(), false);
        // The cursor moved along the line with the text.
        QTRY_VERIFY_WITH_TIMEOUT(view->cursorRectangle().left() > before.left() + 20, 10000);
        QCOMPARE(view->cursorRectangle().top(), before.top());
        QCOMPARE(run.text(),
                 QString::fromUtf8("Grüße \xf0\x9f\x98\x80 typedKelpie fixture page 1\n"
                                   "Kelpie fixture page 2\nKelpie fixture page 3"));

        for (int i = 0; i < 30 && view->canUndo(); ++i) {
            view->undo();
            QVERIFY(run.settled());
        }
        QTRY_COMPARE_WITH_TIMEOUT(view->canUndo(), false, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(view->canRedo(), 10000);
        QCOMPARE(firstLines(run.text(), 1), QStringLiteral("Kelpie fixture page 1"));
        view->redo();
        QTRY_VERIFY_WITH_TIMEOUT(view->canUndo(), 10000);
        QVERIFY(run.text().startsWith(QLatin1Char('G')));
    }

    // "abc" typed at the start of the document, then the keys, then "X": each key does on
    // the real kit what it does on a keyboard.
    void keysEditAsOnAKeyboard_data()
    {
        QTest::addColumn<QVector<int>>("keys");
        QTest::addColumn<QString>("start");
        QTest::newRow("Backspace")
                << QVector<int> {Qt::Key_Backspace} << QStringLiteral("AbXKelpie fixture page 1");
        QTest::newRow("Left, Delete") << QVector<int> {Qt::Key_Left, Qt::Key_Left, Qt::Key_Delete}
                                      << QStringLiteral("AXcKelpie fixture page 1");
        QTest::newRow("Home") << QVector<int> {Qt::Key_Home}
                              << QStringLiteral("XAbcKelpie fixture page 1");
        QTest::newRow("End") << QVector<int> {Qt::Key_End}
                             << QStringLiteral("AbcKelpie fixture page 1X");
        QTest::newRow("Right") << QVector<int> {Qt::Key_Right}
                               << QStringLiteral("AbcKXelpie fixture page 1");
        QTest::newRow("Return") << QVector<int> {Qt::Key_Return}
                                << QStringLiteral("Abc\nXKelpie fixture page 1");
        QTest::newRow("Tab") << QVector<int> {Qt::Key_Tab}
                             << QStringLiteral("Abc\tXKelpie fixture page 1");
        QTest::newRow("Down, Home, Up")
                << QVector<int> {Qt::Key_Down, Qt::Key_Home, Qt::Key_Up}
                << QStringLiteral("XAbcKelpie fixture page 1\nKelpie fixture page 2");
    }

    void keysEditAsOnAKeyboard()
    {
        QFETCH(QVector<int>, keys);
        QFETCH(QString, start);
        Editing run("text.odt");
        QVERIFY(run.open());
        QVERIFY(run.view->insertText(QStringLiteral("Abc")));
        for (const int key : keys)
            QVERIFY(run.view->pressKey(key));
        QVERIFY(run.view->insertText(QStringLiteral("X")));
        const QString text = run.text();
        QVERIFY2(firstLines(text, start.count(QLatin1Char('\n')) + 1) == start, qPrintable(text));
    }

    // Hardware keys reach the document through the item's own key handling.
    void hardwareKeysType()
    {
        Editing run("text.odt");
        QVERIFY(run.open());
        run.view->forceActiveFocus();
        for (const char c : {'H', 'i', '+'})
            QTest::keyClick(run.harness->window(), c);
        QTest::keyClick(run.harness->window(), Qt::Key_Backspace);
        QTest::keyClick(run.harness->window(), Qt::Key_Return);
        QCOMPARE(firstLines(run.text(), 2), QStringLiteral("Hi\nKelpie fixture page 1"));
        // Not zoomed by "+" meanwhile.
        QCOMPARE(run.view->zoom(), 1.0);
    }

    // The input method's text: what it composes shows in the document as it goes and gives
    // way to what it commits, a correction of the word before the cursor included.
    void inputMethodTextIsTyped()
    {
        Editing run("text.odt");
        DocumentView *view = run.view;
        QVERIFY(run.open());
        view->forceActiveFocus();
        QTRY_VERIFY_WITH_TIMEOUT(!view->cursorRectangle().isEmpty(), 10000);
        QCOMPARE(view->inputMethodQuery(Qt::ImEnabled).toBool(), true);
        QCOMPARE(view->inputMethodQuery(Qt::ImCursorRectangle).toRectF(), view->cursorRectangle());

        auto send = [view](const QString &preedit, const QString &commit, int replaceStart = 0,
                           int replaceLength = 0) {
            QInputMethodEvent event(preedit, {});
            event.setCommitString(commit, replaceStart, replaceLength);
            QCoreApplication::sendEvent(view, &event);
        };
        // What is composed stands in the document: the cursor goes along with it.
        const qreal start = view->cursorRectangle().left();
        send(QStringLiteral("He"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(view->cursorRectangle().left() > start + 4, 10000);
        const qreal two = view->cursorRectangle().left();
        send(QStringLiteral("Hel"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(view->cursorRectangle().left() > two + 1, 10000);
        // Committed, and the last word corrected: "Helo " becomes "Hello ".
        send(QString(), QStringLiteral("Helo "));
        send(QString(), QStringLiteral("Hello "), -5, 5);
        QCOMPARE(firstLines(run.text(), 1), QStringLiteral("Hello Kelpie fixture page 1"));

        view->setEditing(false);
        QCOMPARE(view->inputMethodQuery(Qt::ImEnabled).toBool(), false);
        QVERIFY(!view->flags().testFlag(QQuickItem::ItemAcceptsInputMethod));
    }

    // The on-screen keyboard types into a sheet's cell as into text: a tap selects the cell,
    // the committed text goes into it, Enter keeps it there.
    void inputMethodTextGoesIntoACell()
    {
        Editing run("budget.ods");
        DocumentView *view = run.view;
        QVERIFY(run.open());
        const Viewer::SheetGeometry geometry = view->sheetGeometry();
        QVERIFY(geometry.isValid());
        // Column G, row 8: beyond the used cells.
        const QPointF cell((geometry.twipsEdge(Viewer::SheetGeometry::Columns, 6)
                            + geometry.twipsEdge(Viewer::SheetGeometry::Columns, 7))
                                   / 2.0,
                           (geometry.twipsEdge(Viewer::SheetGeometry::Rows, 7)
                            + geometry.twipsEdge(Viewer::SheetGeometry::Rows, 8))
                                   / 2.0);
        view->forceActiveFocus();
        view->tap(view->pointAt(cell));
        QVERIFY(run.settled());
        QCOMPARE(view->inputMethodQuery(Qt::ImEnabled).toBool(), true);
        QInputMethodEvent event(QString(), {});
        event.setCommitString(QStringLiteral("Keyed"));
        QCoreApplication::sendEvent(view, &event);
        QVERIFY(view->pressKey(Qt::Key_Return));
        QTRY_VERIFY_WITH_TIMEOUT(view->isModified(), 10000);
        const QStringList rows = run.text().split(QLatin1Char('\n'));
        QVERIFY2(rows.size() >= 8, qPrintable(rows.join(QLatin1Char('|'))));
        QCOMPARE(rows.at(7).split(QLatin1Char('\t')).value(6), QStringLiteral("Keyed"));
    }

    // Lines typed past the bottom of the screen scroll the page along with the cursor.
    void theCursorStaysInViewWhileTyping()
    {
        Editing run("text.odt");
        DocumentView *view = run.view;
        QVERIFY(run.open());
        QCOMPARE(view->contentY(), 0.0);
        for (int i = 0; i < 60; ++i)
            QVERIFY(view->pressKey(Qt::Key_Return));
        QVERIFY(view->insertText(QStringLiteral("Far down")));
        const QRectF screen(0, 0, view->width(), view->height());
        // Sixty lines down the cursor is past the first screen; the page followed it.
        QTRY_VERIFY_WITH_TIMEOUT(view->contentY() > 50 && screen.contains(view->cursorRectangle()),
                                 20000);
        QCOMPARE(firstLines(run.text(), 62).split(QLatin1Char('\n')).value(60),
                 QStringLiteral("Far downKelpie fixture page 1"));
    }

    // A tap in the text places the cursor there: what is typed next lands at that point.
    void aTapPlacesTheCursor()
    {
        Editing run("text.odt");
        QVERIFY(run.open());
        const QRectF hit = run.find(QStringLiteral("page 2"));
        QVERIFY(!hit.isEmpty());
        QTest::mouseClick(run.harness->window(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(qRound(hit.left() + 1), qRound(hit.center().y())));
        QTRY_VERIFY_WITH_TIMEOUT(!run.view->hasSelection(), 10000);
        QVERIFY(run.view->insertText(QStringLiteral("Q")));
        QCOMPARE(firstLines(run.text(), 2),
                 QStringLiteral("Kelpie fixture page 1\nKelpie fixture Qpage 2"));
    }

    // A double tap and a long press select the word under the finger; the handle at its end
    // stretches it; cut takes it out.
    void aWordIsSelectedAndTheSelectionMoves_data()
    {
        QTest::addColumn<bool>("longPress");
        QTest::newRow("double tap") << false;
        QTest::newRow("long press") << true;
    }

    void aWordIsSelectedAndTheSelectionMoves()
    {
        QFETCH(bool, longPress);
        Editing run("text.odt");
        DocumentView *view = run.view;
        QVERIFY(run.open());
        const QRectF word = run.find(QStringLiteral("fixture"));
        const QRectF next = run.find(QStringLiteral("page"));
        QVERIFY(!word.isEmpty() && !next.isEmpty());
        QCOMPARE(next.top(), word.top());
        // A plain tap first: the search's own selection goes.
        view->tap(QPointF(next.right() + 20, next.center().y()));
        QTRY_VERIFY_WITH_TIMEOUT(!view->hasSelection(), 10000);

        QQuickWindow *window = run.harness->window();
        const QPoint at = word.center().toPoint();
        if (longPress) {
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
            QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 300);
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
        } else {
            QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
        }
        QTRY_VERIFY_WITH_TIMEOUT(view->hasSelection(), 10000);
        QCOMPARE(run.selectedText(), QStringLiteral("fixture"));
        // The two ends of the selection, for the handles, along the word.
        const QRectF start = view->selectionStartRectangle();
        const QRectF end = view->selectionEndRectangle();
        QVERIFY2(qAbs(start.left() - word.left()) < 4, qPrintable(QString::number(start.left())));
        QVERIFY2(qAbs(end.left() - word.right()) < 4, qPrintable(QString::number(end.left())));
        QCOMPARE(view->zoom(), 1.0);

        view->moveSelectionEnd(QPointF(next.right() - 1, next.center().y()));
        QTRY_VERIFY_WITH_TIMEOUT(view->selectionEndRectangle().left() > next.center().x(), 10000);
        QCOMPARE(run.selectedText(), QStringLiteral("fixture page"));

        QCOMPARE(run.copied([view] { view->cutSelection(); }), QStringLiteral("fixture page"));
        QCOMPARE(firstLines(run.text(), 1), QStringLiteral("Kelpie  1"));
    }

    // The system's clipboard is what the menu's Paste and Ctrl+V insert, and what Ctrl+C
    // fills: several lines, beyond ASCII.
    void pasteAndTheClipboardKeys()
    {
        Editing run("text.odt");
        DocumentView *view = run.view;
        QVERIFY(run.open());
        QGuiApplication::clipboard()->setText(QStringLiteral("Grüße\nzwei "));
        view->paste();
        QCOMPARE(firstLines(run.text(), 2), QStringLiteral("Grüße\nzwei Kelpie fixture page 1"));

        const QRectF word = run.find(QStringLiteral("zwei"));
        QVERIFY(view->doubleTap(word.center()));
        QTRY_VERIFY_WITH_TIMEOUT(view->hasSelection(), 10000);
        view->forceActiveFocus();
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(run.harness->window(), Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("zwei"),
                                  10000);
        QTest::keyClick(run.harness->window(), Qt::Key_End);
        QTest::keyClick(run.harness->window(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(firstLines(run.text(), 2),
                 QStringLiteral("Grüße\nzwei Kelpie fixture page 1zwei"));
    }

    // The cursor blinks where the kit has it, the selection shows in the accent's blue.
    void cursorAndSelectionAreDrawn()
    {
        Editing run("text.odt");
        DocumentView *view = run.view;
        QVERIFY(run.open());
        QTRY_VERIFY_WITH_TIMEOUT(!view->cursorRectangle().isEmpty(), 10000);
        const QRect cursor = view->cursorRectangle().toAlignedRect();
        int shown = 0;
        int hidden = 0;
        for (int i = 0; i < 12; ++i) {
            const QImage frame = run.harness->grab();
            const QImage strip = frame.copy(cursor.adjusted(0, 2, 0, -2));
            (inkIn(strip) >= strip.height() ? shown : hidden) += 1;
            QTest::qWait(150);
        }
        QVERIFY2(shown > 0 && hidden > 0,
                 qPrintable(QStringLiteral("shown %1, hidden %2").arg(shown).arg(hidden)));

        const QRectF word = run.find(QStringLiteral("fixture"));
        QVERIFY(view->doubleTap(word.center()));
        QTRY_VERIFY_WITH_TIMEOUT(view->hasSelection(), 10000);
        // Paper under the selection, away from the letters: a light blue.
        const QImage frame = run.harness->grab();
        const QColor under = frame.pixelColor(
                QPoint(qRound(word.center().x()), qRound(word.top() + 1)));
        QVERIFY2(under.blue() > under.red() + 20, qPrintable(under.name()));
    }

    void formatButtonsFollowTheKit()
    {
        Editing run("text.odt");
        DocumentView *view = run.view;
        QVERIFY(run.open());
        QCOMPARE(view->isBold(), false);
        QSignalSpy format(view, &DocumentView::formatChanged);
        view->toggleBold();
        QTRY_VERIFY_WITH_TIMEOUT(view->isBold(), 10000);
        view->toggleItalic();
        QTRY_VERIFY_WITH_TIMEOUT(view->isItalic(), 10000);
        view->toggleUnderline();
        QTRY_VERIFY_WITH_TIMEOUT(view->isUnderline(), 10000);
        view->toggleBold();
        QTRY_VERIFY_WITH_TIMEOUT(!view->isBold(), 10000);
        QVERIFY(view->isItalic());
        QVERIFY(format.size() >= 4);
    }

    // A double tap in the title of a slide edits it: the word there is selected and what is
    // typed replaces it; undo brings the title back.
    void aSlidesTextBoxIsEditedAfterADoubleTap()
    {
        Editing run("slides.odp");
        DocumentView *view = run.view;
        QVERIFY(run.open());
        const QRectF title = run.find(QStringLiteral("slide 1"));
        QVERIFY(!title.isEmpty());
        const QRectF word(title.left(), title.top(), title.width() * 0.6, title.height());
        // A tap beside the title ends the search's selection in it.
        view->tap(QPointF(title.center().x(), title.bottom() + title.height() * 3));
        QTRY_VERIFY_WITH_TIMEOUT(!view->hasSelection(), 10000);
        QTest::mouseDClick(run.harness->window(), Qt::LeftButton, Qt::NoModifier,
                           word.center().toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(view->hasSelection(), 10000);
        QCOMPARE(run.selectedText(), QStringLiteral("slide"));
        QVERIFY(view->insertText(QStringLiteral("Typed")));
        QTRY_VERIFY_WITH_TIMEOUT(view->isModified() && view->canUndo(), 10000);
        // A select-all in a text box being edited takes its text.
        QCOMPARE(run.text(), QStringLiteral("Kelpie fixture Typed 1"));
        for (int i = 0; i < 10 && view->canUndo(); ++i) {
            view->undo();
            QVERIFY(run.settled());
        }
        QCOMPARE(run.text(), QStringLiteral("Kelpie fixture slide 1"));
    }

    // A PDF is never edited; a document is only once editing is on: until then no key
    // reaches it.
    void onlyEditingTakesInput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("editable");
        QTest::newRow("text") << QStringLiteral("text.odt") << true;
        QTest::newRow("pdf") << QStringLiteral("three-pages.pdf") << false;
    }

    void onlyEditingTakesInput()
    {
        QFETCH(QString, name);
        QFETCH(bool, editable);
        Editing run(name.toUtf8().constData());
        DocumentView *view = run.view;
        QVERIFY(run.open(false));
        if (editable)
            QTRY_VERIFY_WITH_TIMEOUT(view->isEditable(), 20000);
        QCOMPARE(view->isEditable(), editable);
        QVERIFY(!view->insertText(QStringLiteral("no")));
        QVERIFY(!view->pressKey(Qt::Key_Backspace));
        QVERIFY(!view->doubleTap(QPointF(100, 100)));
        view->setEditing(true);
        QCOMPARE(view->isEditing(), editable);
        if (editable)
            QCOMPARE(firstLines(run.text(), 1), QStringLiteral("Kelpie fixture page 1"));
    }

    // The worker gone, the document is no longer edited.
    void editingEndsWithTheDocument()
    {
        Editing run("text.odt");
        QVERIFY(run.open());
        QSignalSpy editing(run.view, &DocumentView::editingChanged);
        run.view->close();
        QCOMPARE(run.view->isEditing(), false);
        QCOMPARE(run.view->isEditable(), false);
        QCOMPARE(editing.size(), 1);
    }
};

int main(int argc, char **argv)
{
    enterVirtualDisplay(argc, argv);
    QGuiApplication app(argc, argv);
    TestViewerTyping test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_viewer_typing.moc"
