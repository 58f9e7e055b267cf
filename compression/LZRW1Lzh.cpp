// LZH file streaming of Tlzrw1: the Good-mode paths and the codec's buffered
// byte callbacks. Not available yet: every entry point raises.
#include "compression/LZRW1.h"

namespace compression {

namespace {
[[noreturn]] void NotAvailable() {
    throw ELzrw1Exception("Lzrw1/LZH : LZH compression is not available yet");
}
}  // namespace

void Tlzrw1::CompressLzh() { NotAvailable(); }
void Tlzrw1::DecompressLzh() { NotAvailable(); }
void Tlzrw1::LzhRead(std::uint8_t*, std::uint16_t, std::uint16_t& actual) {
    actual = 0;
    NotAvailable();
}
void Tlzrw1::LzhWrite(const std::uint8_t*, std::uint16_t, std::uint16_t& actual) {
    actual = 0;
    NotAvailable();
}

}  // namespace compression
