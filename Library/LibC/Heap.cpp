/** @file
  malloc, realloc and free over the firmware pool captured at entry. The library keeps no heap
  of its own: every block is a separate pool allocation with a HEAP_BLOCK_HEADER in front of it.
  Failures return NULL and leave errno alone.
**/
#include "Bytes.h"
#include "Heap.h"
#include "LibC.h"
#include <FirmwareTables.h>

namespace LibC {
VOID *
PoolAllocate (
  UINTN  Size
  )
{
  VOID  *Buffer = NULL;

  if (EFI_ERROR (gBS->AllocatePool (EfiBootServicesData, Size, &Buffer))) {
    return NULL;
  }

  return Buffer;
}

VOID
PoolFree (
  VOID  *Buffer
  )
{
  gBS->FreePool (Buffer);
}

//
// A new block of Size bytes with its header written, or NULL. A request no pool could serve
// fails here, before the pool is asked: the firmware's pool rounds a size near 2^64 up past
// zero and goes on to fill memory it never had.
//
static HEAP_BLOCK_HEADER *
AllocateBlock (
  UINTN  Size
  )
{
  if (Size > kLargestObject - sizeof (HEAP_BLOCK_HEADER)) {
    return NULL;
  }

  HEAP_BLOCK_HEADER  *Header = (HEAP_BLOCK_HEADER *)PoolAllocate (sizeof (HEAP_BLOCK_HEADER) + Size);

  if (Header == NULL) {
    return NULL;
  }

  Header->Signature = kHeapBlockSignature;
  Header->Size      = Size;
  return Header;
}

static HEAP_BLOCK_HEADER *
HeaderOf (
  VOID  *Block
  )
{
  return (HEAP_BLOCK_HEADER *)Block - 1;
}

VOID *EFIAPI
malloc (
  size_t  Size
  )
{
  HEAP_BLOCK_HEADER  *Header = AllocateBlock (Size);

  return Header == NULL ? NULL : Header + 1;
}

// Always moves. On failure the old block stays intact and owned by the caller.
VOID *EFIAPI
realloc (
  VOID    *Block,
  size_t  Size
  )
{
  HEAP_BLOCK_HEADER  *Header = AllocateBlock (Size);

  if (Header == NULL) {
    return NULL;
  }

  if (Block != NULL) {
    UINT64  OldSize = HeaderOf (Block)->Size;

    CopyBytes (Header + 1, Block, OldSize < Size ? OldSize : Size);
    PoolFree (HeaderOf (Block));
  }

  return Header + 1;
}

VOID EFIAPI
free (
  VOID  *Block
  )
{
  if (Block != NULL) {
    PoolFree (HeaderOf (Block));
  }
}
} // namespace LibC
