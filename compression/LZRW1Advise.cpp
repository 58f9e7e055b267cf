// Compression mode advice of Tlzrw1 (Auto mode). Not available yet: raises.
#include "compression/LZRW1.h"

namespace compression {

TCompressMode Tlzrw1::Advise() {
    throw ELzrw1Exception("Lzrw1 : Auto mode (compression advice) is not available yet");
}

}  // namespace compression
