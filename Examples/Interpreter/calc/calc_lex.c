/* calc's tokens: numbers as strtod reads them (decimal or hexadecimal, exponents), names,
   strings with C's escapes, and operators of one or two characters. */
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "calc_internal.h"

/* Takes over token.text: it is freed here if the array cannot grow, and otherwise belongs to the
   array until calc_free_tokens. The store to state->tokens below relies on calc_fail not
   returning. */
static void push (calc *state, struct token token) {
  struct token *grown = realloc (state->tokens, (state->token_count + 1) * sizeof (*grown));
  if (grown == NULL) {
    free (token.text);
    calc_fail (state, "out of memory");
  }
  state->tokens = grown;
  state->tokens[state->token_count++] = token;
}

static char *copy (calc *state, const char *start, size_t length) {
  char *text = malloc (length + 1);
  if (text == NULL) calc_fail (state, "out of memory");
  memcpy (text, start, length);
  text[length] = '\0';
  return text;
}

int calc_tokenize (calc *state, const char *source) {
  static const char *const pairs[] = {"<=", ">=", "==", "!=", "&&", "||"};
  const char *p = source;
  int line = 1;

  for (;;) {
    struct token token = {T_END, line, 0.0, NULL};
    size_t i;

    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '#') {
      if (*p == '#') {
        while (*p != '\0' && *p != '\n') p++;
        continue;
      }
      if (*p == '\n') line++;
      p++;
    }
    /* Set again because skipping blanks and comments may have moved past newlines. */
    token.line = line;
    if (*p == '\0') {
      push (state, token);
      return 0;
    }

    /* A '.' starts a number only before a digit, and a sign is never part of one: "-2" becomes the
       operator '-' and the number 2. */
    if (isdigit ((unsigned char)*p) || (*p == '.' && isdigit ((unsigned char)p[1]))) {
      char *end;
      token.kind = T_NUMBER;
      token.number = strtod (p, &end);
      /* Rejects "12abc", where strtod stops at the 'a', instead of splitting it into a number and
         a name. */
      if (isalpha ((unsigned char)*end) || *end == '_') calc_fail (state, "line %d: bad number", line);
      p = end;
    } else if (isalpha ((unsigned char)*p) || *p == '_') {
      const char *start = p;
      while (isalnum ((unsigned char)*p) || *p == '_') p++;
      token.kind = T_NAME;
      token.text = copy (state, start, (size_t)(p - start));
    } else if (*p == '"') {
      char *text = copy (state, "", 0);
      size_t length = 0;
      for (p++; *p != '"'; p++) {
        char c = *p;
        char *grown;
        if (c == '\0' || c == '\n') {
          /* No token owns text yet, so it must be freed before calc_fail leaves. */
          free (text);
          calc_fail (state, "line %d: unterminated string", line);
        }
        if (c == '\\') {
          p++;
          /* Any other escaped character stands for itself, so \" adds a quote without ending the
             string. */
          c = *p == 'n' ? '\n' : *p == 't' ? '\t' : *p;
          if (c == '\0') {
            free (text);
            calc_fail (state, "line %d: unterminated string", line);
          }
        }
        /* Room for the new character and the terminator. */
        grown = realloc (text, length + 2);
        if (grown == NULL) {
          free (text);
          calc_fail (state, "out of memory");
        }
        text = grown;
        text[length++] = c;
        text[length] = '\0';
      }
      p++;
      token.kind = T_STRING;
      token.text = text;
    } else {
      token.kind = T_OP;
      /* Pairs are tried first, so "<=" is one token and not '<' then '='. A lone '&' or '|'
         matches neither list and fails. */
      for (i = 0; i < sizeof pairs / sizeof pairs[0]; i++) {
        if (strncmp (p, pairs[i], 2) == 0) break;
      }
      if (i < sizeof pairs / sizeof pairs[0]) {
        token.text = copy (state, p, 2);
        p += 2;
      } else if (strchr ("+-*/%^<>=!(){},;", *p) != NULL) {
        token.text = copy (state, p, 1);
        p++;
      } else {
        calc_fail (state, "line %d: unexpected character '%c'", line, *p);
      }
    }
    push (state, token);
  }
}

void calc_free_tokens (calc *state) {
  size_t i;
  /* Numbers and T_END have a NULL text, which free ignores. */
  for (i = 0; i < state->token_count; i++) free (state->tokens[i].text);
  free (state->tokens);
  state->tokens = NULL;
  state->token_count = 0;
}
