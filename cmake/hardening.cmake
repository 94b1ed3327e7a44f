# Debian's hardening flags, as a Debian package build would set them:
# dpkg-buildflags with all hardening features (fortify, stack protector, relro,
# bind-now, format checks; position-independent executables are Debian's
# compiler's default), plus stack-clash
# and control-flow protection where this dpkg does not add them yet.
# Optimisation and debug flags stay CMake's (CMAKE_BUILD_TYPE); _FORTIFY_SOURCE
# needs optimisation, so a Debug build (the sanitizer tree) gets none of it.
option(QUVAR_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)

if(QUVAR_HARDENING AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  find_program(QUVAR_DPKG_BUILDFLAGS dpkg-buildflags)
  set(quvar_hardening_c "")
  set(quvar_hardening_ld "")
  if(QUVAR_DPKG_BUILDFLAGS)
    foreach(var CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                              ${QUVAR_DPKG_BUILDFLAGS} --get ${var}
                      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
      separate_arguments(flags UNIX_COMMAND "${flags}")
      # Optimisation, debug information and path mapping are not hardening.
      list(FILTER flags EXCLUDE REGEX "^-O|^-g|^-f(file|debug|macro)-prefix-map=")
      if(var STREQUAL "LDFLAGS")
        list(APPEND quvar_hardening_ld ${flags})
      else()
        list(APPEND quvar_hardening_c ${flags})
      endif()
    endforeach()
  else()
    message(WARNING "dpkg-buildflags not found (dpkg-dev): the usual hardening flags are used")
    set(quvar_hardening_c -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security)
    set(quvar_hardening_ld -Wl,-z,relro -Wl,-z,now)
  endif()
  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "QUVAR_HAS${flag}" has)
    check_cxx_compiler_flag(${flag} ${has})
    if(${has} AND NOT flag IN_LIST quvar_hardening_c)
      list(APPEND quvar_hardening_c ${flag})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES quvar_hardening_c)
  add_compile_options(${quvar_hardening_c})
  add_link_options(${quvar_hardening_ld})
  message(STATUS "Hardening: ${quvar_hardening_c} ${quvar_hardening_ld}")
endif()
