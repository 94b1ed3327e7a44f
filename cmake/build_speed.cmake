# Build time: a faster linker, and precompiled headers for the libraries whose
# sources all start by parsing the Qt Widgets headers.

# lld (Debian lld) links the Qt programs and tests several times faster than
# ld.bfd; QUVAR_LINKER=bfd keeps the default.
set(QUVAR_LINKER "lld" CACHE STRING "Linker passed to the compiler as -fuse-ld= (empty: the default)")
if(QUVAR_LINKER)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=${QUVAR_LINKER})
  check_cxx_source_compiles("int main() { return 0; }" QUVAR_LINKER_WORKS_${QUVAR_LINKER})
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(QUVAR_LINKER_WORKS_${QUVAR_LINKER})
    add_link_options(-fuse-ld=${QUVAR_LINKER})
  else()
    message(STATUS "-fuse-ld=${QUVAR_LINKER} does not work here: the default linker links")
  endif()
endif()

option(QUVAR_PCH "Precompiled headers for the Qt-heavy libraries of the program" ON)

# The headers nearly every Qt source of the program includes.
set(QUVAR_PCH_QT <QApplication> <QWidget> <QPainter> <QPointer> <QTimer> <QString> <QHBoxLayout>
                 <QVBoxLayout> <QGridLayout> <QMouseEvent> <QLabel> <string> <vector> <cstring>
                 <cstdint> <algorithm>)

# quvar_pch(target): the Qt headers precompiled for target (made with the
# target's own flags, so always usable by its sources).
function(quvar_pch target)
  if(QUVAR_PCH)
    target_precompile_headers(${target} PRIVATE ${QUVAR_PCH_QT})
  endif()
endfunction()
