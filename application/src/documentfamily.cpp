/*
 * Maps a document class, or failing that the beginning of a MIME type name, to a family name,
 * without keeping any state.
 */
#include "documentfamily.h"

#include "documentlistmodel.h"

namespace {

// The class table knows the common names; these are the kin it leaves unknown, told by the
// beginning of their MIME type names.
const struct
{
    // A prefix also covers longer names: "application/vnd.oasis.opendocument.text-template" counts
    // as "text".
    const char *prefix;
    const char *family;
} kin[] = {
        {"application/vnd.oasis.opendocument.graphics", "drawing"},
        {"application/vnd.oasis.opendocument.text", "text"},
        {"application/msword", "text"},
        {"application/x-mswrite", "text"},
        {"application/vnd.ms-works", "text"},
        {"application/vnd.oasis.opendocument.spreadsheet", "spreadsheet"},
        {"application/vnd.ms-excel", "spreadsheet"},
        {"application/x-kspread", "spreadsheet"},
        {"application/vnd.oasis.opendocument.presentation", "presentation"},
        {"application/vnd.ms-powerpoint", "presentation"},
        {"application/x-kpresenter", "presentation"},
};

} // namespace

QString DocumentFamily::of(int documentClass, const QString &mimeType)
{
    switch (documentClass) {
    case DocumentListModel::TextDocument:
        return QStringLiteral("text");
    case DocumentListModel::PlainTextDocument:
        return QStringLiteral("plaintext");
    case DocumentListModel::SpreadSheetDocument:
        return QStringLiteral("spreadsheet");
    case DocumentListModel::PresentationDocument:
        return QStringLiteral("presentation");
    case DocumentListModel::PDFDocument:
        return QStringLiteral("pdf");
    // Reached by UnknownDocument and by any integer outside the enum, since QML may pass any int.
    default:
        break;
    }
    // The first match wins, but no prefix in the table begins with another, so the order of
    // entries does not matter; a new, more specific prefix would have to precede the shorter one.
    // The comparison is case-sensitive.
    for (const auto &entry : kin) {
        if (mimeType.startsWith(QLatin1String(entry.prefix)))
            return QString::fromLatin1(entry.family);
    }
    // An empty MIME type matches no prefix and ends here too.
    return QStringLiteral("other");
}
