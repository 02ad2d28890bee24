/*
 * Turns the text of FTP folder listings into TFtpListItem entries, and converts between the FTP
 * "YYYYMMDDHHMMSS" time form and Unix seconds. ParseListing splits a reply into lines and hands
 * each to ParseMlsdLine for machine listings, or to ParseListLine, which sends lines starting with
 * a digit to the DOS parser and all others to the Unix parser. A line that a parser refuses yields
 * no entry, so totals, headers and unreadable lines simply drop out. Every date goes through
 * CivilToUnix, which checks the field ranges and reads the fields as UTC through timegm.
 */
#include "platform/FtpListing.h"

#include "platform/CivilTime.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace {

std::string Lower(std::string text)
{
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // which is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool AllDigits(const std::string& text)
{
    // An empty field is not a number here, so a missing size or day never passes as one.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Digits only, no overflow: listings come from the server and are not trusted.
int64_t Number(const std::string& text)
{
    // Gives -1 unless the whole text is one in-range number: "12a" and a 25-digit size both give
    // -1, because from_chars must end at the string's end without error.
    int64_t value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : -1;
}

// "." and "..", and names no command could address (a "/" or a line end inside) are no
// entries of this folder.
bool IsDotEntry(const std::string& name)
{
    // The explicit length of 4 puts the NUL into the search set; a plain literal would end at it.
    return name == "." || name == ".." || name.find_first_of(std::string("/\r\n\0", 4)) != std::string::npos;
}

bool CivilToUnix(int year, int month, int day, int hour, int minute, int second, int64_t& unixTime)
{
    // Only coarse ranges are checked here; second 60 admits a leap second.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60) {
        return false;
    }
    std::tm fields = Platform::CivilFields(year, month, day, hour, minute, second);
    unixTime = static_cast<int64_t>(timegm(&fields));
    return true;
}

int MonthFromName(const std::string& name)
{
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    // Compares the first three letters, ignoring case: "Jan" gives 1 and "DEC" gives 12; anything
    // else gives 0.
    const std::string lower = Lower(name.substr(0, 3));
    for (int i = 0; i < 12; ++i) {
        if (lower == months[i]) {
            return i + 1;
        }
    }
    return 0;
}

int YearOf(int64_t unixTime)
{
    const std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

// Skips `count` blank-separated fields and returns the position of the next one.
size_t SkipFields(const std::string& line, size_t pos, int count)
{
    // Example: SkipFields("a  b c", 0, 2) passes "a" and "b" and returns 5, the start of "c"; runs
    // of blanks count as one separator.
    for (int i = 0; i < count; ++i) {
        pos = line.find_first_not_of(' ', pos);
        if (pos == std::string::npos) {
            return pos;
        }
        pos = line.find(' ', pos);
        if (pos == std::string::npos) {
            return pos;
        }
    }
    return line.find_first_not_of(' ', pos);
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; in >> field;) {
        fields.push_back(field);
    }
    return fields;
}

// Unix form: perms links owner group size month day (time|year) name; some servers omit the group.
bool ParseUnixLine(const std::string& line, int64_t nowUnix, TFtpListItem& item)
{
    // line[0] exists because ParseListLine refuses empty lines; a "total 12" line fails here,
    // since 't' is no type letter.
    const char kind = line[0];
    if (std::string("-dlbcps").find(kind) == std::string::npos || line.size() < 10) {
        return false;
    }
    const std::vector<std::string> fields = Fields(line);
    // Find the month field: the first field after the permissions that names a month and is
    // followed by a day number; the size stands right before it.
    for (size_t m = 3; m + 3 < fields.size(); ++m) {
        const int month = MonthFromName(fields[m]);
        if (month == 0 || fields[m].size() != 3 || !AllDigits(fields[m + 1]) || !AllDigits(fields[m - 1])) {
            continue;
        }
        const int day = static_cast<int>(Number(fields[m + 1]));
        const std::string& when = fields[m + 2];
        int year = 0, hour = 0, minute = 0;
        if (when.find(':') != std::string::npos) {
            if (std::sscanf(when.c_str(), "%d:%d", &hour, &minute) != 2) {
                return false;
            }
            // No year: the most recent date that is not in the future (a day of slack for time zones).
            year = YearOf(nowUnix);
            int64_t candidate = 0;
            if (CivilToUnix(year, month, day, hour, minute, 0, candidate) && candidate > nowUnix + 86400) {
                --year;
            }
        } else if (AllDigits(when)) {
            year = static_cast<int>(Number(when));
        } else {
            return false;
        }
        // The name is taken from the raw line after m+3 fields rather than from Fields, so "a
        // b.txt" keeps its inner blank.
        const size_t namePos = SkipFields(line, 0, static_cast<int>(m + 3));
        if (namePos == std::string::npos) {
            return false;
        }
        std::string name = line.substr(namePos);
        if (kind == 'l') {
            // A link line "name -> target" keeps only the link's own name.
            const size_t arrow = name.find(" -> ");
            if (arrow != std::string::npos) {
                name.resize(arrow);
            }
        }
        if (name.empty() || IsDotEntry(name)) {
            return false;
        }
        item = TFtpListItem{};
        item.Name = name;
        item.IsDir = kind == 'd';
        item.Size = Number(fields[m - 1]);
        // An out-of-range date such as hour 25 still yields the entry, only with HasTime false.
        item.HasTime = CivilToUnix(year, month, day, hour, minute, 0, item.ModifiedUnix);
        return true;
    }
    return false;
}

// DOS form: MM-DD-YY[YY] hh:mm[AM|PM] (<DIR>|size) name
bool ParseDosLine(const std::string& line, TFtpListItem& item)
{
    int month = 0, day = 0, year = 0, hour = 0, minute = 0;
    char sep1 = 0, sep2 = 0;
    // Example: "01-31-20  02:30PM  <DIR>  name" reads month 1, day 31 and year 20; both separators
    // must match and be '-', '/' or '.'.
    if (std::sscanf(line.c_str(), "%d%c%d%c%d", &month, &sep1, &day, &sep2, &year) != 5 || sep1 != sep2 ||
        (sep1 != '-' && sep1 != '/' && sep1 != '.')) {
        return false;
    }
    const std::vector<std::string> fields = Fields(line);
    // "%d:%d" stops at the first letter, so "02:30PM" gives hour 2 and minute 30, and the suffix
    // is read below.
    if (fields.size() < 4 || std::sscanf(fields[1].c_str(), "%d:%d", &hour, &minute) != 2) {
        return false;
    }
    const size_t suffixPos = fields[1].find_first_not_of("0123456789:");
    const std::string suffix = suffixPos == std::string::npos ? std::string() : Lower(fields[1].substr(suffixPos));
    // Twelve-hour clock: "02:30PM" becomes 14:30, "12:15AM" becomes 0:15 and "12:10PM" stays
    // 12:10.
    if (suffix == "pm" && hour < 12) {
        hour += 12;
    } else if (suffix == "am" && hour == 12) {
        hour = 0;
    }
    if (year < 100) {
        // Two-digit years pivot at 70: 20 becomes 2020 and 85 becomes 1985.
        year += year < 70 ? 2000 : 1900;
    }
    // The name starts after the date, time and size or <DIR> fields, keeping any inner blanks.
    const size_t namePos = SkipFields(line, 0, 3);
    if (namePos == std::string::npos) {
        return false;
    }
    item = TFtpListItem{};
    item.Name = line.substr(namePos);
    if (item.Name.empty() || IsDotEntry(item.Name)) {
        return false;
    }
    if (Lower(fields[2]) == "<dir>") {
        item.IsDir = true;
    } else if (AllDigits(fields[2])) {
        item.Size = Number(fields[2]);
    } else {
        return false;
    }
    item.HasTime = CivilToUnix(year, month, day, hour, minute, 0, item.ModifiedUnix);
    return true;
}

} // namespace

bool ParseFtpTimeValue(const std::string& text, int64_t& unixTime)
{
    // find gives npos without a '.', and min then keeps the whole text; "20240131123045.5" keeps
    // "20240131123045".
    const std::string digits = text.substr(0, std::min<size_t>(text.find('.'), text.size()));
    if (digits.size() != 14 || !AllDigits(digits)) {
        return false;
    }
    auto part = [&](size_t pos, size_t len) { return static_cast<int>(Number(digits.substr(pos, len))); };
    // Example: "20240131123045" gives 2024, 01, 31, 12, 30, 45.
    return CivilToUnix(part(0, 4), part(4, 2), part(6, 2), part(8, 2), part(10, 2), part(12, 2), unixTime);
}

std::string FormatFtpTimeValue(int64_t unixTime)
{
    const std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    // Drops nothing but fractions: the output is the 14-digit form ParseFtpTimeValue reads back.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

bool SplitMlsxLine(const std::string& line, std::vector<TMlsxFact>& facts, std::string& name)
{
    // facts are "name=value;" pairs, then one blank, then the name (which may hold blanks and ';')
    const size_t blank = line.find(' ');
    // False when there is no blank, or nothing follows it to form a name.
    if (blank == std::string::npos || blank + 1 >= line.size()) {
        return false;
    }
    facts.clear();
    name = line.substr(blank + 1);
    std::istringstream parts(line.substr(0, blank));
    // Pieces without '=' are skipped, such as the empty one after a trailing ';'; fact names are
    // lower-cased, values kept as sent.
    for (std::string fact; std::getline(parts, fact, ';');) {
        const size_t eq = fact.find('=');
        if (eq != std::string::npos) {
            facts.push_back({Lower(fact.substr(0, eq)), fact.substr(eq + 1)});
        }
    }
    return true;
}

bool ParseMlsdLine(const std::string& line, TFtpListItem& item)
{
    std::vector<TMlsxFact> facts;
    item = TFtpListItem{};
    if (!SplitMlsxLine(line, facts, item.Name)) {
        return false;
    }
    bool typed = false;
    for (const auto& [key, value] : facts) {
        if (key == "type") {
            const std::string type = Lower(value);
            // The folder itself and its parent are no entries; every type other than "dir" counts
            // as a file.
            if (type == "cdir" || type == "pdir") {
                return false;
            }
            item.IsDir = type == "dir";
            typed = true;
        } else if (key == "size" && AllDigits(value)) {
            item.Size = Number(value);
        } else if (key == "modify") {
            item.HasTime = ParseFtpTimeValue(value, item.ModifiedUnix);
        } else if (key == "unique") {
            // Lower-cased so that unique values compare without regard to case.
            item.Unique = Lower(value);
        }
    }
    // A line without a type fact yields no entry.
    return typed && !IsDotEntry(item.Name);
}

bool ParseListLine(const std::string& line, int64_t nowUnix, TFtpListItem& item)
{
    if (line.empty()) {
        return false;
    }
    // DOS lines begin with the digits of a date, Unix lines with a type letter.
    if (std::isdigit(static_cast<unsigned char>(line[0]))) {
        return ParseDosLine(line, item);
    }
    return ParseUnixLine(line, nowUnix, item);
}

std::vector<TFtpListItem> ParseListing(const std::string& text, bool machineListing, int64_t nowUnix)
{
    std::vector<TFtpListItem> items;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline splits only at LF, so the CR of a CRLF line end is stripped here.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        TFtpListItem item;
        if (machineListing ? ParseMlsdLine(line, item) : ParseListLine(line, nowUnix, item)) {
            items.push_back(std::move(item));
        }
    }
    return items;
}
