# Flags of the fuzzing build: every library is instrumented for libFuzzer's
# coverage and runs under AddressSanitizer and UndefinedBehaviorSanitizer.
# Needs clang (e.g. -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ORIVANT_FUZZ needs clang (libFuzzer)")
endif()
if(ORIVANT_SANITIZE OR ORIVANT_TSAN)
  message(FATAL_ERROR "ORIVANT_FUZZ brings its own sanitizers")
endif()
# clang evaluates the compile-time cipher tables in more steps than its default allows.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fconstexpr-steps=100000000>)
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)
