/** @file
  The groups of checks on the imported routines, each run when every name its checks call is
  resolved.
**/
#include "SelfTest.h"
#include <DllImport.h>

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

static constexpr CHECK_GROUP  kGroups[] = {
  { "errno and stubs", "__errno_location abort stat fclose fopen fread fwrite getenv secure_getenv getuid geteuid getgid getegid getpid printf sscanf strerror strtol strtoul", CheckStubs },
  { "heap", "malloc realloc free __errno_location", CheckHeap },
  { "strings", "memset memcmp strcmp strchr strrchr strspn strcspn strncasecmp", CheckStrings },
  { "classes", "isalnum isdigit isspace isupper isxdigit tolower", CheckClasses },
  { "time", "time gettimeofday gmtime free", CheckTime },
  { "inet_pton", "inet_pton __errno_location", CheckInet },
  { "qsort", "qsort malloc free", CheckSort },
  { "setjmp", "", CheckJumps },
  { "math", "", CheckMath },
  { "stack probes", "", CheckStackProbes },
};

// Runs the group when all it needs is resolved; otherwise one failure naming what is missing.
static VOID
RunGroup (
  const CHECK_GROUP  &Group
  )
{
  BOOLEAN  Complete = TRUE;

  CheckGroup (Group.Name);
  for (const CHAR8 *Name = Group.Needs; *Name != '\0'; ) {
    UINTN                   Length = 0;
    const DLL_IMPORT_ENTRY  *Row;

    for ( ; Name[Length] != ' ' && Name[Length] != '\0'; Length++) {
    }

    Row = FindImport (Name, Length);
    if ((Row == NULL) || (*Row->Slot == NULL)) {
      if (Complete) {
        ConsolePrint ("FAIL %s: not run, missing from libcDLL's exports:", Group.Name);
        gChecksFailed++;
        Complete = FALSE;
      }

      ConsolePrint (" %s", Row == NULL ? "(a name the import library lacks)" : Row->Name);
    }

    Name += (Name[Length] == ' ') ? Length + 1 : Length;
  }

  if (!Complete) {
    ConsolePrint ("\n");
    return;
  }

  Group.Run ();
}

VOID
RunGroups (
  VOID
  )
{
  for (const CHECK_GROUP &Group : kGroups) {
    RunGroup (Group);
  }
}
