// Sine, cosine and arctangent from additions, multiplications, divisions and square
// roots alone, each rounded by IEEE 754 as the language has it: the same doubles on every
// compiler and target (WebAssembly's C library and the host's give their own last bits).
//
//   exact_sin(0.5235987755982988)  // 0.49999999999999994 or 0.5, the same everywhere
//
// Made for the angles of places on the earth (|x| of a few radians); the error is a few
// units in the last place.
#pragma once

namespace plenta::web {

double exact_sin(double x);
double exact_cos(double x);
// The angle of (x, y) from the x axis, -pi to pi, as atan2(y, x).
double exact_atan2(double y, double x);

}  // namespace plenta::web
