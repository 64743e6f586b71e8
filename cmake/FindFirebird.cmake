# Firebird client: headers of the OO API (firebird/Interface.h) and libfbclient.
find_path(Firebird_INCLUDE_DIR NAMES firebird/Interface.h
  PATHS "$ENV{ProgramFiles}/Firebird/Firebird_3_0/include")
find_library(Firebird_LIBRARY NAMES fbclient fbclient_ms
  PATHS "$ENV{ProgramFiles}/Firebird/Firebird_3_0/lib")
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Firebird REQUIRED_VARS Firebird_LIBRARY Firebird_INCLUDE_DIR)
if(Firebird_FOUND AND NOT TARGET Firebird::fbclient)
  add_library(Firebird::fbclient UNKNOWN IMPORTED)
  set_target_properties(Firebird::fbclient PROPERTIES
    IMPORTED_LOCATION "${Firebird_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Firebird_INCLUDE_DIR}")
endif()
