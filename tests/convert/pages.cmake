# Tests of the page markup, the text pages, the picture branch, the base href and the parts of a
# long page; the second executable runs the real ImageMagick (/usr/bin/convert) through the real
# process runner.
lumaret_add_test(convert_pages_test
  SOURCES qml_test.cpp text_page_test.cpp picture_test.cpp base_href_test.cpp parts_test.cpp
  LIBS lumaret_convert)

lumaret_add_test(picture_converter_test
  SOURCES picture_converter_test.cpp
  LIBS lumaret_convert lumaret_process_qt)

# The extra suite: skipped with one line when the corpus is absent.
lumaret_add_test(parts_corpus_test
  SOURCES parts_corpus_test.cpp
  LIBS lumaret_convert)
