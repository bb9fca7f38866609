// The pipeline that formats chunks on several threads: the texts come out
// in chunk order whatever order the workers finish in, every chunk once, and
// a failure on a worker reaches the caller.

#include "export/chunk_pipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvilex {
namespace {

TEST(ChunkPipelineTest, TextsComeOutInChunkOrder) {
  for (unsigned workers : {1u, 2u, 4u}) {
    for (std::size_t chunks : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{50}}) {
      std::vector<std::size_t> slotChunk(ChunkPipeline::Slots(workers));
      std::string out;
      ChunkPipeline pipeline;
      pipeline.Gather = [&](std::size_t chunk, std::size_t slot) { slotChunk[slot] = chunk; };
      pipeline.Format = [&](unsigned worker, std::size_t slot, std::string& text) {
        ASSERT_LT(worker, workers);
        // Uneven work, so that later chunks often finish first.
        std::this_thread::sleep_for(std::chrono::microseconds((slotChunk[slot] * 7919) % 500));
        text += "<" + std::to_string(slotChunk[slot]) + ">";
      };
      pipeline.Emit = [&](const std::string& text) { out += text; };
      pipeline.Run(chunks, workers);
      std::string expected;
      for (std::size_t c = 0; c < chunks; ++c) expected += "<" + std::to_string(c) + ">";
      EXPECT_EQ(out, expected) << workers << " workers, " << chunks << " chunks";
    }
  }
}

TEST(ChunkPipelineTest, AFailureOnAWorkerReachesTheCaller) {
  std::size_t emitted = 0;
  ChunkPipeline pipeline;
  pipeline.Gather = [](std::size_t, std::size_t) {};
  std::vector<std::size_t> slotChunk(ChunkPipeline::Slots(3));
  pipeline.Gather = [&](std::size_t chunk, std::size_t slot) { slotChunk[slot] = chunk; };
  pipeline.Format = [&](unsigned, std::size_t slot, std::string& text) {
    if (slotChunk[slot] == 10) throw std::runtime_error("chunk 10");
    text = "x";
  };
  pipeline.Emit = [&](const std::string&) { ++emitted; };
  EXPECT_THROW(pipeline.Run(100, 3), std::runtime_error);
  EXPECT_LE(emitted, 10u);  // never the chunk that failed, nor one after it
}

}  // namespace
}  // namespace orvilex
