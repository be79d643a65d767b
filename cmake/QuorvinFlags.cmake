# One interface target carries the flags every Quorvin target shares.
add_library(quorvin_flags INTERFACE)

target_compile_options(quorvin_flags INTERFACE -Wall -Wextra -Wpedantic)
if(QUORVIN_WERROR)
  target_compile_options(quorvin_flags INTERFACE -Werror)
endif()

target_compile_definitions(quorvin_flags INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_NO_FOREACH
  QT_NO_KEYWORDS
  $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)

if(QUORVIN_SANITIZE STREQUAL "address")
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(QUORVIN_SANITIZE STREQUAL "thread")
  set(_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT QUORVIN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUORVIN_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(QUORVIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUORVIN_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  # Coverage for libFuzzer everywhere; the fuzz programs link the fuzzer itself.
  list(APPEND _san -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer)
endif()
if(_san)
  target_compile_options(quorvin_flags INTERFACE ${_san})
  target_link_options(quorvin_flags INTERFACE ${_san})
endif()
