/* What the parts of calc share: tokens, values, the interpreter's state. */
#ifndef CALC_INTERNAL_H
#define CALC_INTERNAL_H

#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>

#include "calc.h"

enum token_kind { T_END, T_NUMBER, T_STRING, T_NAME, T_OP };

struct token {
  enum token_kind kind;
  int line;
  double number;
  char *text;       /* names, strings (escapes resolved) and operators */
};

struct value {
  int is_string;
  double number;
  const char *string;
};

struct variable {
  char *name;
  struct value value;
};

struct scope {
  struct variable *vars;
  size_t count, capacity;
  struct scope *outer;        /* the calling function's, for a call's scope */
};

struct function {
  char *name;
  size_t params;      /* token index of the first parameter name */
  size_t param_count;
  size_t body;        /* token index of the body's '{' */
};

#define CALC_MAX_DEPTH 64

struct calc {
  FILE *out;
  struct token *tokens;
  size_t token_count;
  size_t pos;
  struct scope globals;
  struct scope *locals;       /* the innermost call's (on the heap, so an error frees them all), or NULL */
  struct function *functions;
  size_t function_count;
  char **strings;             /* every string made, freed with the state */
  size_t string_count;
  int returning;
  struct value result;
  int depth;
  jmp_buf *on_error;
  char error[160];
};

/* calc_lex.c */
int calc_tokenize (calc *state, const char *source);
void calc_free_tokens (calc *state);

/* calc_eval.c */
void calc_fail (calc *state, const char *format, ...);
const char *calc_keep (calc *state, char *string);
struct value calc_number (double number);
struct value calc_string (const char *string);
void calc_execute (calc *state);
void calc_leave_scope (calc *state);

/* calc_builtins.c: 1 with *result set if name is a builtin, 0 if not. */
int calc_builtin (calc *state, const char *name, struct value *args, int count, struct value *result);
void calc_print_value (calc *state, FILE *out, struct value value);

#endif
