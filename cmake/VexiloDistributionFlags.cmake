# VEXILO_DISTRIBUTION_FLAGS: the hardening flags of the distribution's own packages, from
# dpkg-buildflags with every hardening feature on (fortified functions, stack protector, read-only
# relocations bound at start-up, position-independent programs), for every target of the build.
# The package build (scripts/package-test.sh) turns it on; the optimisation and debug flags stay
# those of the build type (fortified functions need an optimised build: Release or RelWithDebInfo).
option(VEXILO_DISTRIBUTION_FLAGS "Build with the hardening flags of dpkg-buildflags" OFF)
if(VEXILO_DISTRIBUTION_FLAGS)
  find_program(VEXILO_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  set(_all)
  foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${VEXILO_DPKG_BUILDFLAGS} --get ${_kind}
                    OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${_kind} failed: ${_rc}")
    endif()
    separate_arguments(_flags UNIX_COMMAND "${_flags}")
    # Optimisation, debug information and path remapping are the build type's business.
    list(FILTER _flags EXCLUDE REGEX "^-O|^-g|^-ffile-prefix-map|^-fdebug-prefix-map")
    set(_${_kind} ${_flags})
  endforeach()
  add_compile_options(${_CPPFLAGS} ${_CXXFLAGS})
  add_link_options(${_LDFLAGS})
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  message(STATUS "Distribution flags: ${_CPPFLAGS} ${_CXXFLAGS} | ${_LDFLAGS}")
endif()
