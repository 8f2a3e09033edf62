// The key decoder on a stream of the keys the program meets: cursor keys in both forms, editing
// and function keys, Ctrl+arrows, plain and UTF-8 characters.
#include <benchmark/benchmark.h>

#include <string>

#include "tui/term/keydecoder.h"

namespace {

// Feeds the stream once per iteration and takes every key out; returns the keys decoded.
int64_t decodeeach(benchmark::State& state, const std::string& stream) {
  tui::term::KeyDecoder decoder;
  int64_t keys = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    decoder.feed(stream);
    while (auto key = decoder.next()) {
      benchmark::DoNotOptimize(key->data());
      ++keys;
    }
  }
  return keys;
}

void BM_DecodeKeys(benchmark::State& state) {
  // 16 keys, 53 bytes.
  const std::string stream =
      "\x1b[B\x1bOB\x1b[A\x1bOA1\xc3\xa9"
      "0\r\x1b[1;5D\x1b[1;5C\x1b[3~\x1b[2~\x1b[H\x1b[4~\x1bOP\x1b[15~";
  const int64_t keys = decodeeach(state, stream);
  state.SetItemsProcessed(keys);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_DecodeKeys);

// A burst of Down keys read at once, as key repeat or a paste delivers them: the cost per key
// should not grow with the burst.
void BM_DecodeBurst(benchmark::State& state) {
  std::string stream;
  for (int64_t i = 0; i < state.range(0); ++i) stream += "\x1b[B";
  const int64_t keys = decodeeach(state, stream);
  state.SetItemsProcessed(keys);
}
BENCHMARK(BM_DecodeBurst)->Arg(1)->Arg(16)->Arg(128);

}  // namespace
