/* assert (expression). With NDEBUG defined where this header is included, nothing: the
   expression is not evaluated. Otherwise a false expression stops the image as a firmware
   ASSERT does: "ASSERT file(line): expression" on the console of the system table given to
   DllImportConstructor (when it has been called), then an invalid-opcode trap (ud2) in
   __libcDLL_assert with the file name's address in RCX, the line in RDX and the expression's
   text in R8, where the firmware's exception report and a debugger show them. It works at any
   time, before DllImportConstructor too.

   As C requires, each inclusion defines assert anew, by NDEBUG as it is then: no include
   guard. C11's static_assert is defined here for C, as _Static_assert. */
#include <sys/types.h>

__LIBCDLL_BEGIN
__LIBCDLL_API void __libcDLL_assert (const char *file, int line, const char *expression) __attribute__ ((noreturn));
__LIBCDLL_END

#undef assert
#ifdef NDEBUG
#define assert(expression)  ((void)0)
#else
#define assert(expression)  ((expression) ? (void)0 : __libcDLL_assert (__FILE__, __LINE__, #expression))
#endif

#if !defined (__cplusplus) && !defined (static_assert) && defined (__STDC_VERSION__) && __STDC_VERSION__ >= 201112L && __STDC_VERSION__ < 202311L
#define static_assert  _Static_assert
#endif
