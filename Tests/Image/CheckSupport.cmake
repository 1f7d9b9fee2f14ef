# What the image checks run as scripts (cmake -P) have in common: finding the build's outputs,
# reading a tool's listing line by line, and failing with every finding at once.

# The files below Directory matching Pattern into Var; none at all means the build made nothing
# to check, which is an error, not a pass.
function(check_glob Var Directory Pattern What)
  file(GLOB_RECURSE Found ${Directory}/${Pattern})
  if(NOT Found)
    message(FATAL_ERROR "no ${What} under ${Directory}")
  endif()
  set(${Var} ${Found} PARENT_SCOPE)
endfunction()

# Text as a list of its lines; a ";" in them, which a list cannot hold, is read as ",".
function(check_lines Var Text)
  string(REPLACE ";" "," Text "${Text}")
  string(REPLACE "\n" ";" Text "${Text}")
  set(${Var} "${Text}" PARENT_SCOPE)
endfunction()

# Fails under Heading with the findings in the list named Var, one a line, if there are any.
function(check_report Var Heading)
  if(${Var})
    list(JOIN ${Var} "\n  " Text)
    message(FATAL_ERROR "${Heading}:\n  ${Text}")
  endif()
endfunction()
