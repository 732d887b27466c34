# The hardening that Debian gives its packages, for the build that is tested and shipped: a
# position-independent executable, full RELRO with immediate binding, checked buffer functions,
# stack protector and stack-clash probes, and control-flow protection. -fPIE rather than CMake's
# position-independent code, which builds static libraries with -fPIC and so reaches every
# thread-local variable through a call into the dynamic loader.
option(VLZ_HARDEN "Build with the distribution's usual hardening flags" OFF)
if(VLZ_HARDEN)
  add_compile_definitions(_FORTIFY_SOURCE=2)
  add_compile_options(-fPIE -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  add_link_options(-pie -Wl,-z,relro -Wl,-z,now)
endif()
