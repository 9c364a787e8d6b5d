# What a Debian package of these programs needs from the build itself:
#
# - Debian's hardening flags (dpkg-buildflags with hardening=+all: stack protector, fortified functions,
#   format checks, read-only relocations bound at load time), added to every target of ours when
#   dpkg-buildflags is at hand and the build is optimised (fortification needs optimisation);
# - tavrilo_install_man_page(SOURCE DESTINATION [NAME]): a manual page installed compressed, as NAME.gz when
#   given (gzip -9n, so the same
#   page always gives the same bytes), as Debian's policy asks.

option(TAVRILO_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)

find_program(TAVRILO_DPKG_BUILDFLAGS dpkg-buildflags)
string(TOUPPER "${CMAKE_BUILD_TYPE}" tavrilo_build_type)
if(TAVRILO_HARDENING AND TAVRILO_DPKG_BUILDFLAGS AND NOT tavrilo_build_type STREQUAL "DEBUG" AND NOT TAVRILO_FUZZ)
  set(tavrilo_compile_hardening "")
  set(tavrilo_link_hardening "")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${TAVRILO_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
      # Only the hardening: optimisation, debug information and paths stay this build's own.
      if(flag MATCHES "^-Wl,-z,(relro|now)$")
        list(APPEND tavrilo_link_hardening ${flag})
      elseif(flag MATCHES "^(-fstack-protector|-D_FORTIFY_SOURCE|-Wformat|-Werror=format-security|-fcf-protection|-fstack-clash-protection|-mbranch-protection)")
        list(APPEND tavrilo_compile_hardening ${flag})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES tavrilo_compile_hardening)
  list(REMOVE_DUPLICATES tavrilo_link_hardening)
  if(TAVRILO_SANITIZE)
    # The sanitizers replace the fortified functions with their own checks.
    list(FILTER tavrilo_compile_hardening EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
  endif()
  target_compile_options(tavrilo_common_flags INTERFACE ${tavrilo_compile_hardening})
  target_link_options(tavrilo_common_flags INTERFACE ${tavrilo_link_hardening})
  message(STATUS "Hardening flags: ${tavrilo_compile_hardening} ${tavrilo_link_hardening}")
endif()

find_program(TAVRILO_GZIP gzip REQUIRED)
function(tavrilo_install_man_page source destination)
  get_filename_component(name ${source} NAME)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  string(MAKE_C_IDENTIFIER "${relative}" target)
  set(compressed ${PROJECT_BINARY_DIR}/man/${relative}.gz)
  get_filename_component(folder ${compressed} DIRECTORY)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                     COMMAND ${TAVRILO_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/${source} > ${compressed}
                     DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source} VERBATIM)
  add_custom_target(man_${target} ALL DEPENDS ${compressed})
  if(ARGC GREATER 2)
    set(name ${ARGV2})
  endif()
  install(FILES ${compressed} DESTINATION ${destination} RENAME ${name}.gz)
endfunction()
