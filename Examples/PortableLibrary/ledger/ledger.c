/* The entries: parsing, storage, removal, sums and searches. */
#include "ledger.h"
#include "ledger_port.h"

#include <assert.h>
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

/* Keeps a book's entries in one heap array that the book owns. A text line is parsed into a local
   entry, then copied into the array, where it gets its id. Ids start at 1, go up by one per entry
   added and are not reused after a removal. Removal closes the gap, so the remaining entries keep
   their order, and sums and searches walk the array from the front. A starting capacity of 0
   becomes 4, because growth doubles the capacity. */
struct ledger *ledger_create(size_t capacity)
{
    struct ledger *book = calloc(1, sizeof *book);

    if (book == NULL)
        return NULL;
    if (capacity == 0)
        capacity = 4;
    book->entries = calloc(capacity, sizeof *book->entries);
    if (book->entries == NULL) {
        free(book);
        return NULL;
    }
    book->capacity = capacity;
    book->next_id = 1;
    return book;
}

/* Accepts NULL, so the result of a failed ledger_create can be passed here. */
void ledger_destroy(struct ledger *book)
{
    if (book != NULL) {
        free(book->entries);
        free(book);
    }
}

/* A decimal number, with an optional sign; the rest of the text after it. */
static const char *parse_number(const char *text, int64_t *value)
{
    int negative = 0;
    int64_t result = 0;

    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    /* A sign alone is refused: at least one digit must follow it. */
    if (!isdigit((unsigned char)*text))
        return NULL;
    while (isdigit((unsigned char)*text))
        result = result * 10 + (*text++ - '0');
    *value = negative ? -result : result;
    return text;
}

/* The word at text, up to the next space, into a field of size bytes. */
static const char *copy_word(const char *text, char *field, size_t size)
{
    const char *end = strchr(text, ' ');
    size_t length = end != NULL ? (size_t)(end - text) : strlen(text);

    /* A length equal to size is already too long, since the terminator needs a byte: a 16-byte
       account holds at most 15 characters. Length 0 means a second space or the end of the line. */
    if (length == 0 || length >= size)
        return NULL;
    memcpy(field, text, length);
    field[length] = '\0';
    return text + length;
}

int ledger_parse_line(const char *line, struct ledger_entry *entry)
{
    struct ledger_entry parsed;
    int64_t when;
    size_t memo_length;

    /* The zeros terminate the memo, which is copied below without a NUL. Filling a local leaves
       the caller's entry untouched when the line is refused. */
    memset(&parsed, 0, sizeof parsed);
    line = parse_number(line, &when);
    if (line == NULL || *line++ != ' ')
        return -1;
    parsed.when = (time_t)when;
    line = parse_number(line, &parsed.cents);
    if (line == NULL || *line++ != ' ')
        return -1;
    line = copy_word(line, parsed.account, sizeof parsed.account);
    if (line == NULL)
        return -1;
    while (*line == ' ')
        line++;
    memo_length = strlen(line);
    /* A long memo is cut to 47 characters, where a long account refuses the line. */
    if (memo_length >= sizeof parsed.memo)
        memo_length = sizeof parsed.memo - 1;
    memcpy(parsed.memo, line, memo_length);
    *entry = parsed;
    return 0;
}

int ledger_add(struct ledger *book, const struct ledger_entry *entry)
{
    assert(book->count <= book->capacity);
    if (book->count == book->capacity) {
        size_t capacity = book->capacity * 2;
        struct ledger_entry *grown = realloc(book->entries, capacity * sizeof *grown);

        /* After a failed realloc the old array is still valid, so the book changes only past this
           check. */
        if (grown == NULL)
            return -1;
        book->entries = grown;
        book->capacity = capacity;
    }
    book->entries[book->count] = *entry;
    book->entries[book->count].id = book->next_id++;
    book->count++;
    return 0;
}

int ledger_add_line(struct ledger *book, const char *line)
{
    struct ledger_entry entry;

    if (ledger_parse_line(line, &entry) != 0)
        return -1;
    return ledger_add(book, &entry);
}

int ledger_remove(struct ledger *book, uint64_t id)
{
    size_t i;

    for (i = 0; i < book->count; i++) {
        if (book->entries[i].id == id) {
            /* The ranges overlap, hence memmove. Removing index 1 of 5 moves 5 - 1 - 1 = 3 entries
               down. */
            memmove(&book->entries[i], &book->entries[i + 1], (book->count - i - 1) * sizeof book->entries[0]);
            book->count--;
            return 0;
        }
    }
    return -1;
}

int64_t ledger_balance(const struct ledger *book, const char *account)
{
    size_t i, length = strlen(account);
    int64_t sum = 0;

    for (i = 0; i < book->count; i++) {
        /* The extra byte compares the terminator too, so "foo" does not match "food". */
        if (strncmp(book->entries[i].account, account, length + 1) == 0)
            sum += book->entries[i].cents;
    }
    return sum;
}

size_t ledger_find(const struct ledger *book, const char *text, struct ledger_entry *found, size_t most)
{
    size_t i, count = 0;

    for (i = 0; i < book->count && count < most; i++) {
        if (strstr(book->entries[i].memo, text) != NULL)
            found[count++] = book->entries[i];
    }
    return count;
}

struct ledger_entry ledger_largest_expense(const struct ledger *book)
{
    struct ledger_entry largest;
    size_t i;

    /* The zero entry is the bound to beat and also the answer when no amount is negative; its id 0
       is never given out by a new book. */
    memset(&largest, 0, sizeof largest);
    for (i = 0; i < book->count; i++) {
        if (book->entries[i].cents < largest.cents)
            largest = book->entries[i];
    }
    return largest;
}

/* An element at a time, as code written before memcpy was trusted does it. */
size_t ledger_snapshot(const struct ledger *book, struct ledger_entry *copy, size_t most)
{
    size_t i, count = book->count < most ? book->count : most;

    for (i = 0; i < count; i++)
        copy[i] = book->entries[i];
    return count;
}

const char *ledger_platform(void)
{
    return LEDGER_PLATFORM;
}
