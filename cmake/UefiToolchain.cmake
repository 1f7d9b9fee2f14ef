# What the UEFI toolchain files share (x86_64-uefi.cmake, aarch64-uefi.cmake): clang targeting
# Windows for the processor (PE/COFF objects, the UEFI calling convention), linked by lld-link
# into PE32+ images. Nothing of a hosted C library is used. The including file sets
# CMAKE_SYSTEM_PROCESSOR, UEFI_TARGET (clang's target) and UEFI_MACHINE (lld-link's /machine).
set(CMAKE_SYSTEM_NAME Generic)

find_program(UEFI_CLANG NAMES clang-14 clang REQUIRED)
find_program(UEFI_CLANGXX NAMES clang++-14 clang++ REQUIRED)
find_program(UEFI_LLD_LINK NAMES lld-link-14 lld-link REQUIRED)
find_program(UEFI_LLVM_AR NAMES llvm-ar-14 llvm-ar REQUIRED)

set(CMAKE_C_COMPILER ${UEFI_CLANG})
set(CMAKE_CXX_COMPILER ${UEFI_CLANGXX})
# The target goes on every command line apart from the flags, so that a user's CMAKE_C_FLAGS or
# CFLAGS add to it instead of replacing it (and compiling for the host).
set(CMAKE_C_COMPILER_TARGET ${UEFI_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${UEFI_TARGET})
set(CMAKE_AR ${UEFI_LLVM_AR})

# For a Windows target clang passes for MSVC, and on the Generic system CMake then gives it no
# target option, no dependency files and no flags per configuration: all stated here, as CMake
# has them for clang elsewhere. Dependency files make Ninja and Makefiles rebuild what includes a changed
# header. The image options stay on the targets (UefiImage.cmake, libcDLL::DllImport), in
# every configuration.
foreach(Language C CXX)
  set(CMAKE_${Language}_COMPILE_OPTIONS_TARGET "--target=")
  set(CMAKE_DEPFILE_FLAGS_${Language} "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
  set(CMAKE_${Language}_DEPFILE_FORMAT gcc)
  set(CMAKE_${Language}_DEPENDS_USE_COMPILER TRUE)
  set(CMAKE_${Language}_FLAGS_DEBUG_INIT "-O0 -g")
  set(CMAKE_${Language}_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
  set(CMAKE_${Language}_FLAGS_RELWITHDEBINFO_INIT "-O2 -g -DNDEBUG")
  set(CMAKE_${Language}_FLAGS_MINSIZEREL_INIT "-Os -DNDEBUG")
  # Static libraries as deterministic archives (llvm-ar's default, stated): members without
  # time stamps, owners or modes, and named without their folders.
  set(CMAKE_${Language}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${Language}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${Language}_ARCHIVE_FINISH "<CMAKE_AR> sD <TARGET>")
endforeach()
set(CMAKE_LINKER ${UEFI_LLD_LINK})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_EXECUTABLE_SUFFIX .efi)
set(CMAKE_C_OUTPUT_EXTENSION .obj)
set(CMAKE_CXX_OUTPUT_EXTENSION .obj)
set(CMAKE_STATIC_LIBRARY_SUFFIX .lib)
set(CMAKE_STATIC_LIBRARY_PREFIX "")
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_LINKER> /nologo <LINK_FLAGS> <OBJECTS> <LINK_LIBRARIES> /out:<TARGET>")
set(CMAKE_C_LINK_EXECUTABLE "<CMAKE_LINKER> /nologo <LINK_FLAGS> <OBJECTS> <LINK_LIBRARIES> /out:<TARGET>")
