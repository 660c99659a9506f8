# Fuzz targets for the parsers of outside input: the page markup and text branch, the HTML lexer,
# reading mode (encodings and character references), the split of a long page into parts, the
# saved response headers, the picture file, request resolution and the intake's line reader. In
# the fuzz build, ctest replays the seeds of each target, these and those of CMakeLists.txt, once
# (<name>_fuzzer_seeds).
foreach(target IN ITEMS qml pbm reading parts html_lexer)
  lumaret_add_fuzzer(${target}_fuzzer SOURCES ${target}_fuzzer.cpp LIBS lumaret_convert)
endforeach()
foreach(target IN ITEMS header_scan resolution)
  lumaret_add_fuzzer(${target}_fuzzer SOURCES ${target}_fuzzer.cpp LIBS lumaret_fetch)
endforeach()
lumaret_add_fuzzer(intake_fuzzer SOURCES intake_fuzzer.cpp LIBS lumaret_link)

foreach(target IN ITEMS qml header_scan pbm resolution intake reading parts html_lexer document
                        article)
  add_test(NAME ${target}_fuzzer_seeds
           COMMAND ${target}_fuzzer -runs=0 ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${target})
endforeach()
# With its dictionary, which libFuzzer refuses to start with when an entry cannot be read.
add_test(NAME preprocess_fuzzer_seeds
         COMMAND preprocess_fuzzer -runs=0 -dict=${LUMARET_PREPROCESS_DICT}
                 ${CMAKE_CURRENT_SOURCE_DIR}/corpus/preprocess)
