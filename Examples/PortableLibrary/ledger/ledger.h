/*
 * ledger - a small bookkeeping library in portable C99/C11.
 *
 * Entries (a time, an amount in cents, an account and a memo) are parsed from text lines, kept
 * in a growing array, sorted, searched, summed and formatted. The library uses only the C
 * library; it knows nothing of the platform it runs on.
 */
#ifndef LEDGER_H
#define LEDGER_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#define LEDGER_ACCOUNT_MAX 16
#define LEDGER_MEMO_MAX    48

struct ledger_entry {
    uint64_t id;
    time_t   when;
    int64_t  cents;                       /* negative: money spent */
    char     account[LEDGER_ACCOUNT_MAX];
    char     memo[LEDGER_MEMO_MAX];
};

struct ledger {
    struct ledger_entry *entries;
    size_t               count;
    size_t               capacity;
    uint64_t             next_id;
};

struct ledger *ledger_create(size_t capacity);
void           ledger_destroy(struct ledger *book);

/* "WHEN CENTS ACCOUNT MEMO...": 0, or -1 for a line that is not one. */
int      ledger_parse_line(const char *line, struct ledger_entry *entry);
/* A copy of the entry, with the next id; 0, or -1 when out of memory. */
int      ledger_add(struct ledger *book, const struct ledger_entry *entry);
int      ledger_add_line(struct ledger *book, const char *line);
int      ledger_remove(struct ledger *book, uint64_t id);
void     ledger_sort_by_time(struct ledger *book);
int64_t  ledger_balance(const struct ledger *book, const char *account);
size_t   ledger_find(const struct ledger *book, const char *text, struct ledger_entry *found, size_t most);
struct ledger_entry ledger_largest_expense(const struct ledger *book);
size_t   ledger_snapshot(const struct ledger *book, struct ledger_entry *copy, size_t most);

/* snprintf's result: the whole text's length. */
int ledger_format_date(time_t when, char *buffer, size_t size);
int ledger_format_amount(int64_t cents, char *buffer, size_t size);
int ledger_format_entry(const struct ledger_entry *entry, char *buffer, size_t size);

/* The platform branch the library was built for. */
const char *ledger_platform(void);

/* The library's own tests: report() is called once a check; the result is the number failed. */
typedef void (*ledger_report_fn)(void *context, int passed, const char *name, const char *detail);
int ledger_self_test(ledger_report_fn report, void *context);

#endif
