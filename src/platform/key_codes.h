// KeyCode: the codes of the keys as the keyboard delivers them to a question.
//
// One enumeration for the three that meet a key: the decoder turns the terminal's bytes
// into these codes, the keyboard buffer keeps them (the cursor keys leave a pause in
// place), the line editor acts on them. It stands on nothing, so the platform's decoder
// and the console's editor share it without either depending on the other. A printable
// byte, a one-byte katakana and each byte of a double-byte character are their own codes.
#pragma once

namespace plenta {

// An unscoped enumeration on int: a key is an int 0-255 everywhere it travels.
enum KeyCode : int {
  kKeyNul = 0,           // entered as the byte 0xFE
  kKeyCtrlA = 1,         // entered as a byte
  kKeyCtrlB = 2,         // word left
  kKeyBreak = 3,         // Ctrl+C
  kKeyCtrlD = 4,         // entered as a byte
  kKeyCtrlE = 5,         // delete to the end
  kKeyCtrlF = 6,         // word right
  kKeyCtrlG = 7,         // bell only
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyLineFeed = 10,     // ignored
  kKeyHome = 11,
  kKeyCtrlL = 12,        // bell only
  kKeyEnter = 13,
  kKeyEnd = 14,          // Ctrl+N
  kKeyCtrlO = 15,        // 15-17 entered as bytes
  kKeyCtrlP = 16,
  kKeyCtrlQ = 17,
  kKeyInsert = 18,
  kKeyPause = 19,        // Ctrl+S: taken by the keyboard before the editor
  kKeyCtrlT = 20,        // function-key display
  kKeyCtrlU = 21,        // delete all
  kKeyCtrlV = 22,        // 22-26 entered as bytes
  kKeyCtrlW = 23,
  kKeyCtrlX = 24,
  kKeyCtrlY = 25,
  kKeyCtrlZ = 26,
  kKeyEscape = 27,       // delete all
  kKeyRight = 28,        // 28-31: the cursor keys
  kKeyLeft = 29,
  kKeyUp = 30,           // bell only
  kKeyDown = 31,         // bell only
  kKeyDelete = 127,
};

}  // namespace plenta
