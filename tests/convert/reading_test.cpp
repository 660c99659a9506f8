#include "convert/reading.h"

#include <gtest/gtest.h>
