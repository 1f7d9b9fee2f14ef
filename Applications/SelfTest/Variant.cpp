/** @file
  The variant of the memory and string routines this processor gets (x86-64 only).
**/
#include "SelfTest.h"
#include <string.h>

#if defined (__x86_64__)
#include <Variant.h>

//
// Which variant of the memory and string routines the driver runs here: the one its entry
// chooses by CPUID, with the same rule. The export table has no room to ask the driver itself;
// every check of the strings group then runs on that variant.
//
VOID
CheckVariant (
  VOID
  )
{
  LIBC_VARIANT  Variant = ProcessorVariant ();
  UINT32        Eax;
  UINT32        Ebx;
  UINT32        Ecx = 0;
  UINT32        Edx;

  CheckGroup ("variant");
  __get_cpuid (1, &Eax, &Ebx, &Ecx, &Edx);
  ConsolePrint (
    "variant: %s (SSSE3 %s, SSE4.1 %s, SSE4.2 %s)\n",
    kLibcVariantNames[Variant],
    (Ecx & kCpuidSsse3) != 0 ? "yes" : "no",
    (Ecx & kCpuidSse41) != 0 ? "yes" : "no",
    (Ecx & kCpuidSse42) != 0 ? "yes" : "no"
    );
  if (gExpect.VariantGiven) {
    Check (Variant == gExpect.Variant, "variant %s, expected %s", kLibcVariantNames[Variant], kLibcVariantNames[gExpect.Variant]);
  }
}

//
// The import library's companion runs its spans (strpbrk, strtok) in the variant its constructor
// chose by the driver's rule: read from this image's own copy of the choice, and a span of each
// kind (a set within 16 bytes, and a longer one) on this processor.
//
VOID
CheckCompanionVariant (
  VOID
  )
{
  static CHAR8  Text[] = "key=value;next";

  Check (
    LibC::gVariant == ProcessorVariant (),
    "the companion runs variant %s, the processor's is %s",
    kLibcVariantNames[LibC::gVariant],
    kLibcVariantNames[ProcessorVariant ()]
    );
  Check (strpbrk (Text, ";=") == Text + 3, "strpbrk (\"%s\", \";=\") found no '='", Text);
  Check (strpbrk (Text, "0123456789ABCDEFGHIJz;") == Text + 9, "strpbrk (\"%s\") with a 22-byte set found no ';'", Text);
  Check (strcmp (strtok (Text, "=;"), "key") == 0, "strtok (\"key=value;next\", \"=;\") gave no \"key\"");
}
#endif
