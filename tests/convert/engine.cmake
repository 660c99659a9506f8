# Tests of the document primitives, the HTML rules and the transliteration, and of the
# lumaret-convert tool that runs them; then reading mode and the HTML lexer, below.
lumaret_add_test(convert_engine_test
  SOURCES document_test.cpp html_test.cpp transliteration_test.cpp rule_table_test.cpp
  LIBS lumaret_convert)

lumaret_add_test(lumaret_convert_tool_test
  SOURCES lumaret_convert_tool_test.cpp
  LIBS Qt6::Core)
add_dependencies(lumaret_convert_tool_test lumaret-convert)

# Reading mode: decoding, references and the handheld's spelling; over the corpus when present.
lumaret_add_test(convert_reading_test
  SOURCES reading_test.cpp reading_corpus_test.cpp
  LIBS lumaret_convert)

# Writing for the handheld: the spelling of each character under each charset; over the corpus,
# the "?" left.
lumaret_add_test(convert_handheld_writer_test
  SOURCES handheld_writer_test.cpp handheld_writer_corpus_test.cpp
  LIBS lumaret_convert)

# The HTML lexer and the references it decodes (its round trip over the corpus when present),
# and its client the meta scan, with the page decoding.
lumaret_add_test(convert_html_lexer_test
  SOURCES html_lexer_test.cpp encoding_detection_test.cpp
  LIBS lumaret_convert)

# Lean and article modes with the real parser and the tree they read; the article table over the
# corpus when present.
lumaret_add_test(convert_page_modes_test
  SOURCES page_modes_test.cpp html_tree_test.cpp article_test.cpp article_corpus_test.cpp
  LIBS lumaret_convert)
