# The freestanding build's routines, as the compiler left them: disassembles the driver image's
# objects and fails if any routine calls or jumps to itself (a loop the compiler recognised as
# the very routine it is in, or a recursion nobody meant). Only qsort's SortRange and MergeRuns
# recurse, by design, each into the smaller part of its range. Which routines carry the
# stack-protection check is GuardedRoutines.sh's.
#
# A call to a C library routine (a loop the compiler turned into memset, say) needs no check
# here: the image links with /nodefaultlib and nothing else defines such a name, so lld-link
# refuses the image with "undefined symbol" and no test ever sees those objects.
#   cmake -DOBJDUMP=llvm-objdump -DOBJECTS_DIR=<firmware>/CMakeFiles/libcDLL.dir -P CheckFirmwareCalls.cmake
#
# ALLOWED (optional) lists regular expressions of findings that are by design, such as a call of
# an import library routine that another one makes on purpose.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/CheckSupport.cmake)
check_glob(Objects ${OBJECTS_DIR} *.obj "firmware objects")

set(Failures "")
foreach(Object IN LISTS Objects)
  execute_process(COMMAND ${OBJDUMP} -d -r --no-show-raw-insn ${Object}
    OUTPUT_VARIABLE Listing RESULT_VARIABLE Status)
  if(NOT Status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${Object}")
  endif()
  check_lines(Lines "${Listing}")
  set(Routine "")
  set(SelfCall "")
  foreach(Line IN LISTS Lines)
    # A branch to the routine's own first byte, unless a relocation follows it: an AArch64 branch
    # still to be relocated shows its own address as its target.
    if(SelfCall AND NOT Line MATCHES "IMAGE_REL_")
      list(APPEND Failures "${SelfCall} calls itself")
    endif()
    set(SelfCall "")
    if(Line MATCHES "^[0-9a-f]+ <(.+)>:$")
      set(Routine "${CMAKE_MATCH_1}")
    elseif(Line MATCHES "IMAGE_REL_(AMD64|ARM64)_[A-Z0-9_]+[ \t]+(.+)$")
      set(Target "${CMAKE_MATCH_2}")
      if(Target STREQUAL Routine AND NOT Routine MATCHES "SortRange|MergeRuns")
        list(APPEND Failures "${Routine} refers to itself")
      endif()
    elseif(Line MATCHES "[ \t](call|jmp|bl|b)q?[ \t]+(\\*?0x[0-9a-f]+)[ \t]+<(.+)>$")
      # A target resolved inside the object (x86-64 call or jmp, AArch64 bl or b).
      if(CMAKE_MATCH_3 STREQUAL Routine AND NOT Routine MATCHES "SortRange|MergeRuns")
        set(SelfCall "${Routine}")
      endif()
    endif()
  endforeach()
  if(SelfCall)
    list(APPEND Failures "${SelfCall} calls itself")
  endif()
endforeach()

foreach(Allowed IN LISTS ALLOWED)
  list(FILTER Failures EXCLUDE REGEX "${Allowed}")
endforeach()

list(LENGTH Objects Count)
check_report(Failures "firmware routines")
message(STATUS "${Count} firmware objects: no routine calls itself")
