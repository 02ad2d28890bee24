/*
 * Expands placeholder tokens in text, choosing either the path set (folders, user, computer) or
 * the date set (date, weekday, day of year, week numbers, time), plus extra tokens a caller adds.
 * Values come from an IPlaceholderSource: the program's own, or one installed with
 * SetPlaceholderSource. Each expansion is a single pass: tokens are matched case-insensitively at
 * '%', each value is computed at most once, and inserted text is never scanned again. The clock is
 * read once per expansion, so all date tokens of one text agree. Helpers also cut a path before
 * its first placeholder folder and compute ISO-style week numbers.
 */
#include "tasks/Placeholders.h"

#include "foundation/DateUtils.h"
#include "foundation/NumberText.h"
#include "foundation/WinServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <langinfo.h>
#include <locale.h>
#include <mutex>

namespace {

// Lowers ASCII only, so matching does not depend on the locale. Only the text is lowered, so
// tokens must already be written in lower case.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True only when the whole token fits inside the text from pos onwards.
bool TokenAt(const std::string& text, size_t pos, const char* token)
{
    size_t i = 0;
    for (; token[i] != '\0'; ++i) {
        if (pos + i >= text.size() || AsciiLower(text[pos + i]) != token[i]) {
            return false;
        }
    }
    return true;
}

std::string WithoutTrailingDelimiter(std::string folder)
{
    if (!folder.empty() && folder.back() == '\\') {
        folder.pop_back();
    }
    return folder;
}

std::string TwoDigits(int value)
{
    return ZeroPaddedInt(2, value);
}

class TProgramPlaceholderSource : public IPlaceholderSource
{
public:
    double Now() override { return ::Now(); }

    std::string ShortDayName(int isoWeekday) override
    {
        // The locale is created once, from the environment. isoWeekday % 7 maps Sunday (7) to
        // ABDAY_1 and Monday (1) to ABDAY_2.
        static const locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
        // Without that locale, English names are used: isoWeekday 1 gives "Mon", and 7 gives
        // "Sun".
        if (locale == static_cast<locale_t>(nullptr)) {
            static const char* const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
            return names[(isoWeekday - 1) % 7];
        }
        // ABDAY_1 is Sunday.
        return nl_langinfo_l(static_cast<nl_item>(ABDAY_1 + isoWeekday % 7), locale);
    }

    std::string PathValue(int index) override
    {
        // The program folder is read under the lock because SetProgramDir may change it; every
        // other value is fetched fresh on each call.
        if (index == PhProgramPath) {
            std::lock_guard lock(mutex);
            return programDir;
        }
        switch (index) {
        case PhPersonal:
            return GetSpecialFolder(CSIDL_PERSONAL);
        case PhAppData:
            return GetSpecialFolder(CSIDL_APPDATA);
        case PhProfile: {
            const std::string profile = GetProfileDir();
            // An empty profile folder falls back to the Windows folder.
            return profile.empty() ? GetWindowsDir() : profile;
        }
        case PhUser:
            return GetCurrentUserName();
        case PhComputer:
            return GetLocalComputerName();
        case PhDesktop:
            return GetSpecialFolder(CSIDL_DESKTOP);
        case PhFavorites:
            return GetSpecialFolder(CSIDL_FAVORITES);
        case PhProgramFiles:
            return GetSpecialFolder(CSIDL_PROGRAM_FILES);
        default:
            return {};
        }
    }

    void SetProgramDir(const std::string& dir)
    {
        std::lock_guard lock(mutex);
        programDir = dir;
    }

private:
    std::mutex mutex;
    std::string programDir;
};

TProgramPlaceholderSource& ProgramSource()
{
    static TProgramPlaceholderSource source;
    return source;
}

// Null means the program's own source is used. The pointer is read and written without a lock.
IPlaceholderSource* currentSource = nullptr;

// The values of one expansion; each is computed when first needed.
class TValues
{
public:
    TValues(bool paths, IPlaceholderSource& from) : pathSet(paths), source(from) {}

    // pathSet decides whether the same index means a path value or a date value.
    std::string Value(int index) { return pathSet ? PathValue(index) : DateValue(index); }

private:
    std::string PathValue(int index)
    {
        const std::string value = source.PathValue(index);
        // Folders lose one trailing backslash, so "C:\Users\ann\" becomes "C:\Users\ann" and
        // "%token%\sub" does not double it. User and computer names are left exactly as they come.
        return (index == PhUser || index == PhComputer) ? value : WithoutTrailingDelimiter(value);
    }

    std::string DateValue(int index)
    {
        // The clock is read on first use only, so a date token and a time token in the same text
        // use one instant.
        if (!haveNow) {
            now = source.Now();
            haveNow = true;
        }
        int y = 0;
        int m = 0;
        int d = 0;
        DecodeDate(now, y, m, d);
        switch (index) {
        // Index 0 gives year-month-day as four, two and two digits joined by '-'.
        case 0:
            return ZeroPaddedInt(4, y) + "-" + TwoDigits(m) + "-" + TwoDigits(d);
        case 1:
            return source.ShortDayName(DayOfTheWeek(now));
        case 2:
            return ZeroPaddedInt(3, DayOfYear(now));
        case 3:
            return TwoDigits(IsoWeekOfYear(now));
        case 4:
            return TwoDigits(d);
        case 5:
            return std::to_string(WeekOfMonth(now));
        case 6:
            return TwoDigits(m);
        case 7:
            return ZeroPaddedInt(4, y);
        default: {
            // Time as hhmm from the fraction of the day. The 1e-6 keeps a whole minute from
            // rounding down; for example, 0.75 gives 1080 minutes, which is "1800".
            const int minutes = static_cast<int>((now - std::floor(now)) * 1440.0 + 1e-6);
            return TwoDigits(minutes / 60 % 24) + TwoDigits(minutes % 60);
        }
        }
    }

    bool pathSet;
    IPlaceholderSource& source;
    bool haveNow = false;
    double now = 0;
};

} // namespace

void SetPlaceholderSource(IPlaceholderSource* source)
{
    // The source is not owned; it must stay alive until replaced or reset with null.
    currentSource = source;
}

IPlaceholderSource& PlaceholderSource()
{
    return currentSource != nullptr ? *currentSource : ProgramSource();
}

void SetPlaceholderProgramDir(const std::string& dir)
{
    ProgramSource().SetProgramDir(dir);
}

std::string ExpandPlaceholders(bool pathSet, const std::string& text)
{
    return ExpandPlaceholders(pathSet, text, PlaceholderSource());
}

namespace {

// One pass over text: at each "%" the first token that begins there (ignoring case) is
// replaced by its value, computed once; nothing inserted is looked at again.
std::optional<std::string> ExpandTokens(const std::string& text, const std::vector<const char*>& tokens,
                                        const std::function<std::optional<std::string>(size_t index)>& valueOf)
{
    // Text without '%' comes back unchanged, and no value is computed.
    if (text.find('%') == std::string::npos) {
        return text;
    }
    std::vector<std::optional<std::string>> values(tokens.size());
    std::string result;
    size_t pos = 0;
    while (pos < text.size()) {
        // Tokens are tried in order and the first match wins, so an earlier token that is a prefix
        // of a later one hides it at that place.
        const auto found =
            text[pos] != '%' ? tokens.end() : std::find_if(tokens.begin(), tokens.end(), [&](const char* token) {
                return TokenAt(text, pos, token);
            });
        if (found == tokens.end()) {
            result += text[pos++];
            continue;
        }
        const auto index = static_cast<size_t>(found - tokens.begin());
        // A value is computed only once per expansion. If any value is missing, the whole
        // expansion fails, even after earlier tokens were filled in.
        if (!values[index]) {
            values[index] = valueOf(index);
            if (!values[index]) {
                return std::nullopt;
            }
        }
        result += *values[index];
        // Skips the token in the source text, so an inserted value is never rescanned. A '%' that
        // starts no token is copied literally.
        pos += std::char_traits<char>::length(*found);
    }
    return result;
}

} // namespace

std::string ExpandPlaceholders(bool pathSet, const std::string& text, IPlaceholderSource& source)
{
    // Without extra tokens no value can be missing; value_or keeps the text as given otherwise.
    return ExpandPlaceholders(pathSet, text, {}, source).value_or(text);
}

std::optional<std::string> ExpandPlaceholders(bool pathSet, const std::string& text,
                                              const std::vector<TExtraPlaceholder>& extra)
{
    return ExpandPlaceholders(pathSet, text, extra, PlaceholderSource());
}

std::optional<std::string> ExpandPlaceholders(bool pathSet, const std::string& text,
                                              const std::vector<TExtraPlaceholder>& extra, IPlaceholderSource& source)
{
    const auto& set = pathSet ? PathPlaceholders : DatePlaceholders;
    // Extra tokens are appended after the built-in set, so a built-in token matching at the same
    // place wins. An index below set.size() maps to a built-in value, and the rest map to the
    // extras.
    std::vector<const char*> tokens(set.begin(), set.end());
    for (const TExtraPlaceholder& placeholder : extra) {
        tokens.push_back(placeholder.Token);
    }
    TValues compute(pathSet, source);
    return ExpandTokens(text, tokens, [&](size_t index) -> std::optional<std::string> {
        if (index < set.size()) {
            return compute.Value(static_cast<int>(index));
        }
        return extra[index - set.size()].Value();
    });
}

std::string StripPlaceholderDirs(const std::string& path)
{
    // Keeps components up to the first that contains '%': "C:\data\%x%\y" gives "C:\data". Looping
    // while start <= size keeps a trailing backslash, so "a\b\" stays "a\b\".
    if (path.find('%') == std::string::npos) {
        return path;
    }
    std::string result;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string component = path.substr(start, end - start);
        if (component.find('%') != std::string::npos) {
            break;
        }
        if (start > 0) {
            result += '\\';
        }
        result += component;
        start = end + 1;
    }
    return result;
}

int DayOfYear(double date)
{
    int y = 0;
    int m = 0;
    int d = 0;
    DecodeDate(date, y, m, d);
    // floor drops the time of day, so the first day of January gives 1.
    return static_cast<int>(std::floor(date) - EncodeDate(y, 1, 1)) + 1;
}

namespace {

// Day count of the Thursday of the Monday-based week that holds the date.
double ThursdayOfWeek(double date)
{
    // DayOfTheWeek gives ISO weekdays, Monday being 1. Sunday (7) therefore goes back three days,
    // and Monday forward three.
    return std::floor(date) + 4 - DayOfTheWeek(date);
}

} // namespace

// An early January date whose Thursday falls in the previous year takes that year's last week
// number. A Thursday on day 4 gives week 1, and on day 8 gives week 2.
int IsoWeekOfYear(double date)
{
    // The week belongs to the year of its Thursday.
    return (DayOfYear(ThursdayOfWeek(date)) - 1) / 7 + 1;
}

int WeekOfMonth(double date)
{
    // The week belongs to the month of its Thursday.
    int y = 0;
    int m = 0;
    int d = 0;
    DecodeDate(ThursdayOfWeek(date), y, m, d);
    // A Thursday on days 1 to 7 gives week 1, and on days 29 to 31 gives week 5. The last days of
    // a month can belong to week 1 of the next.
    return (d - 1) / 7 + 1;
}
