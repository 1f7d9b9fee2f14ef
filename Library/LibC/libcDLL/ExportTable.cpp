/** @file
  The export table: one block of constant data laid down at build time.

    DLL_EXPORT_TABLE    header (TableSize, LibraryGuid)
    DLL_EXPORT_ENTRY    rows, sorted by name in ascending byte order
    CHAR8               the names, packed end to end in row order

  The rows come from the lists in LibC.h, in whatever order the groups contribute them. The
  compiler sorts the names, refuses the build on a duplicate, packs the names, and writes each
  row at its name's place in the sorted order. Nothing reads or writes the table at run time;
  only the image loader rebases its addresses.
**/
#include "libcDLL.h"
#include <LibC.h>

#define EXPORT_NAME(Name, Routine)  #Name,

// The rows' names, in contributed order.
static constexpr const CHAR8  *kContributedNames[] = { LIBC_EXPORTS (EXPORT_NAME) };
static constexpr UINTN        kRowCount            = sizeof (kContributedNames) / sizeof (kContributedNames[0]);

namespace {
struct NAME_LIST {
  const CHAR8    *Names[kRowCount];
};
} // namespace

// The names in table order: an insertion sort.
static constexpr NAME_LIST
SortNames (
  VOID
  )
{
  NAME_LIST  Sorted{};

  for (UINTN Index = 0; Index < kRowCount; Index++) {
    UINTN  Slot = Index;

    for ( ; Slot > 0 && CompareExportNames (Sorted.Names[Slot - 1], kContributedNames[Index]) > 0; Slot--) {
      Sorted.Names[Slot] = Sorted.Names[Slot - 1];
    }

    Sorted.Names[Slot] = kContributedNames[Index];
  }

  return Sorted;
}

static constexpr NAME_LIST  kSorted = SortNames ();

// Each name before the next: in order, and no name twice.
static constexpr bool
StrictlyAscending (
  VOID
  )
{
  for (UINTN Row = 1; Row < kRowCount; Row++) {
    if (CompareExportNames (kSorted.Names[Row - 1], kSorted.Names[Row]) >= 0) {
      return false;
    }
  }

  return true;
}

static_assert (StrictlyAscending (), "two export rows carry the same name");

// The row that holds Name.
static constexpr UINTN
RowOf (
  const CHAR8  *Name
  )
{
  UINTN  Row = 0;

  while (CompareExportNames (kSorted.Names[Row], Name) != 0) {
    Row++;
  }

  return Row;
}

static constexpr UINTN
NameSize (
  const CHAR8  *Name
  )
{
  UINTN  Size = 1;

  while (Name[Size - 1] != '\0') {
    Size++;
  }

  return Size;
}

// Where Row's name starts in the name block: after the names of every row before it.
static constexpr UINTN
NameOffset (
  UINTN  Row
  )
{
  UINTN  Offset = 0;

  for (UINTN Before = 0; Before < Row; Before++) {
    Offset += NameSize (kSorted.Names[Before]);
  }

  return Offset;
}

static constexpr UINTN  kNameBytes = NameOffset (kRowCount);

// The name block as it follows the rows.
namespace {
struct NAME_BLOCK {
  CHAR8    Bytes[kNameBytes];
};
} // namespace

static constexpr NAME_BLOCK
PackNames (
  VOID
  )
{
  NAME_BLOCK  Packed{};
  UINTN       Next = 0;

  for (UINTN Row = 0; Row < kRowCount; Row++) {
    for (UINTN Index = 0; Index < NameSize (kSorted.Names[Row]); Index++) {
      Packed.Bytes[Next++] = kSorted.Names[Row][Index];
    }
  }

  return Packed;
}

namespace {
struct EXPORT_IMAGE {
  DLL_EXPORT_TABLE    Table;
  DLL_EXPORT_ENTRY    Rows[kRowCount];
  NAME_BLOCK          Names;
};
} // namespace

static_assert (__builtin_offsetof (EXPORT_IMAGE, Rows) == sizeof (DLL_EXPORT_TABLE), "rows follow the header");
static_assert (
  __builtin_offsetof (EXPORT_IMAGE, Names) == sizeof (DLL_EXPORT_TABLE) + kRowCount * sizeof (DLL_EXPORT_ENTRY),
  "names follow the last row"
  );

//
// The table itself. Each row is written at its name's row, with an array designator (an
// extension clang takes in C++ as in C99), and points into the table's own name block.
// Converting a routine to DLL_EXPORT_FUNCTION is no constant expression, so the compiler folds
// this initializer rather than evaluate it; the build refuses any global constructor, so a table
// that needed code to initialise would not compile.
//
#define EXPORT_ROW(Name, Routine) \
  [RowOf (#Name)] = { (DLL_EXPORT_FUNCTION)&LibC::Routine, &kImage.Names.Bytes[NameOffset (RowOf (#Name))] },

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wc99-designator"
static const EXPORT_IMAGE  kImage = {
  { sizeof (DLL_EXPORT_TABLE) + kRowCount * sizeof (DLL_EXPORT_ENTRY), &gLibcDLLLibraryGuid },
  { LIBC_EXPORTS (EXPORT_ROW) },
  PackNames ()
};
#pragma clang diagnostic pop

constinit const DLL_REGION  gExportRegion = { &kImage.Table, &kImage.Names };
