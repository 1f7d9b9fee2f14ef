/* The library's own tests, run wherever it is ported: each check is reported by name. */
#include "ledger.h"

#include <assert.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Runs the library against fixed inputs and compares the results with values worked out by hand.
   The check_text and check_number helpers build a message and pass it to check, which reports to
   the caller's callback and counts failures. One checker on the stack of ledger_self_test is
   shared by the test groups, and its count is the result. A failed check does not end the run, so
   later checks are still reported. */
struct checker {
    ledger_report_fn report;
    void *context;
    int failed;
};

static void check(struct checker *c, int passed, const char *name, const char *detail)
{
    /* The detail is dropped on a pass, so callers can build it before the outcome is known. */
    c->report(c->context, passed, name, passed ? "" : detail);
    if (!passed)
        c->failed++;
}

static void check_text(struct checker *c, const char *name, const char *got, const char *want)
{
    char detail[160];

    /* A long pair of texts is cut in the message only; the verdict below compares them in full. */
    snprintf(detail, sizeof detail, "got \"%s\", want \"%s\"", got, want);
    check(c, strcmp(got, want) == 0, name, detail);
}

static void check_number(struct checker *c, const char *name, int64_t got, int64_t want)
{
    char detail[80];

    snprintf(detail, sizeof detail, "got %" PRId64 ", want %" PRId64, got, want);
    check(c, got == want, name, detail);
}

/* The times are out of order, and two lines share an account and two a word in the memo. Ids 1 to
   5 follow the order here, and the numbers expected in test_book depend on these lines. */
static const char *const sample_lines[] = {
    "1700000000 -1250 food lunch at the market",
    "1699990000 250000 salary November pay",
    "1700100000 -8999 travel train to the coast",
    "1700050000 -420 food coffee and a roll",
    "1699995000 -120000 rent November rent",
};

/* Returns a complete book that the caller must destroy, or NULL; a partly filled one is freed
   here. */
static struct ledger *sample_book(void)
{
    struct ledger *book = ledger_create(2);   /* small: adding grows it */
    size_t i;

    if (book == NULL)
        return NULL;
    for (i = 0; i < sizeof sample_lines / sizeof sample_lines[0]; i++) {
        if (ledger_add_line(book, sample_lines[i]) != 0) {
            ledger_destroy(book);
            return NULL;
        }
    }
    return book;
}

static void test_parsing(struct checker *c)
{
    struct ledger_entry entry;
    char long_memo[100];

    check_number(c, "parse a line", ledger_parse_line("1700000000 -1250 food lunch at the market", &entry), 0);
    check_number(c, "parse: when", (int64_t)entry.when, 1700000000);
    check_number(c, "parse: cents", entry.cents, -1250);
    check_text(c, "parse: account", entry.account, "food");
    check_text(c, "parse: memo", entry.memo, "lunch at the market");
    check_number(c, "parse: no account", ledger_parse_line("1700000000 -1250", &entry), -1);
    check_number(c, "parse: not a number", ledger_parse_line("yesterday 5 food bread", &entry), -1);
    check_number(c, "parse: account too long", ledger_parse_line("1 2 an-account-name-too-long memo", &entry), -1);

    memset(long_memo, 'm', sizeof long_memo - 1);
    long_memo[sizeof long_memo - 1] = '\0';
    /* The text is 99 characters long and this head takes 9, which leaves a memo of 90 to be cut to
       47. */
    memcpy(long_memo, "5 6 misc ", 9);
    check_number(c, "parse: a long memo", ledger_parse_line(long_memo, &entry), 0);
    check_number(c, "parse: the memo is cut to its field", (int64_t)strlen(entry.memo), LEDGER_MEMO_MAX - 1);
}

static void test_book(struct checker *c)
{
    struct ledger *book = sample_book();
    struct ledger_entry found[4], snapshot[8], largest;
    size_t count, i;
    int ordered = 1;

    check(c, book != NULL, "a book of five entries", "out of memory");
    if (book == NULL)
        return;
    check_number(c, "count", (int64_t)book->count, 5);
    /* Capacity goes from 2 to 4 to 8, as the third and the fifth entry each find the array full. */
    check(c, book->capacity >= 5, "the book grew", "capacity below count");
    check_number(c, "ids in order of adding", (int64_t)book->entries[4].id, 5);

    /* The two food lines, -1250 and -420, add up to -1670. */
    check_number(c, "balance of food", ledger_balance(book, "food"), -1670);
    check_number(c, "balance of salary", ledger_balance(book, "salary"), 250000);
    check_number(c, "balance of an account's prefix", ledger_balance(book, "foo"), 0);

    count = ledger_find(book, "November", found, 4);
    check_number(c, "find by memo", (int64_t)count, 2);
    check(c, count == 2 && found[0].id == 2 && found[1].id == 5, "find copies the entries", "wrong entries");

    largest = ledger_largest_expense(book);
    check_number(c, "largest expense", largest.cents, -120000);
    check_text(c, "largest expense's account", largest.account, "rent");

    /* From here on, positions follow time: the ids stand in the order 2, 5, 1, 4, 3. The position
       checks above rely on the order of adding, those below on this one. */
    ledger_sort_by_time(book);
    for (i = 1; i < book->count; i++)
        ordered &= book->entries[i - 1].when <= book->entries[i].when;
    check(c, ordered, "sorted by time", "out of order");
    check_number(c, "earliest is the salary", (int64_t)book->entries[0].id, 2);
    check_text(c, "sorting moved whole entries", book->entries[0].memo, "November pay");

    count = ledger_snapshot(book, snapshot, 8);
    check_number(c, "snapshot", (int64_t)count, 5);
    check(c, memcmp(snapshot, book->entries, count * sizeof snapshot[0]) == 0, "snapshot equals the book", "differs");

    /* Id 4 is at index 3 after the sort, so only id 3 moves down and 2, 5, 1, 3 remain. */
    check_number(c, "remove an entry", ledger_remove(book, 4), 0);
    check_number(c, "remove a missing entry", ledger_remove(book, 4), -1);
    check_number(c, "count after removing", (int64_t)book->count, 4);
    check(c, book->entries[2].id == 1 && book->entries[3].id == 3, "the later entries moved down", "wrong order");
    ledger_destroy(book);
}

static void test_formatting(struct checker *c)
{
    /* Covers the epoch, the leap day of 2000, a date beyond the range of 32-bit signed seconds,
       and a negative time one day before the epoch. */
    static const struct {
        int64_t when;
        const char *text;
    } dates[] = {
        { 0, "1970-01-01 00:00:00" },
        { 951782400, "2000-02-29 00:00:00" },
        { 1700000000, "2023-11-14 22:13:20" },
        { 4102444800LL, "2100-01-01 00:00:00" },
        { -86400, "1969-12-31 00:00:00" },
    };
    struct ledger_entry entry;
    char text[96], small[8];
    size_t i;
    int length;

    for (i = 0; i < sizeof dates / sizeof dates[0]; i++) {
        char name[48];

        snprintf(name, sizeof name, "format the date of %" PRId64, dates[i].when);
        ledger_format_date((time_t)dates[i].when, text, sizeof text);
        check_text(c, name, text, dates[i].text);
    }
    ledger_format_amount(-1250, text, sizeof text);
    check_text(c, "format an expense", text, "-12.50");
    /* INT64_MAX is 9223372036854775807, whose last two digits become the cents. */
    ledger_format_amount(INT64_MAX, text, sizeof text);
    check_text(c, "format the largest amount", text, "92233720368547758.07");

    ledger_parse_line("1700000000 -1250 food lunch", &entry);
    /* Parsing leaves the id 0; the largest 64-bit value tests the widest id that can be printed. */
    entry.id = UINT64_C(18446744073709551615);
    length = ledger_format_entry(&entry, text, sizeof text);
    check_text(c, "format an entry", text, "#18446744073709551615 2023-11-14 22:13:20 food         -12.50 lunch");
    check_number(c, "format's length", length, (int64_t)strlen(text));
    /* The small buffer takes 7 characters and the terminator, while the result must still equal
       the length of the uncut text. */
    check_number(c, "a cut format says the whole length", ledger_format_entry(&entry, small, sizeof small), length);
    check_text(c, "a cut format is terminated", small, "#184467");
}

static void test_memory(struct checker *c)
{
    /* An entry is larger than 8 bytes, so this count times its size does not fit in size_t. calloc
       has to notice that instead of returning a block of the wrapped size. */
    struct ledger *book = ledger_create(SIZE_MAX / 8);
    char *copy;
    int *numbers;
    size_t i;
    int zero = 1;

    check(c, book == NULL, "a book too large for memory is refused", "calloc did not refuse");
    /* Does nothing after the expected refusal, and frees the book if one was created after all. */
    ledger_destroy(book);
    numbers = calloc(1000, sizeof *numbers);
    check(c, numbers != NULL, "calloc", "out of memory");
    /* Without a block the loop is skipped and zero stays 1, so only the check above fails. */
    for (i = 0; numbers != NULL && i < 1000; i++)
        zero &= numbers[i] == 0;
    check(c, zero, "calloc clears", "a byte is not 0");
    free(numbers);
    copy = strdup("a copy of its own");
    check(c, copy != NULL && strcmp(copy, "a copy of its own") == 0, "strdup", "differs");
    free(copy);
}

int ledger_self_test(ledger_report_fn report, void *context)
{
    struct checker c = { report, context, 0 };

    assert(report != NULL);
    /* This name comes from the last branch of ledger_port.h, so the check passes only in a build
       where none of the Windows, Unix or Apple macros tested there is defined. */
    check_text(&c, "built for a platform of no system of its own", ledger_platform(), "portable");
    test_parsing(&c);
    test_book(&c);
    test_formatting(&c);
    test_memory(&c);
    return c.failed;
}
