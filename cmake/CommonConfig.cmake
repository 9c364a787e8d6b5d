# Language level, warnings and strictness shared by every target of the project.
add_library(tavrilo_common_flags INTERFACE)
# A class with virtual functions destroyed through its base needs a virtual destructor, and an override
# that hides the base's other overloads is a mistake the compiler can see.
target_compile_options(tavrilo_common_flags INTERFACE -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor
                                                      -Woverloaded-virtual)
if(TAVRILO_WERROR)
  target_compile_options(tavrilo_common_flags INTERFACE -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 at -O3 reports impossible overlaps inside std::string's own copies (a known false positive).
    target_compile_options(tavrilo_common_flags INTERFACE -Wno-error=restrict)
  endif()
endif()
if(TAVRILO_SANITIZE)
  target_compile_options(tavrilo_common_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                          -fno-sanitize-recover=all)
  target_link_options(tavrilo_common_flags INTERFACE -fsanitize=address,undefined)
endif()
