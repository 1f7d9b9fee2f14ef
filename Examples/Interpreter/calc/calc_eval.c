/* calc's interpreter: it walks the tokens directly, evaluating as it parses. Code that is not
   to run (the branch not taken, a loop's last test, a function's definition) is parsed with
   execution off, which checks its syntax and skips it. An error leaves through longjmp to the
   run that is innermost, with its text and line. */
#include <math.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "calc_internal.h"

/* Evaluates a token array by recursive descent, with state->pos as the single cursor. Each level
   of precedence has a function that calls the next tighter one, from expression down to primary,
   and its run argument says whether to act or only to move past the code. Loops and calls work by
   setting pos back to an earlier token. A return travels through state->result and
   state->returning until call picks it up. The tokens must be in place and on_error set before
   calc_execute starts, because calc_fail jumps through on_error and never returns. */
void calc_fail (calc *state, const char *format, ...) {
  va_list arguments;
  va_start (arguments, format);
  vsnprintf (state->error, sizeof state->error, format, arguments);
  va_end (arguments);
  longjmp (*state->on_error, 1);
}

/* Takes ownership of a heap string, which then lives until calc_free. NULL is accepted and
   reported as out of memory, so callers can pass the result of strdup or malloc unchecked. If the
   list cannot grow, the string is freed before the jump, as nothing else refers to it. */
const char *calc_keep (calc *state, char *string) {
  char **grown;
  if (string == NULL) calc_fail (state, "out of memory");
  grown = realloc (state->strings, (state->string_count + 1) * sizeof (*grown));
  if (grown == NULL) {
    free (string);
    calc_fail (state, "out of memory");
  }
  /* Replaced only after the check: when realloc fails, the old list is still valid and calc_free
     can release it. */
  state->strings = grown;
  state->strings[state->string_count++] = string;
  return string;
}

struct value calc_number (double number) {
  struct value value = {0, number, NULL};
  return value;
}

/* Stores the pointer without copying, so the string must outlive the value: a token's text, a kept
   string or a literal. */
struct value calc_string (const char *string) {
  struct value value = {1, 0.0, string};
  return value;
}

/* Needs a current scope. Values that came from it stay usable, since the strings belong to the
   state and not to the scope. */
void calc_leave_scope (calc *state) {
  struct scope *scope = state->locals;
  state->locals = scope->outer;
  free (scope->vars);
  free (scope);
}

/* The T_END token is the stop: pos moves on only after a token of another kind has matched. */
static struct token *peek (calc *state) { return &state->tokens[state->pos]; }

static int is_op (calc *state, const char *op) {
  struct token *token = peek (state);
  return token->kind == T_OP && strcmp (token->text, op) == 0;
}

static int is_word (calc *state, const char *word) {
  struct token *token = peek (state);
  return token->kind == T_NAME && strcmp (token->text, word) == 0;
}

static void expect (calc *state, const char *op) {
  if (!is_op (state, op)) calc_fail (state, "line %d: expected '%s'", peek (state)->line, op);
  state->pos++;
}

/* Searches this one scope and not its outer ones; a NULL scope, as at top level, finds nothing. */
static struct variable *find (struct scope *scope, const char *name) {
  size_t i;
  for (i = 0; scope != NULL && i < scope->count; i++) {
    if (strcmp (scope->vars[i].name, name) == 0) return &scope->vars[i];
  }
  return NULL;
}

static void assign (calc *state, struct scope *scope, const char *name, struct value value) {
  struct variable *variable = find (scope, name);
  if (variable == NULL) {
    if (scope->count == scope->capacity) {
      size_t capacity = scope->capacity ? scope->capacity * 2 : 8;
      /* Capacity goes 8, 16, 32 and so on. Growing may move the array, so a pointer from find must
         not be held across an assign. */
      struct variable *grown = realloc (scope->vars, capacity * sizeof (*grown));
      if (grown == NULL) calc_fail (state, "out of memory");
      scope->vars = grown;
      scope->capacity = capacity;
    }
    variable = &scope->vars[scope->count];
    variable->name = (char *)calc_keep (state, strdup (name));
    /* Counted only once the name is stored, so a failure in calc_keep leaves no half-filled entry. */
    scope->count++;
  }
  variable->value = value;
}

static double number_of (calc *state, struct value value, const char *what) {
  if (value.is_string) calc_fail (state, "line %d: %s of a string", peek (state)->line, what);
  return value.number;
}

/* A string is true when it is not empty, so "0" is true while the number 0 is false. */
static int truth (struct value value) { return value.is_string ? value.string[0] != '\0' : value.number != 0.0; }

static struct value expression (calc *state, int run);
static void block (calc *state, int run);

static struct value call (calc *state, const char *name, int line, int run) {
  struct value args[8];
  int count = 0;
  size_t i;

  expect (state, "(");
  while (!is_op (state, ")")) {
    if (count == 8) calc_fail (state, "line %d: more than 8 arguments", line);
    /* Arguments are evaluated before the new scope exists, so they see the caller's variables. */
    args[count++] = expression (state, run);
    if (!is_op (state, ",")) break;
    state->pos++;
  }
  expect (state, ")");
  if (!run) return calc_number (0.0);

  for (i = 0; i < state->function_count; i++) {
    /* Script functions are tried before the builtins and can replace them; of two with the same
       name, the first defined is found. The pointer must not be used after the body has run, since
       a def inside it may move the array. */
    struct function *function = &state->functions[i];
    struct scope *locals;
    size_t resume = state->pos;
    struct value result;
    size_t p;

    if (strcmp (function->name, name) != 0) continue;
    if ((size_t)count != function->param_count) calc_fail (state, "line %d: %s takes %d argument(s)", line, name, (int)function->param_count);
    /* Each script call nests several C calls, so this limit also bounds the use of the C stack. */
    if (state->depth == CALC_MAX_DEPTH) calc_fail (state, "line %d: calls nested too deep", line);
    locals = calloc (1, sizeof (*locals));
    if (locals == NULL) calc_fail (state, "out of memory");
    locals->outer = state->locals;
    /* Linked in before the parameters are assigned, so that if assign fails, calc_run still finds
       the scope and frees it. */
    state->locals = locals;
    for (p = 0; p < function->param_count; p++) {
      /* Parameter names and commas alternate in the tokens: with params at 10, the names are at
         10, 12 and 14. */
      assign (state, locals, state->tokens[function->params + 2 * p].text, args[p]);
    }
    state->depth++;
    state->pos = function->body;
    /* The value of a function that ends without a return. */
    state->result = calc_number (0.0);
    block (state, 1);
    result = state->result;
    /* Cleared so that the caller's own statements go on running. */
    state->returning = 0;
    state->depth--;
    calc_leave_scope (state);
    state->pos = resume;
    return result;
  }

  {
    struct value result;
    if (calc_builtin (state, name, args, count, &result)) return result;
  }
  calc_fail (state, "line %d: no function %s", line, name);
  return calc_number (0.0);
}

static struct value primary (calc *state, int run) {
  struct token *token = peek (state);
  struct value value = calc_number (0.0);

  if (token->kind == T_NUMBER) {
    state->pos++;
    return calc_number (token->number);
  }
  if (token->kind == T_STRING) {
    state->pos++;
    return calc_string (token->text);
  }
  if (token->kind == T_NAME) {
    state->pos++;
    if (is_op (state, "(")) return call (state, token->text, token->line, run);
    /* Names are looked up only when running, so skipped code may mention variables that do not
       exist yet. */
    if (run) {
      struct variable *variable = find (state->locals, token->text);
      if (variable == NULL) variable = find (&state->globals, token->text);
      if (variable == NULL) calc_fail (state, "line %d: %s is not defined", token->line, token->text);
      value = variable->value;
    }
    return value;
  }
  if (is_op (state, "(")) {
    state->pos++;
    value = expression (state, run);
    expect (state, ")");
    return value;
  }
  calc_fail (state, "line %d: unexpected %s", token->line, token->kind == T_END ? "end" : token->text);
  return value;
}

static struct value unary (calc *state, int run);

static struct value power (calc *state, int run) {
  struct value base = primary (state, run);
  if (is_op (state, "^")) {
    struct value exponent;
    state->pos++;
    /* Taking the exponent from unary makes the operator group to the right and allows a sign:
       2^3^2 is 2^9, or 512, and 2^-1 is 0.5. As unary itself calls power, -2^2 is -4. */
    exponent = unary (state, run);
    if (run) return calc_number (pow (number_of (state, base, "power"), number_of (state, exponent, "power")));
  }
  return base;
}

static struct value unary (calc *state, int run) {
  if (is_op (state, "-")) {
    struct value value;
    state->pos++;
    value = unary (state, run);
    /* Operand types are checked only when running; in skipped code the value is a placeholder that
       nobody uses. */
    return run ? calc_number (-number_of (state, value, "negation")) : value;
  }
  if (is_op (state, "!")) {
    struct value value;
    state->pos++;
    value = unary (state, run);
    return calc_number (run ? !truth (value) : 0);
  }
  return power (state, run);
}

static struct value product (calc *state, int run) {
  struct value left = unary (state, run);
  while (is_op (state, "*") || is_op (state, "/") || is_op (state, "%")) {
    char op = peek (state)->text[0];
    /* Saved before the right operand is parsed, which may end on a later line. */
    int line = peek (state)->line;
    struct value right;
    double a, b;
    state->pos++;
    right = unary (state, run);
    if (!run) continue;
    a = number_of (state, left, "arithmetic");
    b = number_of (state, right, "arithmetic");
    if (op != '*' && b == 0.0) calc_fail (state, "line %d: division by zero", line);
    /* Folding into left groups to the left: 8 / 4 / 2 is 1. fmod takes the sign of the dividend,
       so -7 % 3 is -1. */
    left = calc_number (op == '*' ? a * b : op == '/' ? a / b : fmod (a, b));
  }
  return left;
}

static struct value sum (calc *state, int run) {
  struct value left = product (state, run);
  while (is_op (state, "+") || is_op (state, "-")) {
    char op = peek (state)->text[0];
    struct value right;
    state->pos++;
    right = product (state, run);
    if (!run) continue;
    /* One string operand is enough, and the grouping decides: 1 + 2 + "a" gives "3a", but "a" + 1
       + 2 gives "a12". */
    if (op == '+' && (left.is_string || right.is_string)) {
      /* Strings join; a number joins as print writes it. */
      char a[32], b[32];
      const char *l = left.string, *r = right.string;
      char *joined;
      if (!left.is_string) snprintf (a, sizeof a, "%.15g", left.number), l = a;
      if (!right.is_string) snprintf (b, sizeof b, "%.15g", right.number), r = b;
      joined = malloc (strlen (l) + strlen (r) + 1);
      /* A failed malloc is passed on as NULL, which calc_keep reports. */
      if (joined != NULL) strcat (strcpy (joined, l), r);
      left = calc_string (calc_keep (state, joined));
    } else {
      double a = number_of (state, left, "arithmetic"), b = number_of (state, right, "arithmetic");
      left = calc_number (op == '+' ? a + b : a - b);
    }
  }
  return left;
}

static struct value comparison (calc *state, int run) {
  /* The order matters: the switch below uses the index into this list as its case number. */
  static const char *const ops[] = {"<", ">", "<=", ">=", "==", "!="};
  struct value left = sum (state, run);
  size_t i;
  for (i = 0; i < sizeof ops / sizeof ops[0]; i++) {
    if (is_op (state, ops[i])) {
      struct value right;
      int order;
      state->pos++;
      right = sum (state, run);
      /* Returns after one operator, so comparisons do not chain: in 1 < 2 < 3; the second < is
         left over and the statement fails where it expects the semicolon. */
      if (!run) return left;
      if (left.is_string && right.is_string) {
        order = strcmp (left.string, right.string);
      } else {
        /* A string against a number gets here and fails in number_of, even for == and !=. */
        double a = number_of (state, left, "comparison"), b = number_of (state, right, "comparison");
        order = a < b ? -1 : a > b ? 1 : 0;
      }
      switch (i) {
        case 0: return calc_number (order < 0);
        case 1: return calc_number (order > 0);
        case 2: return calc_number (order <= 0);
        case 3: return calc_number (order >= 0);
        case 4: return calc_number (order == 0);
        default: return calc_number (order != 0);
      }
    }
  }
  return left;
}

static struct value conjunction (calc *state, int run) {
  struct value left = comparison (state, run);
  while (is_op (state, "&&")) {
    int holds = run && truth (left);
    struct value right;
    state->pos++;
    /* When left is false the right side is parsed but not run, so its calls have no effect. The
       result is then 0; a lone operand passes through unchanged. */
    right = comparison (state, holds);
    if (run) left = calc_number (holds && truth (right));
  }
  return left;
}

static struct value expression (calc *state, int run) {
  struct value left = conjunction (state, run);
  while (is_op (state, "||")) {
    int rest = run && !truth (left);
    struct value right;
    state->pos++;
    right = conjunction (state, rest);
    /* rest is 0 when left was already true, which makes the result 1 without looking at the
       placeholder in right. */
    if (run) left = calc_number (!rest || truth (right));
  }
  return left;
}

static void statement (calc *state, int run);

static void block (calc *state, int run) {
  expect (state, "{");
  while (!is_op (state, "}")) {
    if (peek (state)->kind == T_END) calc_fail (state, "line %d: expected '}'", peek (state)->line);
    /* After a return the remaining statements are still parsed, with execution off, so that pos
       reaches the closing brace. */
    statement (state, run && !state->returning);
  }
  state->pos++;
}

static void define (calc *state, int run) {
  struct token *name = peek (state);
  struct function function;
  struct function *grown;

  if (name->kind != T_NAME) calc_fail (state, "line %d: expected a function name", name->line);
  state->pos++;
  function.name = name->text;
  expect (state, "(");
  /* Positions are kept as token indexes; call later reads the names from here. */
  function.params = state->pos;
  function.param_count = 0;
  while (peek (state)->kind == T_NAME) {
    state->pos++;
    function.param_count++;
    if (!is_op (state, ",")) break;
    state->pos++;
  }
  expect (state, ")");
  /* The index of the opening brace, which block expects when call sets pos to it. */
  function.body = state->pos;
  block (state, 0);
  /* A def in skipped code is checked but not registered, so one nested in a function body takes
     effect only when that function runs. */
  if (!run) return;
  grown = realloc (state->functions, (state->function_count + 1) * sizeof (*grown));
  if (grown == NULL) calc_fail (state, "out of memory");
  state->functions = grown;
  state->functions[state->function_count++] = function;
}

static void statement (calc *state, int run) {
  struct token *token = peek (state);

  /* Keywords are ordinary names to the tokenizer and are tested before assignment, so a variable
     called while cannot be assigned. */
  if (is_word (state, "def")) {
    state->pos++;
    define (state, run);
  } else if (is_word (state, "if")) {
    int holds;
    state->pos++;
    expect (state, "(");
    /* With execution off this is the truth of a placeholder, hence the run && in both uses below. */
    holds = truth (expression (state, run));
    expect (state, ")");
    block (state, run && holds);
    if (is_word (state, "else")) {
      state->pos++;
      if (is_word (state, "if")) {
        statement (state, run && !holds);
      } else {
        block (state, run && !holds);
      }
    }
  } else if (is_word (state, "while")) {
    size_t test;
    struct value test_value;
    int holds;
    state->pos++;
    test = state->pos;
    for (;;) {
      state->pos = test;
      expect (state, "(");
      /* The last pass parses test and body with execution off, which leaves pos after the loop.
         With i from 1 and the test i <= 3, the body runs three times and is skipped on the fourth
         pass. A return in the body ends the loop the same way. */
      test_value = expression (state, run && !state->returning);
      holds = run && !state->returning && truth (test_value);
      expect (state, ")");
      block (state, holds);
      if (!holds) break;
    }
  } else if (is_word (state, "return")) {
    struct value value = calc_number (0.0);
    state->pos++;
    /* No local scope means top level. Code under try starts without one too, so it cannot return
       from the function that called try. */
    if (state->locals == NULL && run) calc_fail (state, "line %d: return outside a function", token->line);
    if (!is_op (state, ";")) value = expression (state, run);
    expect (state, ";");
    if (run) {
      /* Stored only after the expression is evaluated, because calls inside it overwrite
         state->result. */
      state->result = value;
      state->returning = 1;
    }
  } else if (token->kind == T_NAME && state->tokens[state->pos + 1].kind == T_OP && strcmp (state->tokens[state->pos + 1].text, "=") == 0) {
    struct value value;
    /* Steps over the name and the equals sign together. */
    state->pos += 2;
    value = expression (state, run);
    expect (state, ";");
    /* Inside a function the target is its own scope, so globals can be read there but not changed:
       assigning to a global's name creates a local. */
    if (run) assign (state, state->locals != NULL ? state->locals : &state->globals, token->text, value);
  } else {
    expression (state, run);
    expect (state, ";");
  }
}

void calc_execute (calc *state) {
  state->pos = 0;
  state->returning = 0;
  while (peek (state)->kind != T_END) statement (state, 1);
}
