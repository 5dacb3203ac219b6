#pragma once

// Which vector instructions the integer loops may use. Some loops have an
// AVX2 form beside the SSE2 one; both give the same bytes, and the tests run
// both by switching the wider one off.
namespace qgen {

// True on processors with AVX2, unless switched off.
bool UseAvx2();
void AllowAvx2(bool allowed);

}  // namespace qgen
