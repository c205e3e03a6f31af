/*
 * Recognises one JSON dialog payload, the opening message of the text import dialog, and answers
 * it with an OK response; any other payload gets false and nothing is sent.
 */
#include "kitloaddialogs.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QtDebug>

bool KitLoadDialogs::answer(lok::Office *office, const char *payload)
{
    // Only the first message of a dialog describes it whole; the later ones carry an action.
    const QJsonObject dialog = QJsonDocument::fromJson(QByteArray(payload)).object();
    if (dialog.value(QLatin1String("jsontype")).toString() != QLatin1String("dialog")
        || dialog.value(QLatin1String("dialogid")).toString()
                != QLatin1String("TextImportCsvDialog")
        || dialog.contains(QLatin1String("action")))
        return false;
    const QJsonValue window = dialog.value(QLatin1String("id"));
    // JSON numbers are held as doubles, so this accepts any number and turns down a missing id,
    // which reads as undefined.
    if (!window.isDouble()) {
        qWarning() << "The text import dialog came without its window:" << window;
        return false;
    }
    // The response goes to the window named by the payload's own id.
    office->sendDialogEvent(static_cast<unsigned long long>(window.toDouble()),
                            R"({"id":"__DIALOG__","cmd":"response","type":"dialog","data":"1"})");
    return true;
}
