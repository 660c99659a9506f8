# convert pages tests
