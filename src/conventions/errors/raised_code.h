// Test support: the numbered code an operation raises, 0 when it completes.
//
//   EXPECT_EQ(code_of([] { left_text("ABC", -1); }), 5);
#pragma once

#include "conventions/errors/raised_error.h"

namespace plenta {

inline int code_of(auto&& operation) {
  try {
    operation();
  } catch (const RaisedError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace plenta
