# SPDX-License-Identifier: MIT
# Precompiled headers. Parsing GoogleTest and Qt made up a large share of the
# time to compile each test and each window source, and every build of the
# tests compiles them all; with a precompiled header these headers are parsed
# once per build. A precompiled header serves only sources compiled with the
# same options: the plain test programs share one (vantrel_test_pch, built by
# tests/CMakeLists.txt), and each Qt library with many sources builds its own.

# GoogleTest and the standard headers the tests use most.
set(VANTREL_PCH_TESTS
  <gtest/gtest.h> <algorithm> <cstdint> <filesystem> <fstream> <functional>
  <memory> <random> <string> <vector>)
# The Qt classes the windows use most (every source of the target gets them).
set(VANTREL_PCH_QT_WIDGETS
  <QApplication> <QFile> <QFileInfo> <QLabel> <QPainter> <QPushButton>
  <QString> <QStringList> <QTimer> <QWidget> <string> <vector>)
# The Qt classes of the services on the bus.
set(VANTREL_PCH_QT_DBUS
  <QCoreApplication> <QDBusConnection> <QDBusConnectionInterface> <QDir>
  <QFile> <QFileInfo> <QObject> <QString> <QStringList> <QTimer> <string> <vector>)

# With GCC 12, optimized sources compiled with a precompiled header got false
# warnings from inside std::string's copies (-Warray-bounds, silenced by the
# standard headers otherwise), which -Werror turns into failures. With GCC
# before 13 only builds without optimization (the sanitized Debug build)
# precompile.
set(VANTREL_PRECOMPILE ON)
if(VANTREL_FUZZ)
  set(VANTREL_PRECOMPILE OFF)  # fuzzing builds build no tests and few Qt sources
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13
       AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(VANTREL_PRECOMPILE OFF)
endif()

# vantrel_precompile(TARGET LIST...): TARGET's sources get the headers of the
# LISTs (of those above) precompiled, where VANTREL_PRECOMPILE allows.
function(vantrel_precompile target)
  if(VANTREL_PRECOMPILE)
    foreach(list IN LISTS ARGN)
      target_precompile_headers(${target} PRIVATE ${${list}})
    endforeach()
  endif()
endfunction()
