// Test support for the two passes: a scratch directory that holds the work file and the
// drawing, and the console captured as redirected output.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "conventions/console/console.h"
#include "conventions/console/virtual_screen.h"
#include "conventions/errors/raised_code.h"
#include "conventions/errors/raised_error.h"
#include "conventions/files/sequential_files.h"
#include "conventions/text/text.h"

namespace plenta::testing {

// Lines joined with the files' line end: lines_text({"A", "B"}) -> "A\r\nB\r\n".
inline std::string lines_text(const std::vector<Text>& lines) {
  std::string bytes;
  for (const Text& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Each test runs in a fresh directory of its own, entered for the test (the files
// are named as the job names them, relative to the current directory) and removed
// after it; the console writes to a redirected output the test can read.
class PassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    // A short name: the full names of the files must stay within 129 bytes.
    std::random_device seed;
    do {
      dir_ = std::filesystem::temp_directory_path() / ("plenta-" + std::to_string(seed() % 100000000));
    } while (!std::filesystem::create_directory(dir_));
    std::filesystem::current_path(dir_);
    fresh_console();
  }

  void TearDown() override {
    close_all();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  static void write_bytes(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  static void write_lines(const std::string& name, const std::vector<Text>& lines) {
    write_bytes(name, lines_text(lines));
  }

  static std::string file_bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // A new redirected console: what was printed so far is forgotten.
  void fresh_console() {
    screen_.reset();
    screen_ = std::make_unique<VirtualScreen>();
    screen_->redirect_output();
    attach_console(*screen_);
  }

  // What the passes printed: progress marks and line ends.
  const std::string& console_output() const { return screen_->redirected_output(); }

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
  std::unique_ptr<VirtualScreen> screen_;
};

}  // namespace plenta::testing
