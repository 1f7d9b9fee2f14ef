/* The interpreter example's own checks against the host C library: the outputs its checks
   expect are the host's, so that in firmware the same checks hold the SDK to them. */
#include <stdio.h>

#include "calc/calc.h"

static int passed, failed;

static void report (void *context, int ok, const char *name, const char *detail) {
  (void)context;
  if (ok) {
    passed++;
  } else {
    failed++;
    printf ("FAIL %s: %s\n", name, detail);
  }
}

int main (void) {
  calc_self_test (report, NULL);
  printf ("%d passed, %d failed\n", passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}
