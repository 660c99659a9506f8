target_sources(lumaret_convert PRIVATE qml.cpp text_page.cpp picture.cpp base_href.cpp parts.cpp)
