# The import library's symbols as an importer's linker sees them: every C name of the companion
# runtime (NAMES) and every name of the driver's table (as efi-exports lists the image; a thunk,
# or the companion's routine for the few it serves) defined, once, and public; the thunks' slots
# private to their object; nothing referred to that the library does not define (an importer
# links no other library).
#   cmake -DNM=llvm-nm -DLIBRARY=<firmware>/libDllImport.a -DNAMES="memcpy;strlen;..." [-DKIND=W]
#         -DEFI_EXPORTS=<efi-exports> -DIMAGE=<firmware>/libcDLL.efi -P CheckImportSymbols.cmake
# KIND is nm's letter for the definitions: T, or W for the gnu-efi build's weak ones.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/CheckSupport.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ExportTable.cmake)
read_export_table(${EFI_EXPORTS} ${IMAGE})
execute_process(COMMAND ${NM} ${LIBRARY} OUTPUT_VARIABLE Listing RESULT_VARIABLE Status)
if(NOT Status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
check_lines(Lines "${Listing}")

if(NOT KIND)
  set(KIND T)
endif()

set(Failures "")
set(Defined "")
set(Undefined "")
foreach(Line IN LISTS Lines)
  if(Line MATCHES " [A-Z] (DllImportSlot_.*)$")
    list(APPEND Failures "${CMAKE_MATCH_1} is public")
  endif()
  if(Line MATCHES "^ +U (.+)$")
    list(APPEND Undefined "${CMAKE_MATCH_1}")
  elseif(Line MATCHES " [A-TV-Z] (.+)$")
    list(APPEND Defined "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES Undefined)
foreach(Name IN LISTS Undefined)
  if(NOT Name IN_LIST Defined)
    list(APPEND Failures "${Name} is called but not defined")
  endif()
endforeach()
foreach(Name IN LISTS EXPORT_NAMES NAMES)
  set(Defined 0)
  foreach(Line IN LISTS Lines)
    if(Line MATCHES " ${KIND} ${Name}$")
      math(EXPR Defined "${Defined} + 1")
    endif()
  endforeach()
  if(NOT Defined EQUAL 1 AND Name IN_LIST EXPORT_NAMES)
    list(APPEND Failures "${Name} is defined ${Defined} times: each name of the driver's table needs its C name in the import library (a thunk of LIBC_IMPORTS in Library/DllImport/DllImport.cpp, or the companion's routine)")
  elseif(NOT Defined EQUAL 1)
    list(APPEND Failures "${Name} is defined ${Defined} times")
  endif()
endforeach()

check_report(Failures "${LIBRARY}")
list(LENGTH NAMES Count)
message(STATUS "${LIBRARY}: the ${EXPORT_ROWS} names of the table and ${Count} other C names defined once each, no slot public")
