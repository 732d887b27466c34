# Warnings apply to our own targets only (vlz_add_library / vlz_target_defaults).
function(vlz_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion -Wnon-virtual-dtor)
endfunction()

# One static library per subsystem; `src/` is the include root for every subsystem.
function(vlz_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  vlz_target_defaults(${name})
endfunction()
