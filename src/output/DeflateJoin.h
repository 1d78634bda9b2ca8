#pragma once

#include <cstdint>
#include <vector>

// Turns a complete raw deflate stream into one that another stream may follow: the final
// flag of its last block is cleared and an empty stored block brings it to a byte boundary
// (what a sync flush would have written). Streams compressed independently can then be
// concatenated into one stream, so separate threads can compress parts of one zlib stream.
// Returns false, leaving the data unchanged, when the stream does not parse.
bool MakeDeflateJoinable(std::vector<std::uint8_t>& stream);
