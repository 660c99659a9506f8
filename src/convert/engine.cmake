target_sources(lumaret_convert PRIVATE document.cpp html.cpp html_rules.cpp transliteration.cpp)
