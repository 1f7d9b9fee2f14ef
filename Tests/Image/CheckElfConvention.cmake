# The gnu-efi build of the import library switches EFIAPI to the ELF platform's convention once
# Library/DllImport/Elf/Convention.h has declared the firmware's interfaces: a header with an
# interface (a function pointer type marked EFIAPI) that is first read after the switch would
# call the firmware in the wrong convention, unnoticed. From the compiler's dependency files of
# that build: every header read that declares such a type is one Convention.h includes, or one
# of ALLOWED (regular expressions of declarations meant for the platform's convention, such as
# a C callback).
#   cmake -DOBJECTS_DIR=<firmware>/CMakeFiles/DllImportGnuEfi.dir -DCONVENTION=<...>/Convention.h
#         -DALLOWED=COMPARE_FUNCTION -P CheckElfConvention.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/CheckSupport.cmake)
file(STRINGS ${CONVENTION} Includes REGEX "^#include <.+>$")
list(TRANSFORM Includes REPLACE "^#include <(.+)>$" "\\1")
check_glob(DepFiles ${OBJECTS_DIR} *.d "dependency files")

set(Headers "")
foreach(DepFile IN LISTS DepFiles)
  file(READ ${DepFile} Text)
  string(REGEX MATCHALL "[^ \t\n\\\\]+\\.h" Found "${Text}")
  list(APPEND Headers ${Found})
endforeach()
list(REMOVE_DUPLICATES Headers)

set(Failures "")
foreach(Header IN LISTS Headers)
  get_filename_component(Name ${Header} NAME)
  if(Name IN_LIST Includes)
    continue()
  endif()
  file(READ ${Header} Content)
  check_lines(Lines "${Content}")
  list(FILTER Lines INCLUDE REGEX "\\(EFIAPI[ \t]*\\*")
  foreach(Allowed IN LISTS ALLOWED)
    list(FILTER Lines EXCLUDE REGEX "${Allowed}")
  endforeach()
  foreach(Line IN LISTS Lines)
    string(STRIP "${Line}" Line)
    list(APPEND Failures "${Name}: ${Line}")
  endforeach()
endforeach()

list(LENGTH Headers Count)
check_report(Failures "interfaces declared after Convention.h switched EFIAPI (include their headers there)")
message(STATUS "${Count} headers of the gnu-efi build: every UEFI interface declared before the switch")
