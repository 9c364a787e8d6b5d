# Language level, warnings and strictness shared by every target of the project.
add_library(tavrilo_common_flags INTERFACE)
target_compile_options(tavrilo_common_flags INTERFACE -Wall -Wextra -Wold-style-cast)
if(TAVRILO_WERROR)
  target_compile_options(tavrilo_common_flags INTERFACE -Werror)
endif()
if(TAVRILO_SANITIZE)
  target_compile_options(tavrilo_common_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                          -fno-sanitize-recover=all)
  target_link_options(tavrilo_common_flags INTERFACE -fsanitize=address,undefined)
endif()
