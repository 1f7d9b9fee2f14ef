/* Signals in an image that no signal reaches, from the import library. The firmware delivers
   none: a processor exception (a fault, a division by zero) goes to the firmware's own handler,
   which stops the machine, and a key press goes to the console. A handler runs only when the
   image calls raise, at once, on the caller's stack and at its TPL, and stays installed.

   signal takes a handler, SIG_IGN or SIG_DFL for the six signals below and returns the one it
   replaces; for any other number it returns SIG_ERR and sets errno to EINVAL (through the
   imports: after DllImportConstructor). raise returns 0 once the handler has returned or for an
   ignored signal, and nonzero for another number and for SIG_DFL, the default of every signal:
   there is no process for a default action to end (abort, too, returns to its caller). */
#pragma once

#include <sys/types.h>

typedef int sig_atomic_t;

__LIBCDLL_BEGIN
typedef void (__LIBCDLL_API *__sighandler_t)(int);

__LIBCDLL_API __sighandler_t signal (int sig, __sighandler_t handler);
__LIBCDLL_API int raise (int sig);
__LIBCDLL_END

#define SIG_DFL  ((__sighandler_t)0)
#define SIG_IGN  ((__sighandler_t)1)
#define SIG_ERR  ((__sighandler_t)-1)

#define SIGINT   2
#define SIGILL   4
#define SIGABRT  6
#define SIGFPE   8
#define SIGSEGV  11
#define SIGTERM  15
