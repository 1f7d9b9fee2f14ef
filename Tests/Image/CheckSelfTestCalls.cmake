# Every name of the driver's table (as efi-exports lists the image) called by the self-test: some
# object of its build refers to the name, as its checks call the routine by its C name, or holds
# it as a string of its own, as a check that reaches the driver's routine through
# DllImportAddress ("name") does (the C names the companion serves).
#   cmake -DNM=llvm-nm -DOBJECTS_DIR=<firmware>/CMakeFiles/SelfTest.dir -DEFI_EXPORTS=<efi-exports>
#         -DIMAGE=<firmware>/libcDLL.efi -P CheckSelfTestCalls.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/CheckSupport.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ExportTable.cmake)
read_export_table(${EFI_EXPORTS} ${IMAGE})

check_glob(Objects ${OBJECTS_DIR} *.obj "objects")
execute_process(COMMAND ${NM} --undefined-only ${Objects} OUTPUT_VARIABLE Listing RESULT_VARIABLE Status)
if(NOT Status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${OBJECTS_DIR}")
endif()
string(REGEX MATCHALL "U [A-Za-z_][A-Za-z_0-9]*" Called "${Listing}")
list(TRANSFORM Called REPLACE "^U " "")
foreach(Object IN LISTS Objects)
  file(STRINGS ${Object} Strings REGEX "^[A-Za-z_][A-Za-z_0-9]*$")
  list(APPEND Called ${Strings})
endforeach()

set(Failures "")
foreach(Name IN LISTS EXPORT_NAMES)
  if(NOT Name IN_LIST Called)
    list(APPEND Failures "${Name}: no check of the self-test calls it (Applications/SelfTest/<Group>Checks.cpp)")
  endif()
endforeach()
check_report(Failures "${OBJECTS_DIR}")
message(STATUS "the self-test calls each of the ${EXPORT_ROWS} names of the table")
