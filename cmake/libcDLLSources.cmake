# The driver's sources, shared by the firmware image and the host library the tests use.
set(LIBCDLL_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# Every routine is written once. The byte and string routines build on the processor's block
# primitives and variants (Blocks.h): x86-64's in Library/LibC/X64/ (SSE2, SSE4.2, the string
# instructions), AArch64's in Library/LibC/AArch64/ (NEON), whose folder goes on the include path.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(LIBCDLL_PROCESSOR_DIR ${LIBCDLL_ROOT}/Library/LibC/AArch64)
else()
  set(LIBCDLL_PROCESSOR_DIR ${LIBCDLL_ROOT}/Library/LibC/X64)
endif()

set(LIBCDLL_SOURCES
  libcDLL/DriverEntry.cpp
  libcDLL/Linkage.cpp
  libcDLL/ExportTable.cpp
  libcDLL/StackGuard.cpp
  Stubs.cpp
  Bytes.cpp
  Heap.cpp
  String.cpp
  CType.cpp
  Time.cpp
  Inet.cpp
  Sort.cpp
)
list(TRANSFORM LIBCDLL_SOURCES PREPEND ${LIBCDLL_ROOT}/Library/LibC/)

# The companion C runtime of the import library (see Library/DllImport/Companion/Companion.h),
# built into every importer beside the thunks (with the driver's byte primitives, Bytes.cpp, which
# it shares), and on the host for its tests.
set(DLL_IMPORT_COMPANION_SOURCES
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/String.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/Stdlib.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/Number.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/Strtod.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/CType.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/Time.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/Format.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/Scan.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/Console.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/Clock.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/Locale.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/Math.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/CompilerHelpers.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/Jump.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/Signal.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/Files.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/Stdio.cpp
  ${LIBCDLL_ROOT}/Library/DllImport/Companion/Exit.cpp
)

set(LIBCDLL_INCLUDE_DIRS
  ${LIBCDLL_ROOT}/Include
  ${LIBCDLL_ROOT}/Library/LibC
  ${LIBCDLL_PROCESSOR_DIR}
  ${LIBCDLL_ROOT}/Library/LibC/libcDLL
)

# Freestanding C++ on both builds: no library, no exceptions or RTTI, no red zone (firmware
# interrupts run on the same stack), no static constructors, and the stack protector in its
# classic form: frames with a byte array of 8 bytes or more.
set(LIBCDLL_COMPILE_OPTIONS
  -std=c++20
  -ffreestanding
  -fno-exceptions
  -fno-rtti
  -mno-red-zone
  -fstack-protector
  -O2
  -Wall
  -Wno-unused-parameter
  -Werror=global-constructors
)
