// The main function of every test program without a main of its own.

#include <gtest/gtest.h>

#include "tests/support/test_main.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return maskpair::testing::runAllTests();
}
