// Texts of a document row: its size and its last-read time relative to now.

// "10.7 kB" in the decimal sign and digits of the locale given; the unit words are the catalogue's.
function size(bytes, locale) {
    function inUnits(unit) {
        return Number(bytes / unit).toLocaleString(locale, "f", 1)
    }
    if (bytes < 1024)
        return qsTrId("mirelle-la-size_bytes").arg(Number(bytes).toLocaleString(locale, "f", 0))
    if (bytes < 1024 * 1024)
        return qsTrId("mirelle-la-size_kb").arg(inUnits(1024))
    if (bytes < 1024 * 1024 * 1024)
        return qsTrId("mirelle-la-size_mb").arg(inUnits(1024 * 1024))
    return qsTrId("mirelle-la-size_gb").arg(inUnits(1024 * 1024 * 1024))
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
