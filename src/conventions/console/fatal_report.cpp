#include "conventions/console/fatal_report.h"

#include <string_view>

#include "conventions/errors/error_codes.h"
#include "platform/sjis_message.h"

namespace plenta {
namespace {

struct Message {
  ErrorCode code;
  std::string_view text;  // UTF-8; "･" is the one-byte katakana middle dot 0xA5
};

// The messages of the codes the system's operations raise, the file layer's hardware
// faults (24, 25, 27) and its refused file pointer (63) among them.
constexpr Message kMessages[] = {
    {kSyntaxError, "構文に誤りがあります(ERR=2)"},
    {kIllegalArgument, "引数が許される範囲ではありません(ERR=5)"},
    {kOverflow, "計算結果がオーバーフローしました(ERR=6)"},
    {kOutOfMemory, "メモリが足りません(ERR=7)"},
    {kDivisionByZero, "0 で除算しました(ERR=11)"},
    {kTypeMismatch, "変数,式の型が一致しません(ERR=13)"},
    {kOutOfStringSpace, "文字領域が足りません(ERR=14)"},
    {kDeviceTimeout, "デバイスから応答がありません(ERR=24)"},
    {kDeviceFault, "デバイスが異常です(ERR=25)"},
    {kOutOfPaper, "用紙がありません(ERR=27)"},
    {kBadFileNumber, "ファイル名･ファイル番号が不適切です(ERR=52)"},
    {kFileNotFound, "ファイルが見つかりません(ERR=53)"},
    {kBadFileMode, "ファイルモードが不適切です(ERR=54)"},
    {kFileAlreadyOpen, "既に OPEN されています(ERR=55)"},
    {kDeviceIoError, "I/O デバイス に異常があります(ERR=57)"},
    {kDiskFull, "ディスクに書き込むスペースがありません(ERR=61)"},
    {kInputPastEnd, "ファイルの終わりに達しました(ERR=62)"},
    {kBadRecordNumber, "レコード番号が不適切です(ERR=63)"},
    {kBadFileName, "ファイル名が不適切です(ERR=64)"},
    {kTooManyFiles, "ファイルが多すぎます(ERR=67)"},
    {kDeviceUnavailable, "デバイスが準備されていません(ERR=68)"},
    {kWriteProtected, "ファイル･ディスクが書き込み禁止です(ERR=70)"},
    {kDiskNotReady, "ディスクが準備されていません(ERR=71)"},
    {kDiskMediaError, "ディスクが異常です(ERR=72)"},
    {kPathAccessError, "パス名が不適切です(ERR=75)"},
    {kPathNotFound, "パス名が見つかりません(ERR=76)"},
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
