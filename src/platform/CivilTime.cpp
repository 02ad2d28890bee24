/*
 * Fills a std::tm from calendar values; tm_isdst -1 leaves daylight saving time for mktime to
 * determine.
 */
#include "platform/CivilTime.h"

namespace Platform {

std::tm CivilFields(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return fields;
}

} // namespace Platform
