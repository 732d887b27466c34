# The hardening that Debian gives its packages, for the build that is tested and shipped: a
# position-independent executable, full RELRO with immediate binding, checked buffer functions,
# stack protector and stack-clash probes, and control-flow protection. -fPIE rather than CMake's
# position-independent code, which builds static libraries with -fPIC and so reaches every
# thread-local variable through a call into the dynamic loader. A loadable module (the window
# tests' page probe) cannot be made of -fPIE code or linked with -pie: it gets -fPIC instead.
option(VLZ_HARDEN "Build with the distribution's usual hardening flags" OFF)
if(VLZ_HARDEN)
  set(_vlz_loadable "$<IN_LIST:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY;SHARED_LIBRARY>")
  add_compile_definitions(_FORTIFY_SOURCE=2)
  add_compile_options("$<IF:${_vlz_loadable},-fPIC,-fPIE>" -fstack-protector-strong -fstack-clash-protection
                      -fcf-protection)
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>" -Wl,-z,relro -Wl,-z,now)
  unset(_vlz_loadable)
endif()
