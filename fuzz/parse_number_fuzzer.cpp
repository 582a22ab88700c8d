// Fuzz target: parse_number over arbitrary bytes.
//
// Properties: the reading gives a value or raises exactly one of its codes 2, 6, 13; the
// value is finite, never subnormal and never -0; both entry points (a Text, and a view of
// bytes with nothing after them) agree to the bit and the code, and so does the
// independent reference reading; text after a "," takes no part.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "conventions/errors/raised_error.h"
#include "conventions/numeric/parse_number.h"
#include "fuzz_check.h"
#include "testing/parse_number_reference.h"

namespace {

using plenta::RaisedError;
using plenta::Text;
using plenta::reference::ParseOutcome;

template <typename Parse>
ParseOutcome outcome_of(Parse parse) {
  try {
    return {parse(), 0};
  } catch (const RaisedError& e) {
    return {0, e.code()};
  }
}

bool same(const ParseOutcome& a, const ParseOutcome& b) {
  if (a.error != b.error) return false;
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::memcpy(&x, &a.value, sizeof x);
  std::memcpy(&y, &b.value, sizeof y);
  return x == y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const plenta::reference::ParseNumberReference reference;

  // The bytes in storage of exactly their size: the view entry point must not look past them.
  const std::unique_ptr<char[]> exact(new char[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(exact.get(), data, size);
  const std::string_view view(exact.get(), size);
  const Text text(view);

  const ParseOutcome by_view = outcome_of([&] { return plenta::parse_number(view); });
  const ParseOutcome by_text = outcome_of([&] { return plenta::parse_number(text); });
  FUZZ_REQUIRE(same(by_view, by_text));

  const int code = by_view.error;
  FUZZ_REQUIRE(code == 0 || code == 2 || code == 6 || code == 13);
  if (code == 0) {
    FUZZ_REQUIRE(std::isfinite(by_view.value));
    FUZZ_REQUIRE(std::fpclassify(by_view.value) != FP_SUBNORMAL);
    FUZZ_REQUIRE(!(by_view.value == 0 && std::signbit(by_view.value)));
  }
  FUZZ_REQUIRE(same(by_view, reference.parse(text)));

  // Only the characters before the first "," take part. (A lead byte at the end would
  // take the comma as its second byte.)
  if (plenta::fuzzing::whole_characters(view)) {
    const Text cut = text + ",9E999%";
    FUZZ_REQUIRE(same(by_view, outcome_of([&] { return plenta::parse_number(cut); })));
  }
  return 0;
}
