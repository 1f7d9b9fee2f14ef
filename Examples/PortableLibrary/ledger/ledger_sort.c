/* Ordering entries. */
#include "ledger.h"

#include <stdlib.h>

/* Sorts a book's entries in place, earliest first; equal times fall back to the id, as qsort is
   not stable. */
static int by_time(const void *left, const void *right)
{
    const struct ledger_entry *a = left, *b = right;

    if (a->when != b->when)
        return a->when < b->when ? -1 : 1;
    return a->id < b->id ? -1 : a->id > b->id;
}

void ledger_sort_by_time(struct ledger *book)
{
    qsort(book->entries, book->count, sizeof book->entries[0], by_time);
}
