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

# vantrel_precompile(TARGET LIST...): TARGET's sources get the headers of the
# LISTs (of those above) precompiled. Not in fuzzing builds, which build no
# tests and few Qt sources.
function(vantrel_precompile target)
  if(NOT VANTREL_FUZZ)
    foreach(list IN LISTS ARGN)
      target_precompile_headers(${target} PRIVATE ${${list}})
    endforeach()
  endif()
endfunction()
