/** @file
  The groups of checks on the imported routines, each run when every name its checks call is
  resolved.
**/
#include "SelfTest.h"
#include <DllImport.h>
#include <LibC.h>

static const DLL_IMPORT_ENTRY *
FindImport (
  const CHAR8  *Name,
  UINTN        Length
  )
{
  UINTN                   Count;
  const DLL_IMPORT_ENTRY  *Rows = DllImportRows (&Count);

  for (UINTN Index = 0; Index < Count; Index++) {
    if (SameName (Rows[Index].Name, Name, Length)) {
      return &Rows[Index];
    }
  }

  return NULL;
}

namespace {
struct CHECK_GROUP {
  const CHAR8    *Name;
  const CHAR8    *Needs;    // the imported names its checks call
  VOID (*Run)(VOID);
};
} // namespace

//
// Each group needs its own rows of one of the driver's group lists (LibC.h), so that its checks
// need a new export of the group at once, and the few names of other groups its checks call.
// The groups of the import library's own routines need no export (NO_EXPORTS).
//
#define NO_EXPORTS(ROW)
#define SELF_TEST_GROUPS(GROUP)                                               \
  GROUP ("errno and stubs", LIBC_STUB_EXPORTS,   "",                 CheckStubs)       \
  GROUP ("heap",            LIBC_HEAP_EXPORTS,   "__errno_location", CheckHeap)        \
  GROUP ("strings",         LIBC_STRING_EXPORTS, "",                 CheckStrings)     \
  GROUP ("classes",         LIBC_CTYPE_EXPORTS,  "",                 CheckClasses)     \
  GROUP ("time",            LIBC_TIME_EXPORTS,   "free",             CheckTime)        \
  GROUP ("inet_pton",       LIBC_INET_EXPORTS,   "__errno_location", CheckInet)        \
  GROUP ("qsort",           LIBC_SORT_EXPORTS,   "malloc free",      CheckSort)        \
  GROUP ("setjmp",          NO_EXPORTS,          "",                 CheckJumps)       \
  GROUP ("math",            NO_EXPORTS,          "",                 CheckMath)        \
  GROUP ("stack probes",    NO_EXPORTS,          "",                 CheckStackProbes)

#define NEEDS(Name, Routine)                 #Name " "
#define GROUP_ENTRY(Name, List, Also, Run)   { Name, List (NEEDS) Also, Run },
#define COUNT_ROW(Name, Routine)             + 1
#define GROUP_ROWS(Name, List, Also, Run)    List (COUNT_ROW)

static constexpr CHECK_GROUP  kGroups[] = { SELF_TEST_GROUPS (GROUP_ENTRY) };

static_assert (
  0 SELF_TEST_GROUPS (GROUP_ROWS) == 0 LIBC_EXPORTS (COUNT_ROW),
  "SELF_TEST_GROUPS does not take each group list of LIBC_EXPORTS (LibC.h) once"
  );

//
// Runs the group when all it needs is resolved; otherwise one failure naming what the import
// library or libcDLL's table lacks. An import that failed whole left every slot empty, so the
// provider (Link, when there is one) is asked for each name whose slot is empty.
//
static VOID
RunGroup (
  const CHECK_GROUP  &Group,
  DLL_LINK_PROTOCOL  *Link
  )
{
  BOOLEAN  Resolved = TRUE;
  BOOLEAN  Listed   = FALSE;

  CheckGroup (Group.Name);
  for (const CHAR8 *Name = Group.Needs; *Name != '\0'; ) {
    UINTN                   Length = 0;
    const DLL_IMPORT_ENTRY  *Row;

    for ( ; Name[Length] != ' ' && Name[Length] != '\0'; Length++) {
    }

    Row = FindImport (Name, Length);
    if ((Row == NULL) || (*Row->Slot == NULL)) {
      Resolved = FALSE;
      if ((Row == NULL) || (Link == NULL) || !ResolvesFromDriver (Link, Row->Name)) {
        if (!Listed) {
          ConsolePrint ("FAIL %s: not run, missing from libcDLL's exports:", Group.Name);
          gChecksFailed++;
          Listed = TRUE;
        }

        if (Row == NULL) {
          ConsolePrint (" ");
          for (UINTN Index = 0; Index < Length; Index++) {
            ConsolePrint ("%c", Name[Index]);
          }

          ConsolePrint (" (the import library lacks it)");
        } else {
          ConsolePrint (" %s", Row->Name);
        }
      }
    }

    Name += (Name[Length] == ' ') ? Length + 1 : Length;
  }

  if (Listed) {
    ConsolePrint ("\n");
  } else if (!Resolved) {
    Check (FALSE, "not run: libcDLL exports all it needs, but they were not imported");
  } else {
    Group.Run ();
  }
}

VOID
RunGroups (
  VOID
  )
{
  DLL_LINK_PROTOCOL  *Link;

  if (EFI_ERROR (gBS->LocateProtocol (&gDllLinkProtocolGuid, NULL, (VOID **)&Link))) {
    Link = NULL;
  }

  for (const CHECK_GROUP &Group : kGroups) {
    RunGroup (Group, Link);
  }
}
