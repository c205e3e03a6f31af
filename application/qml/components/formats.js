// Texts of a document row: its size, its last-read time relative to now and its kind.

function size(bytes) {
    if (bytes < 1024)
        return qsTrId("mirelle-la-size_bytes").arg(bytes)
    if (bytes < 1024 * 1024)
        return qsTrId("mirelle-la-size_kb").arg((bytes / 1024).toFixed(1))
    if (bytes < 1024 * 1024 * 1024)
        return qsTrId("mirelle-la-size_mb").arg((bytes / (1024 * 1024)).toFixed(1))
    return qsTrId("mirelle-la-size_gb").arg((bytes / (1024 * 1024 * 1024)).toFixed(1))
}

// The locale's short time without seconds: a row needs the minute at most.
function shortTime(when, locale) {
    var format = locale.timeFormat(Locale.ShortFormat).replace(/[:.]?s+/g, "").trim()
    return when.toLocaleTimeString(locale, format)
}

// "Today 14:05", "Yesterday", "12 Dec", "12 Dec 2024": calendar days in local time, so a
// time just before midnight is yesterday a minute later. Times ahead of now (a clock set
// wrong, a copied file) show their date. Month names come from the locale, the order of
// day, month and year from the catalogue.
function lastRead(when, now, locale) {
    if (!(when instanceof Date) || isNaN(when.getTime()))
        return ""
    var day = new Date(when.getFullYear(), when.getMonth(), when.getDate())
    var today = new Date(now.getFullYear(), now.getMonth(), now.getDate())
    // Rounded: a day with a daylight-saving change is an hour shorter or longer.
    var daysAgo = Math.round((today.getTime() - day.getTime()) / 86400000)
    if (daysAgo === 0)
        return qsTrId("mirelle-la-read_today").arg(shortTime(when, locale))
    if (daysAgo === 1)
        return qsTrId("mirelle-la-read_yesterday")
    if (when.getFullYear() === now.getFullYear())
        return when.toLocaleDateString(locale, qsTrId("mirelle-la-read_day_month"))
    return when.toLocaleDateString(locale, qsTrId("mirelle-la-read_day_month_year"))
}

// The family of a MIME type that the list's class table leaves unknown: templates, flat XML,
// drawings and older office formats, told by their names. "" when none fits.
var families = [
    [/^application\/vnd\.oasis\.opendocument\.graphics/, "drawing"],
    [/^application\/vnd\.oasis\.opendocument\.text|^application\/msword|^application\/x-mswrite$|^application\/vnd\.ms-works$/, "text"],
    [/^application\/vnd\.oasis\.opendocument\.spreadsheet|^application\/vnd\.ms-excel|^application\/x-kspread$/, "sheet"],
    [/^application\/vnd\.oasis\.opendocument\.presentation|^application\/vnd\.ms-powerpoint|^application\/x-kpresenter$/, "slides"]
]

function family(mimeType) {
    for (var i = 0; i < families.length; ++i) {
        if (families[i][0].test(mimeType))
            return families[i][1]
    }
    return ""
}
