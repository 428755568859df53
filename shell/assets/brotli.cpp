/*
 * Decompresses one in-memory Brotli stream with the library's streaming decoder. Each round offers
 * up to one chunk of input and appends up to one chunk of output, so the decoded size need not be
 * known beforehand. The unique_ptr frees the decoder on every way out.
 */
#include "shell/assets/brotli.hpp"

#include <brotli/decode.h>

#include <cstdint>
#include <memory>

namespace shell::assets {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// The assets are small: feeding and draining in pages of this size keeps the
// decoder's working set small without many round trips.
constexpr std::size_t kChunk = 4096;

}  // namespace

std::optional<std::string> brotli_decode(std::string_view compressed) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::string out;
  out.reserve(compressed.size());
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::size_t remaining = compressed.size();
  std::uint8_t buffer[kChunk];

  for (;;) {
    std::size_t avail_in = remaining < kChunk ? remaining : kChunk;
    const std::uint8_t* chunk_start = next_in;
    std::size_t avail_out = kChunk;
    std::uint8_t* next_out = buffer;
    BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in,
                                                               &avail_out, &next_out, nullptr);
    // The decoder moves next_in past what it used, and unused bytes are offered again in the next
    // round. With 5000 bytes of input the first round offers 4096 and, if all are taken, the
    // second offers 904.
    remaining -= static_cast<std::size_t>(next_in - chunk_start);
    out.append(reinterpret_cast<const char*>(buffer), kChunk - avail_out);

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (remaining != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // Empty input ends here as well, after one round that offers nothing.
        if (remaining == 0) return std::nullopt;  // truncated stream
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

}  // namespace shell::assets
