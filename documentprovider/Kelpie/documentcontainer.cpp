#include "documentcontainer.h"

#include <QFileInfo>
#include <QSet>

namespace {

enum Container { Zip = 1, Compound = 2, RichText = 4 };

// Which containers a file of each name may be. An encrypted Office Open XML file is a compound
// file holding the encrypted package. The older binary names also take a zip (an Office Open
// XML file saved under the old name) and Word's names rich text, which the word processors
// save under them; the office reads all of these by content.
int containersFor(const QString &suffix)
{
    static const QSet<QString> openDocument {
            QStringLiteral("odt"), QStringLiteral("ods"), QStringLiteral("odp"),
            QStringLiteral("odg"), QStringLiteral("odf"), QStringLiteral("odc"),
            QStringLiteral("odb"), QStringLiteral("odm"), QStringLiteral("ott"),
            QStringLiteral("ots"), QStringLiteral("otp"), QStringLiteral("otg"),
            QStringLiteral("oth"), QStringLiteral("sxw"), QStringLiteral("sxc"),
            QStringLiteral("sxi"), QStringLiteral("sxd"), QStringLiteral("stw"),
            QStringLiteral("stc"), QStringLiteral("sti"), QStringLiteral("std"),
    };
    static const QSet<QString> officeOpenXml {
            QStringLiteral("docx"), QStringLiteral("docm"), QStringLiteral("dotx"),
            QStringLiteral("dotm"), QStringLiteral("xlsx"), QStringLiteral("xlsm"),
            QStringLiteral("xlsb"), QStringLiteral("xltx"), QStringLiteral("xltm"),
            QStringLiteral("pptx"), QStringLiteral("pptm"), QStringLiteral("potx"),
            QStringLiteral("potm"), QStringLiteral("ppsx"), QStringLiteral("ppsm"),
            QStringLiteral("vsdx"),
    };
    static const QSet<QString> wordBinary {QStringLiteral("doc"), QStringLiteral("dot")};
    static const QSet<QString> otherBinary {
            QStringLiteral("xls"), QStringLiteral("xlt"), QStringLiteral("ppt"),
            QStringLiteral("pot"), QStringLiteral("pps"), QStringLiteral("vsd"),
    };
    if (openDocument.contains(suffix))
        return Zip;
    if (officeOpenXml.contains(suffix))
        return Zip | Compound;
    if (wordBinary.contains(suffix))
        return Compound | Zip | RichText;
    if (otherBinary.contains(suffix))
        return Compound | Zip;
    return 0;
}

const QByteArray zipEntry = QByteArrayLiteral("PK\x03\x04");
const QByteArray zipEnd = QByteArrayLiteral("PK\x05\x06");

int containersOf(const QByteArray &head)
{
    // A zip starts with its first entry's local header, or, holding no entry at all, with the
    // end of its central directory.
    if (head.startsWith(zipEntry) || head.startsWith(zipEnd))
        return Zip;
    if (head.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")))
        return Compound;
    if (head.startsWith(QByteArrayLiteral("{\\rtf")))
        return RichText;
    return 0;
}

} // namespace

bool DocumentContainer::contradictsName(const QString &fileName, const QByteArray &head)
{
    const int expected = containersFor(QFileInfo(fileName).suffix().toLower());
    if (!expected || head.isEmpty())
        return false;
    return !(containersOf(head) & expected);
}

bool DocumentContainer::cutShort(const QString &fileName, const QByteArray &head,
                                 const QByteArray &tail)
{
    // A zip is read from its end, where the central directory says what it holds.
    if (!(containersFor(QFileInfo(fileName).suffix().toLower()) & Zip)
        || !head.startsWith(zipEntry))
        return false;
    return !tail.contains(zipEnd);
}
