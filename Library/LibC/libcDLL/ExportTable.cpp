/** @file
  The export table: one block of constant data laid down at build time.

    DLL_EXPORT_TABLE    header (TableSize, LibraryGuid)
    DLL_EXPORT_ENTRY    rows, sorted by name in ascending byte order
    CHAR8               the names, packed end to end in row order

  The rows come from the lists in LibC.h, in whatever order the groups contribute them; the
  sorting, the duplicate check and the packing of the names all happen in the compiler. Nothing
  reads or writes the table at run time; only the image loader rebases its addresses.
**/
#include "libcDLL.h"
#include <LibC.h>

namespace {
#define EXPORT_NAME(Name, Routine)     #Name,
#define EXPORT_ROUTINE(Name, Routine)  , &LibC::Routine

// The rows' names, in contributed order.
constexpr const CHAR8  *kNames[] = { LIBC_EXPORTS (EXPORT_NAME) };
constexpr UINTN        kRowCount = sizeof (kNames) / sizeof (kNames[0]);

constexpr UINTN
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

// For every row of the table, the contributed row it holds.
struct ROW_ORDER {
  UINTN    Source[kRowCount];
};

constexpr ROW_ORDER
SortRows (
  VOID
  )
{
  ROW_ORDER  Order{};

  for (UINTN Index = 0; Index < kRowCount; Index++) {
    UINTN  Slot = Index;

    for ( ; Slot > 0 && CompareExportNames (kNames[Order.Source[Slot - 1]], kNames[Index]) > 0; Slot--) {
      Order.Source[Slot] = Order.Source[Slot - 1];
    }

    Order.Source[Slot] = Index;
  }

  return Order;
}

constexpr ROW_ORDER  kOrder = SortRows ();

constexpr bool
NamesAreUnique (
  VOID
  )
{
  for (UINTN Row = 1; Row < kRowCount; Row++) {
    if (CompareExportNames (kNames[kOrder.Source[Row - 1]], kNames[kOrder.Source[Row]]) == 0) {
      return false;
    }
  }

  return true;
}

static_assert (NamesAreUnique (), "two export rows carry the same name");

constexpr UINTN
PackedNameBytes (
  VOID
  )
{
  UINTN  Bytes = 0;

  for (UINTN Index = 0; Index < kRowCount; Index++) {
    Bytes += NameSize (kNames[Index]);
  }

  return Bytes;
}

constexpr UINTN  kNameBytes = PackedNameBytes ();

// The name block as it follows the rows, and where each row's name starts in it.
struct PACKED_NAMES {
  CHAR8    Bytes[kNameBytes];
  UINTN    Offset[kRowCount];
};

constexpr PACKED_NAMES
PackNames (
  VOID
  )
{
  PACKED_NAMES  Packed{};
  UINTN         Next = 0;

  for (UINTN Row = 0; Row < kRowCount; Row++) {
    const CHAR8  *Name = kNames[kOrder.Source[Row]];

    Packed.Offset[Row] = Next;
    for (UINTN Index = 0; Index < NameSize (Name); Index++) {
      Packed.Bytes[Next++] = Name[Index];
    }
  }

  return Packed;
}

constexpr PACKED_NAMES  kPacked = PackNames ();

struct EXPORT_IMAGE {
  DLL_EXPORT_TABLE    Table;
  DLL_EXPORT_ENTRY    Rows[kRowCount];
  CHAR8               Names[kNameBytes];
};

static_assert (__builtin_offsetof (EXPORT_IMAGE, Rows) == sizeof (DLL_EXPORT_TABLE), "rows follow the header");
static_assert (
  __builtin_offsetof (EXPORT_IMAGE, Names) == sizeof (DLL_EXPORT_TABLE) + kRowCount * sizeof (DLL_EXPORT_ENTRY),
  "names follow the last row"
  );

// The Index-th routine of a pack, keeping its own type.
template<UINTN Index, auto First, auto... Rest>
constexpr auto
Nth (
  VOID
  )
{
  if constexpr (Index == 0) {
    return First;
  } else {
    return Nth<Index - 1, Rest...> ();
  }
}

template<typename T, T... Values>
struct INTEGER_LIST {};

template<UINTN Count>
using INDEXES = __make_integer_seq<INTEGER_LIST, UINTN, Count>;

//
// The table itself. It is a template only so that the rows and the name bytes can be written as
// pack expansions; exactly one instance exists. Each row's Name points into the instance's own
// name block. Converting a routine to DLL_EXPORT_FUNCTION is the one step the compiler cannot
// treat as constexpr, so it folds this initializer instead; the build refuses any global
// constructor, so a table that needed code to initialise would not compile.
//
template<typename Rows, typename Bytes, auto... Routines>
extern const EXPORT_IMAGE  kExportImage;

template<UINTN... Row, UINTN... Byte, auto... Routines>
const EXPORT_IMAGE  kExportImage<INTEGER_LIST<UINTN, Row...>, INTEGER_LIST<UINTN, Byte...>, Routines...> = {
  { sizeof (DLL_EXPORT_TABLE) + kRowCount * sizeof (DLL_EXPORT_ENTRY), &gLibcDllLibraryGuid },
  {
    {
      (DLL_EXPORT_FUNCTION)Nth<kOrder.Source[Row], Routines...> (),
      &kExportImage<INTEGER_LIST<UINTN, Row...>, INTEGER_LIST<UINTN, Byte...>, Routines...>.Names[kPacked.Offset[Row]]
    } ...
  },
  { kPacked.Bytes[Byte] ... }
};

constexpr const EXPORT_IMAGE  &kImage = kExportImage<INDEXES<kRowCount>, INDEXES<kNameBytes> LIBC_EXPORTS (EXPORT_ROUTINE)>;
} // namespace

constinit const DLL_REGION  gExportRegion = { &kImage.Table, &kImage.Names };
