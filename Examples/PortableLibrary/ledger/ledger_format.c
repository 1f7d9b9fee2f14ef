/* Text for people: dates, amounts and whole entries. */
#include "ledger.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Writes dates, amounts and entries with snprintf, which cuts the text to the buffer but returns
   its whole length. Dates are in UTC, and a time gmtime_r cannot convert is printed as a number.
   An entry is assembled from a date and an amount formatted into local buffers. */
int ledger_format_date(time_t when, char *buffer, size_t size)
{
    struct tm parts;

    if (gmtime_r(&when, &parts) == NULL)
        return snprintf(buffer, size, "(time %" PRId64 ")", (int64_t)when);
    return snprintf(buffer, size, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                    parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

int ledger_format_amount(int64_t cents, char *buffer, size_t size)
{
    /* Negating as unsigned also works for INT64_MIN. The sign is printed separately, so -5 becomes
       "-0.05". */
    uint64_t magnitude = cents < 0 ? 0 - (uint64_t)cents : (uint64_t)cents;

    return snprintf(buffer, size, "%s%" PRIu64 ".%02u", cents < 0 ? "-" : "", magnitude / 100, (unsigned)(magnitude % 100));
}

int ledger_format_entry(const struct ledger_entry *entry, char *buffer, size_t size)
{
    char date[32], amount[32];

    ledger_format_date(entry->when, date, sizeof date);
    ledger_format_amount(entry->cents, amount, sizeof amount);
    return snprintf(buffer, size, "#%" PRIu64 " %s %-8s %10s %s", entry->id, date, entry->account, amount, entry->memo);
}
