/*
 * Turns a numeric code into a message by searching a constant table of English texts and passing
 * the match to the message catalogue. The table only marks its texts for translation; the
 * translation happens at each call.
 */
#include "host/code_text.h"

#include "host/message_catalogue.h"

namespace plenta {

namespace {

using platform::translatable;
using platform::translated;

// The system's codes in English. The Japanese catalogue gives each the system's own
// message text, exactly as the dialogue shows it ("ファイルが見つかりません(ERR=53)").
struct CodeText {
  std::uint16_t code;
  // All that translated() is given to find the message by, so a rewording here must be matched in
  // the catalogue.
  const char* text;
};

// The search does not rely on the ascending order, but of two rows with the same code only the
// first would be found.
constexpr CodeText kCodeTexts[] = {
    {2, translatable("syntax error")},
    {5, translatable("argument out of range")},
    {6, translatable("overflow")},
    {7, translatable("out of memory")},
    {11, translatable("division by zero")},
    {13, translatable("type mismatch")},
    {14, translatable("out of string space")},
    {24, translatable("device timeout")},
    {25, translatable("device fault")},
    {27, translatable("out of paper")},
    {52, translatable("bad file name or number")},
    {53, translatable("file not found")},
    {54, translatable("bad file mode")},
    {55, translatable("file already open")},
    {57, translatable("device I/O error")},
    {61, translatable("disk full")},
    {62, translatable("input past end of file")},
    {63, translatable("bad record number")},
    {64, translatable("bad file name")},
    {67, translatable("too many files")},
    {68, translatable("device unavailable")},
    {70, translatable("file or disk write-protected")},
    {71, translatable("disk not ready")},
    {72, translatable("disk media error")},
    {75, translatable("path/file access error")},
    {76, translatable("path not found")},
};

}  // namespace

std::string code_text(std::uint16_t code) {
  // 53 passes the rows before it and stops at "file not found"; 3 has no row, so the loop runs
  // out.
  for (const CodeText& known : kCodeTexts) {
    if (known.code == code) return translated(known.text);
  }
  return translated("undefined error");
}

}  // namespace plenta
