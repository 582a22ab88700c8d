#include "conventions/console/fatal_report.h"

#include <string_view>

namespace plenta {
namespace {

struct Message {
  std::uint16_t code;
  std::string_view text;  // UTF-8; "･" is the one-byte katakana middle dot 0xA5
};

// The messages of the codes the system's operations raise, the file layer's hardware
// faults (24, 25, 27) and its refused file pointer (63) among them.
constexpr Message kMessages[] = {
    {2, "構文に誤りがあります(ERR=2)"},
    {5, "引数が許される範囲ではありません(ERR=5)"},
    {6, "計算結果がオーバーフローしました(ERR=6)"},
    {7, "メモリが足りません(ERR=7)"},
    {11, "0 で除算しました(ERR=11)"},
    {13, "変数,式の型が一致しません(ERR=13)"},
    {14, "文字領域が足りません(ERR=14)"},
    {24, "デバイスから応答がありません(ERR=24)"},
    {25, "デバイスが異常です(ERR=25)"},
    {27, "用紙がありません(ERR=27)"},
    {52, "ファイル名･ファイル番号が不適切です(ERR=52)"},
    {53, "ファイルが見つかりません(ERR=53)"},
    {54, "ファイルモードが不適切です(ERR=54)"},
    {55, "既に OPEN されています(ERR=55)"},
    {57, "I/O デバイス に異常があります(ERR=57)"},
    {61, "ディスクに書き込むスペースがありません(ERR=61)"},
    {62, "ファイルの終わりに達しました(ERR=62)"},
    {63, "レコード番号が不適切です(ERR=63)"},
    {64, "ファイル名が不適切です(ERR=64)"},
    {67, "ファイルが多すぎます(ERR=67)"},
    {68, "デバイスが準備されていません(ERR=68)"},
    {70, "ファイル･ディスクが書き込み禁止です(ERR=70)"},
    {71, "ディスクが準備されていません(ERR=71)"},
    {72, "ディスクが異常です(ERR=72)"},
    {75, "パス名が不適切です(ERR=75)"},
    {76, "パス名が見つかりません(ERR=76)"},
};

// The program has no line numbers, and its module name field is 8 bytes wide.
constexpr std::string_view kLocationHead = "line=[No line number]  module=PLENTA   at address ";

void append_hex4(Text& out, std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

Text fatal_error_text(std::uint16_t code) {
  for (const Message& message : kMessages) {
    if (message.code == code) return sjis(message.text);
  }
  // "?" "?)" spelled apart: "??)" would read as a trigraph to older compilers.
  return sjis("未定義のエラーが発生しました(ERR=?" "?)");
}

Text fatal_location_text(std::uint32_t location) {
  Text line(kLocationHead);
  append_hex4(line, location >> 16);
  line += ':';
  append_hex4(line, location & 0xFFFFu);
  return line;
}

}  // namespace plenta
