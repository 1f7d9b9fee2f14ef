/* calc's builtin functions: the C library's mathematics, text and time, and try, which runs
   code in an interpreter of its own and gives its error's text. */
#include <errno.h>
#include <locale.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "calc_internal.h"

/* Implements the functions a script can call by name. calc_builtin searches the two mathematics
   tables first, then a chain of names; it checks argument count and types, stores the value
   through result and returns 1, or returns 0 for an unknown name so that its caller can report it.
   A failed check leaves through calc_fail and does not come back. Strings built at run time go to
   calc_keep, which ties their lifetime to the state. */
typedef double (*unary_fn) (double);
typedef double (*binary_fn) (double, double);

static const struct {
  const char *name;
  unary_fn fn;
} unary_math[] = {
  {"sqrt", sqrt}, {"cbrt", cbrt}, {"sin", sin}, {"cos", cos}, {"tan", tan}, {"asin", asin},
  {"acos", acos}, {"atan", atan}, {"exp", exp}, {"log", log}, {"log10", log10}, {"log2", log2},
  {"floor", floor}, {"ceil", ceil}, {"round", round}, {"trunc", trunc}, {"fabs", fabs},
  {"sinh", sinh}, {"cosh", cosh}, {"tanh", tanh}, {"expm1", expm1}, {"log1p", log1p},
};

/* The search takes its bound from the array's size, so a new row is enough to add a function of
   this shape. */
static const struct {
  const char *name;
  binary_fn fn;
} binary_math[] = {
  {"pow", pow}, {"atan2", atan2}, {"fmod", fmod}, {"hypot", hypot}, {"fmin", fmin}, {"fmax", fmax},
};

void calc_print_value (calc *state, FILE *out, struct value value) {
  (void)state;
  if (value.is_string) {
    fputs (value.string, out);
  } else {
    /* Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3, and 3.0 as 3. */
    fprintf (out, "%.15g", value.number);
  }
}

static const char *text_of (calc *state, struct value value, const char *name) {
  if (!value.is_string) calc_fail (state, "%s takes a string", name);
  return value.string;
}

static double number_of (calc *state, struct value value, const char *name) {
  if (value.is_string) calc_fail (state, "%s takes a number", name);
  return value.number;
}

static void arity (calc *state, const char *name, int count, int wanted) {
  if (count != wanted) calc_fail (state, "%s takes %d argument(s)", name, wanted);
}

static struct value try_code (calc *state, const char *code) {
  /* The inner state has variables and functions of its own, so the code sees none of the caller's,
     but it prints to the same stream. */
  calc *inner = calc_new (state->out);
  struct value result;

  if (inner == NULL) calc_fail (state, "out of memory");
  /* The depth carries over, so function calls and nested tries count against one limit. */
  inner->depth = state->depth + 1;
  if (inner->depth >= CALC_MAX_DEPTH) {
    /* Freed first, since calc_fail jumps away and nothing after it runs. */
    calc_free (inner);
    calc_fail (state, "try nested too deep");
  }
  if (calc_run (inner, code) == 0) {
    result = calc_string ("ok");
  } else {
    /* The message is stored inside inner, so it is copied before inner is freed. */
    result = calc_string (calc_keep (state, strdup (inner->error)));
  }
  calc_free (inner);
  return result;
}

int calc_builtin (calc *state, const char *name, struct value *args, int count, struct value *result) {
  size_t i;
  char buffer[128];

  for (i = 0; i < sizeof unary_math / sizeof unary_math[0]; i++) {
    if (strcmp (name, unary_math[i].name) == 0) {
      arity (state, name, count, 1);
      *result = calc_number (unary_math[i].fn (number_of (state, args[0], name)));
      return 1;
    }
  }
  for (i = 0; i < sizeof binary_math / sizeof binary_math[0]; i++) {
    if (strcmp (name, binary_math[i].name) == 0) {
      arity (state, name, count, 2);
      *result = calc_number (binary_math[i].fn (number_of (state, args[0], name), number_of (state, args[1], name)));
      return 1;
    }
  }

  if (strcmp (name, "print") == 0) {
    for (i = 0; i < (size_t)count; i++) {
      if (i > 0) fputc (' ', state->out);
      calc_print_value (state, state->out, args[i]);
    }
    fputc ('\n', state->out);
    *result = calc_number (count);
  } else if (strcmp (name, "format") == 0) {
    /* One conversion of a double, as printf has it. */
    const char *format;
    arity (state, name, count, 2);
    format = text_of (state, args[0], name);
    if (snprintf (buffer, sizeof buffer, format, number_of (state, args[1], name)) < 0) calc_fail (state, "format: bad format");
    *result = calc_string (calc_keep (state, strdup (buffer)));
  } else if (strcmp (name, "num") == 0) {
    const char *text;
    char *end;
    double number;
    arity (state, name, count, 1);
    text = text_of (state, args[0], name);
    /* strtod sets errno on a range error but does not clear it on success, so a stale value would
       look like a failure. */
    errno = 0;
    number = strtod (text, &end);
    /* The whole text must be a number: "12x" stops at the x and fails, and text without a number
       leaves end at its start. */
    if (end == text || *end != '\0') calc_fail (state, "num: not a number: %s", text);
    if (errno == ERANGE) calc_fail (state, "num: %s: %s", text, strerror (errno));
    *result = calc_number (number);
  } else if (strcmp (name, "int") == 0) {
    const char *text;
    char *end;
    long long number;
    arity (state, name, count, 1);
    text = text_of (state, args[0], name);
    errno = 0;
    /* Base 0 goes by the prefix: "0x1F" gives 31, "010" gives 8 and "10" gives 10. */
    number = strtoll (text, &end, 0);
    if (end == text || *end != '\0') calc_fail (state, "int: not an integer: %s", text);
    if (errno == ERANGE) calc_fail (state, "int: %s: %s", text, strerror (errno));
    *result = calc_number ((double)number);
  } else if (strcmp (name, "len") == 0) {
    arity (state, name, count, 1);
    *result = calc_number ((double)strlen (text_of (state, args[0], name)));
  } else if (strcmp (name, "error") == 0) {
    arity (state, name, count, 1);
    /* The script's text is an argument and not the format, so a percent sign in it stays as it is. */
    calc_fail (state, "%s", text_of (state, args[0], name));
  } else if (strcmp (name, "try") == 0) {
    arity (state, name, count, 1);
    *result = try_code (state, text_of (state, args[0], name));
  } else if (strcmp (name, "date") == 0) {
    /* strftime of the local time now, or of a given time. */
    time_t now = time (NULL);
    struct tm fields;
    if (count == 2) now = (time_t)number_of (state, args[1], name);
    else arity (state, name, count, 1);
    if (localtime_r (&now, &fields) == NULL || strftime (buffer, sizeof buffer, text_of (state, args[0], name), &fields) == 0) {
      /* strftime leaves the buffer unspecified when it returns 0, so a result that is empty or
         does not fit becomes an empty string, as does a time that cannot be converted. */
      buffer[0] = '\0';
    }
    *result = calc_string (calc_keep (state, strdup (buffer)));
  } else if (strcmp (name, "clock") == 0) {
    arity (state, name, count, 0);
    *result = calc_number ((double)clock () / CLOCKS_PER_SEC);
  } else if (strcmp (name, "point") == 0) {
    arity (state, name, count, 0);
    *result = calc_string (localeconv ()->decimal_point);
  } else {
    return 0;
  }
  return 1;
}
