/* calc's own checks: programs and the output they must print, errors and their texts, a
   program read from a file. Output goes to a temporary file, read back after each run. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "calc.h"

/* Either output or error is set. The error is a printf format, to which run_case passes strerror
   (ERANGE), so a literal percent sign in it would have to be doubled. */
struct program_case {
  const char *name;
  const char *source;
  const char *output;   /* NULL: the run must fail */
  const char *error;    /* the error's text, where it must fail */
};

/* Expected numbers have at most 15 significant digits with trailing zeros dropped: sqrt(2),
   1.41421356237310 at that precision, is written 1.4142135623731. In the first try case the "2"
   comes on a line before the rest, because the inner print runs while the outer one's arguments
   are still being evaluated. */
static const struct program_case cases[] = {
  {"arithmetic", "print(1 + 2 * 3, (1 + 2) * 3, 7 % 3, -2 ^ 2, 2 ^ 0.5);", "7 9 1 -4 1.4142135623731\n", NULL},
  {"decimals", "print(0.1 + 0.2, 1 / 3, 1e300 * 10, -1e-310, 123456789012345678);",
   "0.3 0.333333333333333 1e+301 -9.99999999999997e-311 1.23456789012346e+17\n", NULL},
  {"hex and exponents", "print(0x1p-3, 0x10, 2.5e3, .5);", "0.125 16 2500 0.5\n", NULL},
  {"mathematics", "print(sqrt(2), sin(1), cos(1), atan2(1, 2), exp(1), log(10), pow(2, 10), hypot(3, 4));",
   "1.4142135623731 0.841470984807897 0.54030230586814 0.463647609000806 2.71828182845905 2.30258509299405 1024 5\n", NULL},
  {"rounding", "print(floor(-2.5), ceil(-2.5), round(2.5), trunc(-2.7), fmod(7.5, 2), fabs(-3));", "-3 -2 3 -2 1.5 3\n", NULL},
  {"format", "print(format(\"%08.3f\", 3.14159), format(\"%e\", 12345.678), format(\"%g\", 0.0001), format(\"%a\", 1));",
   "0003.142 1.234568e+04 0.0001 0x1p+0\n", NULL},
  {"strings", "s = \"ab\" + \"cd\"; print(s, len(s), s + 1.5, \"tab\\there\");", "abcd 4 abcd1.5 tab\there\n", NULL},
  {"num and int", "print(num(\"2.5e-3\"), num(\"  -0x1.8p1\"), int(\"0x1F\"), int(\"-017\"), int(\"9223372036854775807\"));",
   "0.0025 -3 31 -15 9.22337203685478e+18\n", NULL},
  {"functions and recursion", "def fact(n) { if (n <= 1) { return 1; } return n * fact(n - 1); } print(fact(10), fact(20));",
   "3628800 2.43290200817664e+18\n", NULL},
  {"loops and conditions",
   "i = 0; total = 0; while (i < 10) { i = i + 1; if (i % 2 == 0) { total = total + i; } else if (i == 5) { total = total + 100; } } print(total);",
   "130\n", NULL},
  {"logic", "print(1 && 0, 1 || 0, !0, 2 < 3 && 3 < 2, \"a\" < \"b\", 0 || 1 / 1);", "0 1 1 0 1 1\n", NULL},
  {"return leaves loops", "def first(limit) { i = 0; while (1) { i = i + 1; if (i * i > limit) { return i; } } } print(first(50));", "8\n", NULL},
  {"try gives the error", "print(try(\"1 / 0\"), try(\"print(2);\"), try(\"x;\"));", "2\nline 1: division by zero ok line 1: x is not defined\n", NULL},
  {"try nested", "print(try(\"print(try(\\\"error(\\\\\\\"deep\\\\\\\");\\\")); error(\\\"outer\\\");\"));", "deep\nouter\n", NULL},
  {"dates", "print(date(\"%Y-%m-%d %H:%M:%S\", 0) == date(\"%F %T\", 0), len(date(\"%Y\")), point());", "1 4 .\n", NULL},
  {"division by zero", "print(1);\nx = 2 / 0;", NULL, "line 2: division by zero"},
  {"syntax", "print(1", NULL, "line 1: expected ')'"},
  {"undefined", "y = x + 1;", NULL, "line 1: x is not defined"},
  {"bad number", "print(num(\"12abc\"));", NULL, "num: not a number: 12abc"},
  {"out of range", "print(num(\"1e999\"));", NULL, "num: 1e999: %s"},   /* %s: strerror (ERANGE) */
  {"deep recursion", "def down(n) { return down(n + 1); } down(0);", NULL, "line 1: calls nested too deep"},
  {"wrong arity", "print(sqrt(1, 2));", NULL, "sqrt takes 1 argument(s)"},
};

/* Gives the whole stream as a terminated heap string the caller frees, or NULL if seeking,
   allocating or reading fails. The size comes from seeking to the end, so the stream must be
   seekable, and the read starts from the beginning wherever the position was. */
static char *read_all (FILE *file) {
  long size;
  char *text;
  if (fseek (file, 0, SEEK_END) != 0 || (size = ftell (file)) < 0 || fseek (file, 0, SEEK_SET) != 0) return NULL;
  text = malloc ((size_t)size + 1);
  if (text == NULL) return NULL;
  if (fread (text, 1, (size_t)size, file) != (size_t)size) {
    free (text);
    return NULL;
  }
  text[size] = '\0';
  return text;
}

/* Passes the result on to report, with an empty detail on success, and returns 1 for a failure so
   that callers can add up or combine results. */
static int check (calc_report_fn report, void *context, int passed, const char *name, const char *detail) {
  report (context, passed, name, passed ? "" : detail);
  return passed ? 0 : 1;
}

/* Each case gets its own state and temporary file, so no variables or output carry over from one
   to the next. Returns 0 or 1. */
static int run_case (const struct program_case *c, calc_report_fn report, void *context) {
  FILE *out = tmpfile ();
  calc *state;
  char detail[256];
  char *printed;
  int status;
  int failed;

  if (out == NULL) return check (report, context, 0, c->name, "tmpfile failed");
  state = calc_new (out);
  status = state != NULL ? calc_run (state, c->source) : -1;
  /* The stream was written and is about to be read, which C allows only after a flush or a
     repositioning. */
  fflush (out);
  printed = read_all (out);
  if (c->output != NULL) {
    /* Built before the outcome is known; check drops it if the case passes. Long output is cut to
       fit the buffer. */
    snprintf (detail, sizeof detail, "status %d, error \"%s\", printed \"%s\"", status, state ? calc_error (state) : "", printed ? printed : "(unread)");
    /* The output must match exactly, including the final newline. */
    failed = check (report, context, status == 0 && printed != NULL && strcmp (printed, c->output) == 0, c->name, detail);
  } else {
    char expected[128];
    /* The system's wording for ERANGE differs between C libraries, so it is filled in here: "num:
       1e999: %s" ends in whatever strerror gives. Formats without %s ignore the extra argument. */
    snprintf (expected, sizeof expected, c->error, strerror (ERANGE));
    snprintf (detail, sizeof detail, "status %d, error \"%s\", not \"%s\"", status, state ? calc_error (state) : "", expected);
    /* Only the status and the error text count here. The "division by zero" case prints 1 before
       it fails, and that output is not compared. */
    failed = check (report, context, status == -1 && strcmp (calc_error (state), expected) == 0, c->name, detail);
  }
  free (printed);
  /* The state was given out to write to, so it is released before the stream is closed. */
  calc_free (state);
  fclose (out);
  return failed;
}

/* A program written to a file and run from it; the file is gone afterwards. */
static int run_from_file (calc_report_fn report, void *context) {
  /* A relative path: the file is created in the current directory, and one already there by that
     name is overwritten and later removed. */
  static const char path[] = "calc_test.calc";
  static const char *const lines[] = {"# squares\n", "i = 1;\n", "while (i <= 3) {\n", "  print(i, i * i);\n", "  i = i + 1;\n", "}\n"};
  FILE *file = fopen (path, "w");
  FILE *out;
  calc *state;
  char *printed = NULL;
  size_t i;
  int failed = 0;

  if (file == NULL) return check (report, context, 0, "program from a file", "cannot create calc_test.calc");
  for (i = 0; i < sizeof lines / sizeof lines[0]; i++) fputs (lines[i], file);
  /* Closing writes out what is still buffered, so a failed write may show only here, and the
     program must be complete before calc_run_file opens it. Since results are combined with |=,
     failed stays 0 or 1 however many checks fail. */
  failed |= check (report, context, fclose (file) == 0, "fclose of the program", "fclose failed");

  out = tmpfile ();
  state = calc_new (out);
  /* The tests short-circuit, so the program runs only when both the stream and the state exist. */
  if (out == NULL || state == NULL || calc_run_file (state, path) != 0) {
    failed |= check (report, context, 0, "program from a file", state ? calc_error (state) : "no state");
  } else {
    fflush (out);
    printed = read_all (out);
    failed |= check (report, context, printed != NULL && strcmp (printed, "1 1\n2 4\n3 9\n") == 0, "program from a file", printed ? printed : "(unread)");
  }
  free (printed);
  calc_free (state);
  if (out != NULL) fclose (out);
  failed |= check (report, context, remove (path) == 0, "remove the program", "remove failed");
  /* Opening for reading must fail now that the file has been removed. */
  failed |= check (report, context, fopen (path, "r") == NULL, "the program is gone", "still there");

  /* A new state for the missing file. No output is expected, so stdout serves as its stream. */
  state = calc_new (stdout);
  /* The message must be the path, a colon and the system's text, compared word for word. The state
     is tested first so that the calls after it have one to work on. */
  failed |= check (report, context, state != NULL && calc_run_file (state, "no/such/file.calc") == -1 &&
                   strcmp (calc_error (state), "no/such/file.calc: No such file or directory") == 0,
                   "a missing file", state ? calc_error (state) : "no state");
  calc_free (state);
  return failed;
}

/* Returns 0 if everything passed. Each failing case adds one, while the program run from a file
   adds at most one for all its checks, so the result can be lower than the number of failures
   reported. */
int calc_self_test (calc_report_fn report, void *context) {
  size_t i;
  int failed = 0;
  for (i = 0; i < sizeof cases / sizeof cases[0]; i++) failed += run_case (&cases[i], report, context);
  failed += run_from_file (report, context);
  return failed;
}
