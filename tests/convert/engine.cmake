# convert engine tests
