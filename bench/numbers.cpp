// numbers: speed of number text against the standard library, on the numbers of a drawing.
//   format_single  vs std::to_chars(float, general, 7) and snprintf("%.7G"), on vertex
//                  coordinates (fields 0-10000, squares 0-63, scales 100 and 33.33);
//   parse_number   vs std::from_chars(double), on 5-byte right-aligned fields "  123".
// Prints nanoseconds per number (best of several runs) and the ratios.
//   numbers            the timings
//   numbers --once     each loop run once: for instruction counts under
//                      valgrind --tool=callgrind, which stay the same on a loaded machine
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/numeric/formulas.h"
#include "conventions/numeric/number_text.h"

namespace {

// Every measured body returns a total that ends up here. Being volatile, the store has to happen,
// so the optimizer cannot drop the loops as unused work.
volatile std::size_t sink;  // keeps the results alive
int runs = 7;

// Keeps the fastest run rather than the mean, because interruptions from other work can only add
// time. `items` must count everything one call of `body` handles and must not be zero, as it is
// the divisor.
template <typename Body>
double best_ns_per_item(std::size_t items, Body body) {
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    sink = sink + body();
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, ns / static_cast<double>(items));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--once") runs = 1;
  std::vector<float> coordinates;
  for (float scale : {plenta::scale_for_range(0.0f), plenta::scale_for_range(2.0f)}) {
    for (int square = 0; square < 64; ++square) {
      for (int field = 0; field <= 10000; ++field) {
        coordinates.push_back(plenta::vertex_coordinate(field, scale, static_cast<float>(square)));
      }
    }
  }
  // The values were pushed in rising field order, which branch prediction could learn. The fixed
  // seed keeps the shuffled order the same from run to run.
  std::shuffle(coordinates.begin(), coordinates.end(), std::mt19937(42));

  const double ours = best_ns_per_item(coordinates.size(), [&] {
    std::size_t total = 0;
    for (float x : coordinates) total += plenta::format_single(x).size();
    return total;
  });
  const double into_room = best_ns_per_item(coordinates.size(), [&] {
    std::size_t total = 0;
    // One buffer serves every call, so this loop leaves out the cost of making a text for each
    // number.
    char room[plenta::kSingleTextRoom];
    for (float x : coordinates) total += plenta::format_single(x, room);
    return total;
  });
  const double to_chars = best_ns_per_item(coordinates.size(), [&] {
    std::size_t total = 0;
    char buffer[32];
    for (float x : coordinates) {
      // std::to_chars writes no terminating zero; the distance from the buffer's start to the
      // returned end is the length.
      total += static_cast<std::size_t>(
          std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 7).ptr - buffer);
    }
    return total;
  });
  const double printf_like = best_ns_per_item(coordinates.size(), [&] {
    std::size_t total = 0;
    char buffer[32];
    for (float x : coordinates) {
      total += static_cast<std::size_t>(std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(x)));
    }
    return total;
  });

  std::vector<plenta::Text> fields;
  std::vector<std::string_view> digits;
  for (int n = 0; n <= 99999; ++n) {
    std::string text = std::to_string(n);
    // Pads to five bytes: 123 has three digits, so two spaces go in front. A six-digit number
    // would make the unsigned subtraction wrap, hence the loop's end at 99999.
    fields.push_back(std::string(5 - text.size(), ' ') + text);
  }
  std::shuffle(fields.begin(), fields.end(), std::mt19937(7));
  for (const plenta::Text& field : fields) {
    const std::string_view view(field);
    // std::from_chars does not skip leading spaces, so it gets the digits alone. These views point
    // into `fields`, which must not be reordered or resized from here on.
    digits.push_back(view.substr(view.find_first_not_of(' ')));
  }

  // Ten passes over 100,000 fields make 1,000,000 items, so the count passed in must change with
  // the pass count.
  const double parse = best_ns_per_item(fields.size() * 10, [&] {
    double total = 0;
    for (int pass = 0; pass < 10; ++pass) {
      for (const plenta::Text& field : fields) total += plenta::parse_number(field);
    }
    return static_cast<std::size_t>(total);
  });
  const double from_chars = best_ns_per_item(digits.size() * 10, [&] {
    double total = 0;
    for (int pass = 0; pass < 10; ++pass) {
      for (std::string_view d : digits) {
        double value = 0;
        std::from_chars(d.data(), d.data() + d.size(), value);
        total += value;
      }
    }
    return static_cast<std::size_t>(total);
  });

  std::printf("format %zu vertex coordinates:\n", coordinates.size());
  std::printf("  format_single            %7.1f ns\n", ours);
  std::printf("  format_single into room  %7.1f ns   (no text made)\n", into_room);
  // A ratio below 1 means format_single is faster: 20 ns against 40 ns prints 0.50.
  std::printf("  std::to_chars general 7  %7.1f ns   (format_single takes %.2f of its time)\n",
              to_chars, ours / to_chars);
  std::printf("  snprintf %%.7G            %7.1f ns   (format_single takes %.2f of its time)\n",
              printf_like, ours / printf_like);
  std::printf("parse %zu five-byte fields:\n", fields.size());
  std::printf("  parse_number             %7.1f ns\n", parse);
  std::printf("  std::from_chars double   %7.1f ns   (parse_number takes %.2f of its time)\n",
              from_chars, parse / from_chars);
  return 0;
}
