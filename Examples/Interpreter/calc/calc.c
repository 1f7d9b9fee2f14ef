/* calc's state and runs. */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "calc_internal.h"

/* Creates and frees interpreter states, and runs source given as a string or read from a file.
   calc_run tokenizes the text and then executes it under a setjmp point, so an error raised in
   either step lands back there and becomes -1, with its message in the state. Apart from the
   stream, a new state is all zero: no tokens, scopes or error text. */
calc *calc_new (FILE *out) {
  calc *state = calloc (1, sizeof (*state));
  if (state != NULL) state->out = out;
  return state;
}

void calc_free (calc *state) {
  size_t i;
  if (state == NULL) return;
  calc_free_tokens (state);
  for (i = 0; i < state->string_count; i++) free (state->strings[i]);
  free (state->strings);
  /* Only the array goes here: the variables' names are in the strings list, released just above. */
  free (state->globals.vars);
  free (state->functions);
  free (state);
}

int calc_run (calc *state, const char *source) {
  jmp_buf here;
  jmp_buf *outer = state->on_error;
  int failed = 0;

  /* A state runs one program: its functions point into its tokens. */
  if (state->token_count > 0) {
    state->error[0] = '\0';
    snprintf (state->error, sizeof state->error, "one run a state");
    return -1;
  }
  state->on_error = &here;
  if (setjmp (here) == 0) {
    calc_tokenize (state, source);
    calc_execute (state);
  } else {
    /* The jump skipped the scope exits of the calls in progress, so the loop below releases their
       scopes. */
    failed = 1;
    while (state->locals != NULL) calc_leave_scope (state);
    state->returning = 0;
  }
  state->on_error = outer;
  return failed ? -1 : 0;
}

int calc_run_file (calc *state, const char *path) {
  FILE *file = fopen (path, "r");
  char line[256];
  char *source = NULL;
  size_t length = 0;
  int status;

  if (file == NULL) {
    snprintf (state->error, sizeof state->error, "%s: %s", path, strerror (errno));
    return -1;
  }
  while (fgets (line, sizeof line, file) != NULL) {
    size_t more = strlen (line);
    char *grown = realloc (source, length + more + 1);
    if (grown == NULL) {
      free (source);
      fclose (file);
      snprintf (state->error, sizeof state->error, "out of memory");
      return -1;
    }
    source = grown;
    /* The extra byte is the terminator, so the text stays a valid string after each piece. */
    memcpy (source + length, line, more + 1);
    length += more;
  }
  fclose (file);
  status = calc_run (state, source != NULL ? source : "");
  free (source);
  return status;
}

const char *calc_error (const calc *state) { return state->error; }
