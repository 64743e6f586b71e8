# One interface target that carries the compiler settings every Vexilo target links.
add_library(vexilo_settings INTERFACE)
# The project root is the include root: headers are named by their folder ("db/Fb.h").
target_include_directories(vexilo_settings INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_features(vexilo_settings INTERFACE cxx_std_20)
target_compile_definitions(vexilo_settings INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_URL_CAST_FROM_STRING QT_NO_CAST_FROM_BYTEARRAY QT_NO_CONTEXTLESS_CONNECT QT_USE_QSTRINGBUILDER
  VEXILO_VERSION="${PROJECT_VERSION}")
if(MSVC)
  target_compile_options(vexilo_settings INTERFACE /W4 /utf-8 /permissive-)
else()
  target_compile_options(vexilo_settings INTERFACE -Wall -Wextra -pedantic -Wnon-virtual-dtor -Wold-style-cast
                                                  -Woverloaded-virtual)
endif()
