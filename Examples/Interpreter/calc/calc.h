/* calc: a small interpreted language of numbers and strings, with functions, loops and the C
   library's mathematics.

     # a comment
     def hyp(a, b) { return sqrt(a * a + b * b); }
     i = 1;
     while (i <= 3) { print(i, hyp(i, 1)); i = i + 1; }
     print(format("%08.3f", 3.14159), "pi" + "!");
     print(try("1 / 0"));        # the error's text

   Numbers are doubles; strings are immutable. Output goes to a stream of the caller's. */
#ifndef CALC_H
#define CALC_H

#include <stddef.h>
#include <stdio.h>

typedef struct calc calc;

calc *calc_new (FILE *out);
void calc_free (calc *state);

/* Runs source: 0 on success, -1 after an error, whose text (with its line) calc_error gives. */
int calc_run (calc *state, const char *source);
int calc_run_file (calc *state, const char *path);
const char *calc_error (const calc *state);

/* The library's own checks: each result goes to report, and the number failed is returned. */
typedef void (*calc_report_fn) (void *context, int passed, const char *name, const char *detail);
int calc_self_test (calc_report_fn report, void *context);

#endif
