/** @file
  AArch64's one variant has no span of its own: the table of SpanSet.h does every set.
**/
#pragma once

#include <SpanSet.h>

namespace LibC {
template <typename... IGNORED>
static BLOCK_INLINE BOOLEAN VariantSpan (IGNORED &&...) { return FALSE; }
} // namespace LibC
