/** @file
  The heap on the real firmware pool: block headers, realloc's moves and copies, and free
  really giving memory back.
**/
#include "SelfTest.h"
#include <errno.h>
#include <stdlib.h>

BOOLEAN
HasHeapHeader (
  const VOID  *Block,
  UINT64      Size
  )
{
  const UINT8  *Header = (const UINT8 *)Block - 16;

  return Header[0] == 'c' && Header[1] == 'm' && Header[2] == 'h' && Header[3] == 'd' &&
         *(const UINT64 *)(Header + 8) == Size;
}

// A byte pattern that repeats only every 64 KiB, so that bytes copied to the wrong place show.
static UINT8
Pattern (
  UINTN  Index,
  UINT8  Seed
  )
{
  return (UINT8)(Seed + Index * 7 + (Index >> 8));
}

static VOID
Fill (
  VOID   *Block,
  UINTN  Length,
  UINT8  Seed
  )
{
  for (UINTN Index = 0; Index < Length; Index++) {
    ((UINT8 *)Block)[Index] = Pattern (Index, Seed);
  }
}

static BOOLEAN
Holds (
  const VOID  *Block,
  UINTN       Length,
  UINT8       Seed
  )
{
  for (UINTN Index = 0; Index < Length; Index++) {
    if (((const UINT8 *)Block)[Index] != Pattern (Index, Seed)) {
      return FALSE;
    }
  }

  return TRUE;
}

UINT64
UnservableSize (
  UINTN  Index
  )
{
  constexpr UINT64  Half = (UINT64)1 << 63;

  if (Index < 4112) {
    return Half - 16 + Index;
  }

  Index -= 4112;
  if (Index < 8192) {
    return (UINT64)0 - 8192 + Index;
  }

  return Half + (Index - 8192) * ((UINT64)1 << 53);
}

//
// Every size no object can have is refused before the pool is asked: NULL, errno as it was, the
// old block intact. The firmware's pool itself would wrap most of them and overrun memory.
//
static VOID
CheckUnservableSizes (
  VOID   *Block,
  UINTN  Length,
  UINT8  Seed
  )
{
  UINTN   Refused = 0;
  UINT64  Size    = 0;

  errno = 1234;
  for (UINTN Index = 0; Index < kUnservableSizeCount; Index++) {
    Size = UnservableSize (Index);
    if ((malloc (Size) != NULL) || (realloc (Block, Size) != NULL) || (realloc (NULL, Size) != NULL)) {
      break;
    }

    Refused++;
  }

  Check (Refused == kUnservableSizeCount, "malloc or realloc of %lu bytes did not give NULL", Size);
  Check (errno == 1234, "a refused size set errno to %d", errno);
  Check (HasHeapHeader (Block, Length) && Holds (Block, Length, Seed), "a refused realloc changed the block");
}

VOID
CheckHeap (
  VOID
  )
{
  static constexpr size_t  Sizes[] = { 0, 1, 24, 100, 4096, 1 << 20, 16 << 20 };
  VOID                     *Blocks[sizeof (Sizes) / sizeof (Sizes[0])];

  //
  // All blocks live at once, each filled with its own pattern: a block that overlapped another,
  // or a header outside its pool allocation, would show in a neighbour's bytes.
  //
  for (UINTN Index = 0; Index < sizeof (Sizes) / sizeof (Sizes[0]); Index++) {
    Blocks[Index] = malloc (Sizes[Index]);
    if (Check (Blocks[Index] != NULL, "malloc (%lu) = NULL", Sizes[Index])) {
      Check (HasHeapHeader (Blocks[Index], Sizes[Index]), "malloc (%lu): no 'cmhd' header with the size at block - 16", Sizes[Index]);
      Check ((UINTN)Blocks[Index] % 8 == 0, "malloc (%lu) = %p, not 8-byte aligned", Sizes[Index], Blocks[Index]);
      Fill (Blocks[Index], Sizes[Index], (UINT8)Index);
    }
  }

  for (UINTN Index = 0; Index < sizeof (Sizes) / sizeof (Sizes[0]); Index++) {
    if (Blocks[Index] != NULL) {
      Check (Holds (Blocks[Index], Sizes[Index], (UINT8)Index) && HasHeapHeader (Blocks[Index], Sizes[Index]), "malloc (%lu): the block or its header changed while other blocks were written", Sizes[Index]);
      free (Blocks[Index]);
    }
  }

  //
  // realloc always moves, carries over the smaller of the two sizes, and takes NULL as malloc.
  //
  VOID  *Old    = malloc (10);
  VOID  *Grown  = NULL;
  VOID  *Shrunk = NULL;

  if (Check (Old != NULL, "malloc (10) = NULL")) {
    Fill (Old, 10, 0x31);
    Grown = realloc (Old, 100);
    Check (Grown != NULL && Grown != Old && HasHeapHeader (Grown, 100) && Holds (Grown, 10, 0x31), "realloc (10-byte block, 100) did not move the block and carry over its 10 bytes");
  }

  if (Grown != NULL) {
    Shrunk = realloc (Grown, 4);
    Check (Shrunk != NULL && Shrunk != Grown && HasHeapHeader (Shrunk, 4) && Holds (Shrunk, 4, 0x31), "realloc (block, 4) did not move the block and carry over 4 bytes");
  }

  //
  // A long carry, 64 KiB and more: the copy takes the processor's string instructions there, in
  // the direction the firmware leaves set, and the bytes after the last whole word one by one.
  //
  static constexpr size_t  LongSize = (64 << 10) + 5;
  VOID                     *Long    = malloc (LongSize);
  VOID                     *Longer  = NULL;

  if (Check (Long != NULL, "malloc (64 KiB + 5) = NULL")) {
    Fill (Long, LongSize, 0x52);
    Longer = realloc (Long, 80 << 10);
    Check (Longer != NULL && HasHeapHeader (Longer, 80 << 10) && Holds (Longer, LongSize, 0x52), "realloc (64 KiB + 5-byte block, 80 KiB) did not carry over its bytes");
    free (Longer != NULL ? Longer : Long);
  }

  VOID  *FromNull = realloc (NULL, 10);
  VOID  *Empty    = NULL;

  if (Check (FromNull != NULL && HasHeapHeader (FromNull, 10), "realloc (NULL, 10) is not a 10-byte block")) {
    Empty = realloc (FromNull, 0);
    Check (Empty != NULL && Empty != FromNull && HasHeapHeader (Empty, 0), "realloc (block, 0) is not a new block of size 0");
  }

  //
  // Requests the pool cannot meet, or whose size overflows with the header, give NULL; a failed
  // realloc leaves the block as it was.
  //
  Check (malloc ((size_t)1 << 40) == NULL, "malloc (1 TiB) did not fail");
  Check (malloc ((size_t)0 - 8) == NULL, "malloc (2^64 - 8) did not fail");
  if (Shrunk != NULL) {
    Check (realloc (Shrunk, (size_t)1 << 40) == NULL, "realloc (block, 1 TiB) did not fail");
    Check (HasHeapHeader (Shrunk, 4) && Holds (Shrunk, 4, 0x31), "a failed realloc changed the block");
    CheckUnservableSizes (Shrunk, 4, 0x31);
  }

  free (Shrunk);
  free (Empty);
  free (NULL);

  //
  // Half the machine's memory: while one such block is held a second cannot be had, and once it
  // is freed a new one can, so free really hands the pages back to the pool.
  //
  VOID  *Large = malloc (128 << 20);

  if (Check (Large != NULL, "malloc (128 MiB) = NULL")) {
    VOID  *Second = malloc (128 << 20);

    Check (Second == NULL, "two 128 MiB blocks fit: the machine has more than the runner's 256 MiB");
    free (Second);
    free (Large);
    Large = malloc (128 << 20);
    Check (Large != NULL, "malloc (128 MiB) = NULL after the previous 128 MiB block was freed");
    free (Large);
  }
}
